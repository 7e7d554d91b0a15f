#include "engine/TConvert.h"

#include <system_error>

#include "core/TFileText.h"
#include "core/TIdiomaCaptions.h"
#include "core/TLogColor.h"
#include "core/TMemoLog.h"
#include "core/TextUtils.h"
#include "engine/CsvNormaliser.h"
#include "engine/TRunStopped.h"
#include "engine/TSegmentedMerge.h"
#include "engine/TWholeMergeParts.h"
#include "engine/OutputNaming.h"
#include "engine/TViewsSource.h"
#include "engine/TableMerger.h"
#include "engine/office/TWordText.h"
#include "engine/readers/TExcelSourceReader.h"
#include "engine/readers/THtmlReader.h"
#include "engine/readers/TJsonReader.h"
#include "engine/readers/TPdfReader.h"
#include "engine/readers/TReaderRegistry.h"
#include "engine/readers/TXmlRowCellReader.h"
#include "engine/writers/TWriterFactory.h"
#include "engine/writers/TCsvWriter.h"
#include "engine/writers/TExcelWriter.h"
#include "engine/writers/TDocxWriter.h"
#include "engine/writers/THtmlWriter.h"
#include "engine/writers/TJsonWriter.h"
#include "engine/writers/TTxtWriter.h"
#include "engine/writers/TXmlWriter.h"

namespace qm {

TConvert::TConvert() {
  // Silent until a front end binds the reporters to something it draws.
  gProgresso1.gInativo = true;
  FProgresso2.gInativo = true;
}

void TConvert::log(int cor, const std::string& texto) const {
  if (gLog) gLog->LogAdd(cor, texto);
}

namespace {
// The lower-case extension of a path with its dot, whether the file exists or not.
std::string extensionOf(const std::string& FilePath) {
  return text::lowerUtf8(std::filesystem::path(FilePath).extension().string());
}
}  // namespace

std::string TConvert::GetFileExtension(const std::string& FilePath) const {
  std::error_code ec;
  if (!std::filesystem::exists(FilePath, ec)) return {};
  return extensionOf(FilePath);
}

const TSourceReader& TConvert::readerOf(const std::string& FilePath) const {
  std::error_code ec;
  if (!std::filesystem::exists(FilePath, ec))
    throw std::runtime_error(t("O arquivo ") + FilePath + t(" não foi encontrado"));
  const TSourceReader* reader = TReaderRegistry::instance().find(extensionOf(FilePath));
  if (!reader)
    throw std::runtime_error(t("O arquivo selecionado não é de um tipo suportado. Extensões válidas: ") +
                             TReaderRegistry::instance().validExtensions());
  return *reader;
}

TReadContext TConvert::readContext() {
  return TReadContext{&gProgresso1, gLog, &gParar, gXmlNode};
}

std::string TConvert::GetFileContent(const std::string& FilePath, TTextLayout* layout) {
  TReadContext ctx = readContext();
  TNormalisedText lido = readerOf(FilePath).read(FilePath, ctx);
  if (layout) *layout = lido.layout;
  return std::move(lido.text);
}

std::vector<TNormalisedText> TConvert::GetFileContentSegments(const std::string& FilePath) {
  TReadContext ctx = readContext();
  const TSourceReader& reader = readerOf(FilePath);
  if (reader.segments()) return reader.readSegments(FilePath, ctx);
  std::vector<TNormalisedText> whole;
  whole.push_back(reader.read(FilePath, ctx));
  return whole;
}

std::unique_ptr<TSegmentable> TConvert::GetFileContentForSegments(const std::string& FilePath,
                                                                 std::vector<TNormalisedText>& read) {
  TReadContext ctx = readContext();
  return readerOf(FilePath).readForSegments(FilePath, ctx, read);
}

bool TConvert::canReadConcurrently(const std::string& FilePath) const {
  // Asked of every source before it is read: no look at the disk, a missing
  // file fails when it is read, wherever that is.
  const TSourceReader* reader = TReaderRegistry::instance().find(extensionOf(FilePath));
  return reader && reader->concurrent();
}

bool TConvert::writesText(std::string_view aTipo) { return TWriterFactory::writes(aTipo); }

std::string TConvert::openFileBrute(const std::string& aFile) const {
  std::error_code ec;
  if (!std::filesystem::exists(aFile, ec)) return {};
  std::string texto = TFileText(aFile).LoadContent();
  std::string out;
  out.reserve(texto.size() + texto.size() / 32);
  text::LineReader r(texto);
  std::string_view line;
  bool first = true;
  while (r.next(line)) {
    if (!first) out += "\r\n";
    out.append(line);
    first = false;
  }
  // A final line break survives the cut as an empty last line only in the source; trimming removes it anyway.
  return std::string(text::trim(out));
}

std::string TConvert::HTMLGetText(std::string_view aTexto) { return THtmlReader::HTMLGetText(aTexto, &gProgresso1); }

std::string TConvert::AnyCsvToCSV(std::string_view aTexto, std::string_view aDelimiter, std::string_view nome) const {
  std::string name = nome.empty() ? GetTimestamp() : std::string(nome);
  return CsvNormaliser::normalise(aTexto, aDelimiter, name);
}

std::string TConvert::JSONGetText(const std::string& aFile) const { return TJsonReader::JSONGetText(aFile); }

std::string TConvert::XMLGetText(const std::string& aFile) const { return TXmlRowCellReader::XMLGetText(aFile, gLog); }
std::string TConvert::ExcelGetText(const std::string& aFile, int planilhaIndice) {
  TReadContext ctx = readContext();
  return TExcelSourceReader::ExcelGetText(aFile, planilhaIndice, ctx);
}

std::string TConvert::PDFGetText(const std::string& aFile, std::string_view TempTxtFile) {
  TReadContext ctx = readContext();
  return TPdfReader::GetText(aFile, TempTxtFile, ctx);
}

std::string TConvert::PDFGetTextPure(const std::string& aFile, std::string_view TempTxtFile) {
  TReadContext ctx = readContext();
  return TPdfReader::GetTextPure(aFile, TempTxtFile, ctx);
}

std::string TConvert::MergeMultiTableCSV(std::string_view aTexto) {
  return MergeMultiTableCSV(TTextViews{aTexto});
}

std::string TConvert::MergeMultiTableCSV(const TTextViews& aTextos) {
  return TableMerger(gProgresso1, gParar).merge(aTextos);
}

TMergedText TConvert::MergeMultiTableCSVPieces(std::vector<std::string>& aTextos, std::size_t* linhas,
                                               const std::vector<TTextLayout>* layouts) {
  return TableMerger(gProgresso1, gParar)
      .mergePieces(TTextViews(aTextos.begin(), aTextos.end()), &aTextos, linhas, layouts);
}

std::unique_ptr<TMergeParts> TConvert::MergeMultiTableCSVParts(std::vector<std::string>& aTextos,
                                                             const std::vector<TTextLayout>* layouts,
                                                             std::unique_ptr<TSegmentable> segmentos) {
  if (segmentos && aTextos.empty()) return std::make_unique<TSegmentedMerge>(std::move(segmentos), gParar);
  std::size_t linhas = 0;
  TMergedText merged = MergeMultiTableCSVPieces(aTextos, &linhas, layouts);
  return std::make_unique<TWholeMergeParts>(std::move(merged), linhas);
}

std::string TConvert::SaveCsvToFile(std::string_view aTexto, std::string_view aTipo, std::string_view aFileNameOriginal,
                                    const std::filesystem::path& aPastaDestino, bool splitTables) {
  return SaveCsvToFile(TTextViews{aTexto}, aTipo, aFileNameOriginal, aPastaDestino, splitTables);
}

std::unique_ptr<TTextSource> TConvert::MergeMultiTableCSVStream(std::vector<std::string>& aTextos,
                                                                const std::vector<TTextLayout>* layouts) {
  return TableMerger(gProgresso1, gParar).mergeStream(TTextViews(aTextos.begin(), aTextos.end()), &aTextos, layouts);
}

std::string TConvert::SaveCsvToFile(const TTextViews& aTexto, std::string_view aTipo,
                                    std::string_view aFileNameOriginal, const std::filesystem::path& aPastaDestino,
                                    bool splitTables) {
  TViewsSource source(aTexto);
  return SaveCsvToFile(source, aTipo, aFileNameOriginal, aPastaDestino, splitTables);
}

std::string TConvert::SaveCsvToFile(TTextSource& aTexto, std::string_view aTipo, std::string_view aFileNameOriginal,
                                    const std::filesystem::path& aPastaDestino, bool /*splitTables*/) {
  const std::string tipo = text::lowerUtf8(aTipo);
  std::filesystem::path pasta = aPastaDestino;
  if (pasta.has_filename() == false && pasta.has_parent_path()) pasta = pasta.parent_path();
  // A folder that cannot be made makes the writer fail. One made or found
  // already is not looked at again for every output of a run.
  if (pasta != FPastaFeita) {
    std::error_code ec;
    std::filesystem::create_directories(pasta, ec);
    if (!ec) FPastaFeita = pasta;
  }

  const std::string base = OutputNaming::baseNameOf(aFileNameOriginal);
  std::filesystem::path candidate = pasta / (base + tipo);
  for (int n = 1; OutputNaming::exists(candidate); ++n)
    candidate = pasta / (base + " (" + std::to_string(n) + ")" + tipo);
  const std::string cand = candidate.string();

  std::unique_ptr<TTableWriter> writer =
      TWriterFactory::make(tipo, TWriterContext{gLog, gOnFileWritten, &gProgresso1, &gParar});
  if (!writer) {
    log(lcErro, t("Não é possível converter para ") + tipo +
                    t(". Verifique se há esta possibilidade no modo \"normal\" de conversão"));
    return {};
  }
  try {
    writer->write(aTexto, cand);
    // A writer that gave up at a stop request wrote nothing under this name.
    if (writer->stopped()) return {};
  } catch (const TRunStopped&) {
    throw;  // not a failure of the save: the text stopped being made
  } catch (const std::exception& e) {
    // The run goes on with the next output, but the user must see this one failed.
    log(lcErro, t("Erro ao salvar CSV: ") + e.what());
    return {};
  }
  return cand;
}

std::vector<std::filesystem::path> TConvert::CSVToCSV(std::string_view aTexto, const std::string& aFilename) {
  return TCsvWriter({gLog, gOnFileWritten}).write(aTexto, aFilename);
}
std::vector<std::filesystem::path> TConvert::CSVToTXT(std::string_view aTexto, const std::string& aFilename) {
  return TTxtWriter({gLog, gOnFileWritten}).write(aTexto, aFilename);
}
std::vector<std::filesystem::path> TConvert::CSVToHTML(std::string_view aTexto, const std::string& aFilename) {
  return THtmlWriter({gLog, gOnFileWritten}).write(aTexto, aFilename);
}
std::vector<std::filesystem::path> TConvert::CSVToJSON(std::string_view aTexto, const std::string& aFilename) {
  return TJsonWriter({gLog, gOnFileWritten}).write(aTexto, aFilename);
}
std::filesystem::path TConvert::CSVToXML(std::string_view aTexto, const std::string& aFilename) {
  auto list = TXmlWriter({gLog, gOnFileWritten}).write(aTexto, aFilename);
  return list.empty() ? std::filesystem::path{} : list.front();
}

std::vector<std::filesystem::path> TConvert::CSVToExcel(std::string_view aTexto, const std::string& aFilename,
                                                       bool /*split*/) {
  return TExcelWriter({gLog, gOnFileWritten, &gProgresso1, &gParar}).write(aTexto, aFilename);
}

std::filesystem::path TConvert::CSVToWord(std::string_view aTexto, const std::string& aFilename) {
  auto list = TDocxWriter({gLog, gOnFileWritten, &gProgresso1, &gParar}).write(aTexto, aFilename);
  return list.empty() ? std::filesystem::path{} : list.front();
}

std::string TConvert::WordGetText(const std::string& aFile) {
  TReadContext ctx = readContext();
  // Word opens either format; the old one goes through LibreOffice first.
  if (GetFileExtension(aFile) == ".doc") return TWordText::readConverted(aFile, ctx);
  return TWordText::read(aFile, ctx);
}

std::string TConvert::GetTimestamp() { return OutputNaming::GetTimestamp(); }
std::string TConvert::ComporNomeArquivo(std::string_view Template, const std::tm& DataHora, int qtd, int ii) {
  return OutputNaming::ComporNomeArquivo(Template, DataHora, qtd, ii);
}
std::string TConvert::MakeValidFileName(std::string_view aName, std::size_t maxLength) {
  return OutputNaming::MakeValidFileName(aName, maxLength);
}
std::filesystem::path TConvert::GetUniqueFileName(const std::filesystem::path& aFileName) {
  return OutputNaming::GetUniqueFileName(aFileName);
}

}  // namespace qm
