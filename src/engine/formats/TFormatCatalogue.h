#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "engine/formats/TFormat.h"

namespace qm {

// A label of the open dialog's filter and the patterns it shows: "Excel", {"*.xlsx", "*.xls"}.
struct TDialogFilter {
  std::string label;
  std::vector<std::string> patterns;
};

// The formats the program knows, one entry each. The dispatcher, the view
// as text, the e-mail extraction, the writers, the messages that list valid
// types, the command-line help, the open dialog, the wizard's lists and the
// merge rule all ask a catalogue, so a new format is one entry in the
// program's catalogue (made in TFormatCatalogue.cpp) beside the folder of its
// reader and writer.
class TFormatCatalogue {
 public:
  // The program's formats.
  static const TFormatCatalogue& standard();

  TFormatCatalogue() = default;
  // Appends a format; throws std::invalid_argument when it has no extension,
  // one that is not lower case with its dot, or one another entry holds.
  void add(TFormat format);
  const std::vector<TFormat>& formats() const { return FFormats; }

  // The entry of a lower-case extension with its dot; null when none. An
  // entry found stays where it is until the next add().
  const TFormat* find(std::string_view extension) const;
  // The same for a type or path extension in any letter case (".CSV").
  const TFormat* findType(std::string_view type) const;
  // The reader runs use for an extension; null when runs do not read it.
  const TSourceReader* reader(std::string_view extension) const;
  // A new writer of an output type in any letter case; null when none writes it.
  std::unique_ptr<TTableWriter> writer(std::string_view type, TWriterContext ctx) const;
  // A type the program knows as an output, whether a structured run writes it or not.
  bool isOutput(std::string_view type) const;

  // Every extension runs read, in catalogue order.
  std::vector<std::string> sourceExtensions() const;
  // The extensions the unsupported-source message names.
  std::vector<std::string> namedSources() const;
  // The extensions the view as text's unsupported-type message names.
  std::vector<std::string> namedViewable() const;
  // Every output type, lower case, in the order of the wizard's lists.
  std::vector<std::string> outputTypes() const;
  // The first extension of every format a structured run writes, in the same order.
  std::vector<std::string> writtenTypes() const;
  // The items of the wizard's output format list (after its prompt item), as it spells them.
  std::vector<std::string> wizardFormats() const;
  // The same for the split card's format list.
  std::vector<std::string> wizardSplitFormats() const;
  // A format's picture hint in the wizard: "Excel (.xlsx)".
  static std::string hint(const TFormat& format);
  // The open dialog's filter after its "all files" entry, one label per name.
  std::vector<TDialogFilter> dialogFilters() const;
  // The same as the dialog's filter text: "Todos|*.*|Excel|*.xlsx;*.xls|...".
  std::string dialogFilterText() const;
  // The extensions the e-mail extraction reads with a reader, and those it reads as plain text.
  std::vector<std::string> emailReadTypes() const;
  std::vector<std::string> emailTextTypes() const;
  // The extensions the file merges join, one per kind, in the order of the kinds.
  std::vector<std::string> mergedTypes() const;
  // The formats named to be merged by the structured conversion instead, without their dot.
  std::vector<std::string> structuredMergeNames() const;

  // The extension a pasted text is saved under: that of the first format,
  // in paste order, whose test it passes; empty when none does.
  std::string pastedTextType(std::string_view pasted) const;

  // "O arquivo selecionado não é de um tipo suportado. Extensões válidas: .docx, ...".
  std::string unsupportedSourceMessage() const;
  // The view as text's: "... Precisa ser .docx, .xlsx, ...".
  std::string unsupportedViewMessage() const;

  // Whether a whole-document conversion of a source makes an output type
  // given in any letter case, and the message that refuses one it does not
  // make, the type as given.
  static bool accepts(const TWholeDocument& conversion, std::string_view type);
  static std::string refusal(const TWholeDocument& conversion, std::string_view type);

  // The `--convert-to` argument that makes LibreOffice write `target` from a
  // document of `module` ("pdf:writer_pdf_Export"); empty when it cannot.
  static std::string convertTo(const TFormat& target, TOfficeModule module);

  // "a, b, c": a list as messages and help texts show it.
  static std::string joined(const std::vector<std::string>& items, std::string_view separator = ", ");

 private:
  // The formats ordered by one of their places, unplaced ones last in catalogue order.
  std::vector<const TFormat*> ordered(int TFormatPlaces::* place) const;
  std::vector<TFormat> FFormats;
};

}  // namespace qm
