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
#include "engine/TMergedText.h"
#include "engine/TNormalisedText.h"
#include "engine/TTextLayout.h"
#include "engine/TTextPieces.h"
#include "engine/TTextSource.h"
#include "engine/readers/TSourceReader.h"

namespace qm {

class TMemoLog;

// The conversion engine: reads any source into the multi-table CSV text,
// merges, writes and names outputs. One engine serves one run; its stop flag
// may be set from another thread and is honoured at the readers' and the
// merge's checkpoints.
class TConvert {
 public:
  TConvert();

  std::atomic<bool> gParar{false};
  TMeuProgress gProgresso1;
  std::string gXmlNode;  // handed over by the wizard; no reader consults it
  TMemoLog* gLog = nullptr;
  // Told about every output file once it is complete under its final name.
  std::function<void(const std::filesystem::path&)> gOnFileWritten;

  std::string GetFileExtension(const std::string& FilePath) const;
  // `layout`, when given, is told where the parts of the text lie, if known.
  std::string GetFileContent(const std::string& FilePath, TTextLayout* layout = nullptr);
  // The same for a text that is going to be merged: a reader that can may
  // give it as several tables under the same header, read at once on
  // several cores, that merge into exactly what the whole would.
  std::vector<TNormalisedText> GetFileContentSegments(const std::string& FilePath);
  // The same for a merge that may normalise the text a segment at a time as
  // it goes: the loaded source when its reader can give it so and it is
  // large enough to pay; otherwise null, and the text in `read`.
  std::unique_ptr<TSegmentable> GetFileContentForSegments(const std::string& FilePath,
                                                          std::vector<TNormalisedText>& read);
  // Whether GetFileContent of this file touches no shared state (no progress,
  // no log), so that a run may read it on another thread.
  bool canReadConcurrently(const std::string& FilePath) const;
  std::string openFileBrute(const std::string& aFile) const;
  std::string AnyCsvToCSV(std::string_view aTexto, std::string_view aDelimiter, std::string_view nome) const;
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
  // A PDF's text through pdftotext -layout, as multi-table CSV text or as
  // the layout text itself; `TempTxtFile` names the intermediate file.
  std::string PDFGetText(const std::string& aFile, std::string_view TempTxtFile);
  std::string PDFGetTextPure(const std::string& aFile, std::string_view TempTxtFile);

  std::string MergeMultiTableCSV(std::string_view aTexto);
  // The same over texts that read as if joined by line breaks, without joining them.
  std::string MergeMultiTableCSV(const TTextViews& aTextos);
  // The merged text in pieces, emptying each input once the merge no longer
  // needs it; `linhas`, when given, gets its number of lines.
  // `layouts`, when given, are those GetFileContent told for the texts.
  TMergedText MergeMultiTableCSVPieces(std::vector<std::string>& aTextos, std::size_t* linhas = nullptr,
                                       const std::vector<TTextLayout>* layouts = nullptr);
  // The merged text part by part: of `segmentos` when given (and no text),
  // made a segment at a time on two cores while the caller takes the parts;
  // otherwise of the texts, made whole.
  std::unique_ptr<TMergeParts> MergeMultiTableCSVParts(std::vector<std::string>& aTextos,
                                                       const std::vector<TTextLayout>* layouts,
                                                       std::unique_ptr<TSegmentable> segmentos);
  // The same, handed over while it is being made, so that writing can start
  // at once. `aTextos` must outlive the source.
  std::unique_ptr<TTextSource> MergeMultiTableCSVStream(std::vector<std::string>& aTextos,
                                                        const std::vector<TTextLayout>* layouts = nullptr);

  // Whether SaveCsvToFile has a writer for this output type (".CSV", ".json", ...).
  static bool writesText(std::string_view aTipo);
  std::string SaveCsvToFile(std::string_view aTexto, std::string_view aTipo, std::string_view aFileNameOriginal,
                            const std::filesystem::path& aPastaDestino, bool splitTables);
  // The same for a text that arrives piece by piece.
  std::string SaveCsvToFile(TTextSource& aTexto, std::string_view aTipo, std::string_view aFileNameOriginal,
                            const std::filesystem::path& aPastaDestino, bool splitTables);
  // The same for a text held in pieces.
  std::string SaveCsvToFile(const TTextViews& aTexto, std::string_view aTipo, std::string_view aFileNameOriginal,
                            const std::filesystem::path& aPastaDestino, bool splitTables);

  std::vector<std::filesystem::path> CSVToCSV(std::string_view aTexto, const std::string& aFilename);
  std::vector<std::filesystem::path> CSVToTXT(std::string_view aTexto, const std::string& aFilename);
  std::vector<std::filesystem::path> CSVToHTML(std::string_view aTexto, const std::string& aFilename);
  std::vector<std::filesystem::path> CSVToJSON(std::string_view aTexto, const std::string& aFilename);
  std::filesystem::path CSVToXML(std::string_view aTexto, const std::string& aFilename);
  // One workbook per table whatever `split` says: every caller asks for that.
  std::vector<std::filesystem::path> CSVToExcel(std::string_view aTexto, const std::string& aFilename, bool split);
  // The Word document written (aFilename itself while it is free); empty when none was.
  std::filesystem::path CSVToWord(std::string_view aTexto, const std::string& aFilename);

  // The text of a Word document (.docx, or .doc through LibreOffice), every
  // table as its block where it stood; an error is logged, naming the file,
  // and gives the text read before it (nothing, when the file cannot be read).
  std::string WordGetText(const std::string& aFile);

  static std::string GetTimestamp();
  static std::string ComporNomeArquivo(std::string_view Template, const std::tm& DataHora, int qtd, int ii);
  static std::string MakeValidFileName(std::string_view aName, std::size_t maxLength);
  static std::filesystem::path GetUniqueFileName(const std::filesystem::path& aFileName);

 private:
  // The reader of a source; throws when the file is missing or no reader serves it.
  const TSourceReader& readerOf(const std::string& FilePath) const;
  TReadContext readContext();
  void log(int cor, const std::string& texto) const;
  TMeuProgress FProgresso2;  // kept for symmetry with the window's second row; nothing reports on it
  std::filesystem::path FPastaFeita;  // the output folder made or found by the last save
};

}  // namespace qm
