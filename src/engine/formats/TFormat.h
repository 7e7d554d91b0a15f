#pragma once
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/readers/TSourceReader.h"
#include "engine/writers/TTableWriter.h"
#include "engine/writers/TWriterContext.h"

namespace qm {

class TConvert;

// The file merge that joins many files of a format into one, in the order
// the merge refusal names them.
enum class TMergeKind { none, pdf, workbook, document };

// The LibreOffice module that opens a document for a whole-document conversion.
enum class TOfficeModule { none, writer, calc };

// Whether a pasted text, trimmed and its lower-case form, is of the format.
using TPasteTest = bool (*)(std::string_view trimmed, std::string_view lowered);

// A whole file as the text the user sees or the e-mail extraction scans.
using TTextReading = std::string (*)(TConvert&, const std::string& path);

// The file's text as it is, trimmed: how plain texts are read.
std::string readPlainText(TConvert&, const std::string& path);

// How the e-mail extraction of the saved lists reads a file of the format.
struct TEmailReading {
  std::string notice;            // logged before the file's name: "ABRINDO ARQUIVO PDF... ("
  TTextReading read = nullptr;   // null: the file's type is incompatible
};

// A whole-document conversion of a source of the format by LibreOffice.
struct TWholeDocument {
  TOfficeModule module = TOfficeModule::none;  // none: no whole-document conversion
  std::string importFilter;                    // empty: LibreOffice chooses by the file's content
  std::vector<std::string> targets;            // the outputs accepted, by their first extension
  // A refused output is told as refusalBefore + the type + refusalAfter (each translated).
  std::string refusalBefore, refusalAfter;
};

// Where a format stands in the lists whose order is not the catalogue's.
// Formats without a place follow the placed ones, in catalogue order.
struct TFormatPlaces {
  static constexpr int kUnplaced = INT_MAX;
  int output = kUnplaced;     // output types, the wizard's format lists
  int dialog = kUnplaced;     // the open dialog's filter
  int mergeNote = kUnplaced;  // the formats the merge refusal sends to the structured conversion
  int paste = kUnplaced;      // the order a pasted text is tested in
};

using TWriterMaker = std::function<std::unique_ptr<TTableWriter>(TWriterContext)>;

// One format the program knows: its names, how it is read and written, what
// LibreOffice and the file merges do with it. Everything that names, offers,
// reads or writes a format asks the catalogue for its entry.
struct TFormat {
  // Lower-case extensions with their dot; the first is the one shown.
  std::vector<std::string> extensions;
  std::string name;        // as users know it: "Excel", "JSON"
  std::string dialogName;  // its label in the open dialog's filter when not `name`
  bool named = true;       // named among the valid types of the messages
  std::string offeredAs;   // its item in the wizard's format lists (".CSV"); empty: not offered
  std::string mime;

  std::shared_ptr<const TSourceReader> reader;  // sources of runs; null: not read by runs
  TTextReading viewAsText = nullptr;            // "Exibir como texto"; null: not shown
  TEmailReading email;
  TWriterMaker writer;                          // outputs of the structured runs; empty: not written
  // The writer takes the first line of a table as its column names, so
  // every piece of a split needs the header line (a text type has none but
  // its first row).
  bool namesColumns = false;

  // LibreOffice: the filter that writes this format from a document of each
  // module (empty: none), and what a whole-document conversion of a source
  // of this format does.
  std::string writerExport, calcExport;
  TWholeDocument wholeDocument;
  // Read as the format of this extension once LibreOffice has converted it; empty: read as it is.
  std::string readAs;

  TMergeKind merge = TMergeKind::none;
  TPasteTest pastedAs = nullptr;  // null: a pasted text is never saved as this format
  TFormatPlaces places;

  const std::string& extension() const { return extensions.front(); }
  bool has(std::string_view ext) const {
    for (const std::string& e : extensions)
      if (e == ext) return true;
    return false;
  }
};

}  // namespace qm
