#pragma once
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

class TFormatCatalogue;
class TLibreOffice;
class TMemoLog;
class TMeuProgress;
struct TFormat;

// The whole-document conversions: a source document turned as a whole into
// another document format (a workbook into a PDF, a page into a Word
// document), by LibreOffice, by pdftotext for a PDF's text, and by the
// program's own workbook writer for an XML file read as a table.
//
// LibreOffice runs in one session for all the conversions of the object,
// with one private profile. Sources announced by plan() that LibreOffice
// converts alike (same import, same export) are converted in one start, at
// the turn of the first of them; each still gets its log line, its progress
// and its output, landed under its free name, at its own turn, and an error
// of its conversion is raised at its turn.
class TDocumentConversion {
 public:
  // The kinds of source, one per conversion method of the engine.
  enum class TKind { excel, word, pdf, html, xml };

  // What a conversion reaches besides its files.
  struct TContext {
    TMemoLog* log = nullptr;
    TMeuProgress* progress = nullptr;
    const std::atomic<bool>* stop = nullptr;
    std::function<void(const std::filesystem::path&)> onFileWritten;
  };

  explicit TDocumentConversion(const TFormatCatalogue& formats);
  ~TDocumentConversion();
  TDocumentConversion(const TDocumentConversion&) = delete;
  TDocumentConversion& operator=(const TDocumentConversion&) = delete;

  // The kind of a source of that extension (any letter case); none when
  // the program makes no whole-document conversion of it.
  static std::optional<TKind> kindOf(const TFormatCatalogue& formats, std::string_view extension);

  // The sources that will be converted next, in order, each to `ext`.
  void plan(const std::vector<std::string>& files, const std::string& ext);

  // Converts `source`, a document of `kind`, into `destFolder` as `ext` (a
  // type in any letter case, kept in the output's name): the path written,
  // or "" when the kind does not make that type (told in the log). Throws
  // std::runtime_error naming the source when the conversion fails, and
  // TRunStopped when a stop request ended it (nothing of it is left).
  std::string convert(TKind kind, const std::string& source, const std::filesystem::path& destFolder,
                      const std::string& ext, const TContext& ctx);

  // How many times LibreOffice was started so far.
  int libreOfficeStarts() const;

 private:
  struct TPlanned;
  struct TMethod;
  // The whole-document conversion of a source of `kind`.
  const TFormat& formatOf(TKind kind, const std::string& source) const;
  TLibreOffice& office();
  // The entry of `source` converted to `ext`, added when not planned.
  TPlanned& entryOf(TKind kind, const std::string& source, const std::string& ext);
  // Prepares what LibreOffice opens for an entry (the workbook of an XML file).
  void prepare(TPlanned& entry, const TContext& ctx);
  // Converts the entry and the planned ones that go alike in one start.
  void convertBatch(TPlanned& entry, const TContext& ctx);
  std::string landOffice(TPlanned& entry, const std::filesystem::path& first, const TContext& ctx);
  std::string landPdfText(const std::string& source, const std::string& ext, const std::filesystem::path& first,
                          const TContext& ctx);
  std::string landWorkbook(TPlanned& entry, const std::filesystem::path& first, const TContext& ctx);

  const TFormatCatalogue& FFormats;
  std::unique_ptr<TLibreOffice> FOffice;
  std::vector<std::unique_ptr<TPlanned>> FPlanned;
  int FPrepared = 0;  // workbooks made, each in a folder of its own
};

}  // namespace qm
