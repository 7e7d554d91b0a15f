#pragma once
#include <atomic>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/TMeuProgress.h"
#include "engine/TMergeParts.h"
#include "engine/TSourceReading.h"
#include "engine/TTextLayout.h"
#include "engine/TTextSource.h"
#include "engine/readers/TSourceReader.h"

namespace qm {

class TMemoLog;
class TFormatCatalogue;
class TDocumentConversion;

// The conversion engine: reads any source into the multi-table CSV text,
// merges, writes and names outputs. One engine serves one run; its stop flag
// may be set from another thread and is honoured at the readers' and the
// merge's checkpoints.
class TConvert {
 public:
  // An engine of the program's formats, or of the formats of `formats`,
  // which must outlive it.
  TConvert();
  explicit TConvert(const TFormatCatalogue& formats);
  const TFormatCatalogue& formats() const { return FFormats; }

  std::atomic<bool> gParar{false};
  TMeuProgress gProgresso1;
  TMemoLog* gLog = nullptr;
  // Told about every output file once it is complete under its final name.
  std::function<void(const std::filesystem::path&)> gOnFileWritten;

  std::string GetFileExtension(const std::string& FilePath) const;
  // `layout`, when given, is told where the parts of the text lie, if known.
  std::string GetFileContent(const std::string& FilePath, TTextLayout* layout = nullptr);
  // A run's sources, to be read one after another (TSourceReading::readNext)
  // in the way this engine chooses for their use; `xmlNode` goes to the
  // readers with every read.
  std::unique_ptr<TSourceReading> readSources(std::vector<std::string> paths, TReadUse use,
                                              std::string xmlNode = {});
  // Whether GetFileContent of this file touches no shared state (no progress,
  // no log), so that it may be read on another thread.
  bool canReadConcurrently(const std::string& FilePath) const;
  std::string openFileBrute(const std::string& aFile) const;
  std::string AnyCsvToCSV(std::string_view aTexto, std::string_view aDelimiter, std::string_view nome) const;
  // The same for a text given up to it: a large text whose rows all have the
  // header's width is normalised a segment at a time, and the memory of what
  // is read is given back as it goes, so that the text and its table are not
  // held whole at once. `minimum` and `segment` are for tests.
  std::string CsvTextToCSV(std::string&& aTexto, std::string_view aDelimiter, std::string_view nome,
                           std::size_t minimum = 32u << 20, std::size_t segment = 4u << 20) const;
  // The text of an HTML page as multi-table text: its tables as blocks, the
  // rest as plain lines. Reports on gProgresso1.
  std::string HTMLGetText(std::string_view aTexto);
  // One table "Table1" of an array of arrays or of objects; throws when the file is not JSON.
  std::string JSONGetText(const std::string& aFile) const;
  // One table "Table1" of a root holding "row" elements of "cell" elements;
  // a document that cannot be read is told in the log and gives "".
  std::string XMLGetText(const std::string& aFile) const;
  // Every worksheet when `planilhaIndice` is 0, else the one of that number (from 1).
  std::string ExcelGetText(const std::string& aFile, int planilhaIndice);
  // A PDF's text through pdftotext -layout, as multi-table CSV text;
  // `TempTxtFile` names the intermediate file.
  std::string PDFGetText(const std::string& aFile, std::string_view TempTxtFile);

  // Every table of the sources read (TReadUse::Merge) merged into one, whose
  // columns are the union of all columns: handed over while it is being
  // made, so that writing can start at once, each source's text released
  // as soon as the merge is done with it. Throws TRunStopped on a stop
  // request; an error of the merge, on whatever thread, is thrown by the
  // source's next().
  std::unique_ptr<TTextSource> MergeMultiTableCSV(TSourceReading& aFontes);
  // The same for the sources read for a split (TReadUse::SplitMerge), part
  // by part; after a stop request the parts end early.
  std::unique_ptr<TMergeParts> MergeMultiTableCSVParts(TSourceReading& aFontes);

  // Writes the multi-table text as the output type (".CSV", ".json", ...)
  // under a free name made of `aFileNameOriginal` in `aPastaDestino`; the
  // path written, or "" when nothing was (the reason is in the log).
  std::string SaveCsvToFile(std::string_view aTexto, std::string_view aTipo, std::string_view aFileNameOriginal,
                            const std::filesystem::path& aPastaDestino);
  // The same for a text that arrives piece by piece.
  std::string SaveCsvToFile(TTextSource& aTexto, std::string_view aTipo, std::string_view aFileNameOriginal,
                            const std::filesystem::path& aPastaDestino);

  std::vector<std::filesystem::path> CSVToCSV(std::string_view aTexto, const std::string& aFilename);
  std::vector<std::filesystem::path> CSVToTXT(std::string_view aTexto, const std::string& aFilename);
  std::vector<std::filesystem::path> CSVToHTML(std::string_view aTexto, const std::string& aFilename);
  std::vector<std::filesystem::path> CSVToJSON(std::string_view aTexto, const std::string& aFilename);
  std::filesystem::path CSVToXML(std::string_view aTexto, const std::string& aFilename);
  // One workbook per table.
  std::vector<std::filesystem::path> CSVToExcel(std::string_view aTexto, const std::string& aFilename);
  // The Word document written (aFilename itself while it is free); empty when none was.
  std::filesystem::path CSVToWord(std::string_view aTexto, const std::string& aFilename);

  // The text of a Word document (.docx, or .doc through LibreOffice), every
  // table as its block where it stood; an error is logged, naming the file,
  // and gives the text read before it (nothing, when the file cannot be read).
  std::string WordGetText(const std::string& aFile);

  // Whole-document conversions of a source into the folder `destPath` as
  // `ext` (a type in any letter case, kept so in the output's name): the
  // path written, or "" when the kind of source does not make that type
  // (told in the log). ExcelTo ends its path with CR LF; its `split` changes
  // nothing, the whole workbook is converted. Throws naming the source when
  // a conversion fails, TRunStopped when a stop request ended it.
  std::string ExcelTo(const std::string& ExcelFile, const std::filesystem::path& destPath, const std::string& ext,
                      bool split = false);
  std::string WordTo(const std::string& WordFile, const std::filesystem::path& destPath, const std::string& ext);
  std::string PDFTo(const std::string& PDFFile, const std::filesystem::path& destPath, const std::string& ext);
  std::string HTMLTo(const std::string& HTMLFile, const std::filesystem::path& destPath, const std::string& ext);
  std::string XMLTo(const std::string& XMLFile, const std::filesystem::path& destPath, const std::string& ext);
  // A PDF's layout text as pdftotext writes it, every line ended by CR LF.
  std::string PDFGetTextPure(const std::string& aFile, std::string_view TempTxtFile);
  // The sources the whole-document conversions get next, each to `ext`:
  // those LibreOffice converts alike go through one start of it.
  void planDocumentConversions(const std::vector<std::string>& files, const std::string& ext);
  // Ends the conversions' LibreOffice session, its profile and work files
  // with it; the next conversion starts another.
  void endDocumentConversions();
  int libreOfficeStarts() const;
  // File merges. The PDFs named one per line in `PDFList` (blank lines
  // skipped) joined by qpdf, their pages in list order, into `destFile`, or
  // the first free name of its family when that is taken; the file lands
  // only when complete. False when nothing was written: the log says why.
  bool MergePDFsWithQPDF(const std::string& PDFList, const std::filesystem::path& destFile, bool compress);
  // Excel workbook merge: every sheet of the workbooks listed in
  // `aFileList` (paths, one per line), in their order, in one workbook at
  // `destFile`, or at the first free name of its family when a file is
  // there. Throws an error naming the file and the reason, and then leaves
  // nothing at the destination.
  void MergeExcelFiles(const std::string& aFileList, const std::filesystem::path& destFile);
  // Whether a sheet of `DestWB` (a workbook's sheet names) is called
  // `SheetName`, letter case aside.
  static bool SheetExists(const std::vector<std::string>& DestWB, std::string_view SheetName);
  // Word documents merged: the .docx files of `aFileList` (paths one per
  // line) in order, each from a new page, into one document at `destFile`.
  // Throws std::runtime_error naming the file and the reason; nothing is
  // left at `destFile` then. A file there is kept: the merge takes the next
  // free name of its family.
  void MergeWordFiles(const std::string& aFileList, const std::filesystem::path& destFile);
  // How a program started by RunCommand ended.
  struct TCommandResult {
    int exitStatus = -1;  // 128 + N when signal N ended it; -1 when it did not start or could not be awaited
    std::string message;  // its last line of output that holds anything, or why it did not start
    std::string output;   // the last bytes it wrote on standard output and standard error
  };
  // Starts a program with an argument vector, never through a shell (a name
  // without a slash is looked up on PATH), and waits for its end; whether it
  // started. `result`, when given, gets how it ended.
  bool RunCommand(const std::vector<std::string>& argv, TCommandResult* result = nullptr);

  static std::string GetTimestamp();
  static std::string ComporNomeArquivo(std::string_view Template, const std::tm& DataHora, int qtd, int ii);
  static std::string MakeValidFileName(std::string_view aName, std::size_t maxLength);
  static std::filesystem::path GetUniqueFileName(const std::filesystem::path& aFileName);

 private:
  friend class TSourceReading;
  // The reader of a source; throws when the file is missing or no reader serves it.
  const TSourceReader& readerOf(const std::string& FilePath) const;
  TReadContext readContext();
  void log(int cor, const std::string& texto) const;
  // Tells of a merged file that landed: under another name than asked
  // when a file was there already.
  void landedMerge(const std::filesystem::path& asked, const std::filesystem::path& written);
  const TFormatCatalogue& FFormats;
  std::filesystem::path FPastaFeita;  // the output folder made or found by the last save
  std::shared_ptr<TDocumentConversion> FDocuments;  // made at the first whole-document conversion
  TDocumentConversion& documents();
};

}  // namespace qm
