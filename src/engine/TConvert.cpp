#include "engine/TConvert.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <system_error>

#include "core/TFileText.h"
#include "core/TIdiomaCaptions.h"
#include "core/TLogColor.h"
#include "core/TMemoLog.h"
#include "core/TextUtils.h"
#include "engine/TCsvNormaliser.h"
#include "engine/TRunStopped.h"
#include "engine/TSegmentedNormaliser.h"
#include "engine/TOutputNaming.h"
#include "engine/TOutputFile.h"
#include "engine/TViewsSource.h"
#include "engine/TTableMerger.h"
#include "engine/formats/TDocumentConversion.h"
#include "engine/formats/TFormatCatalogue.h"
#include "engine/formats/document/TWordText.h"
#include "engine/formats/workbook/TExcelSourceReader.h"
#include "engine/readers/THtmlReader.h"
#include "engine/readers/TJsonReader.h"
#include "engine/formats/pdf/TPdfReader.h"
#include "engine/readers/TXmlRowCellReader.h"
#include "engine/writers/TWriterFactory.h"
#include "engine/writers/TCsvWriter.h"
#include "engine/formats/workbook/TExcelWriter.h"
#include "engine/formats/document/TDocumentMerge.h"
#include "engine/formats/workbook/TWorkbookMerge.h"
#include "engine/formats/document/TDocxWriter.h"
#include "engine/writers/THtmlWriter.h"
#include "engine/writers/TJsonWriter.h"
#include "engine/writers/TTxtWriter.h"
#include "engine/writers/TXmlWriter.h"
#include "outside/TChildProcess.h"

namespace qm {

TConvert::TConvert() : TConvert(TFormatCatalogue::standard()) {}

TConvert::TConvert(const TFormatCatalogue& formats) : FFormats(formats) {
  // Silent until a front end binds the reporters to something it draws.
  gProgresso1.gInativo = true;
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
  const TSourceReader* reader = FFormats.reader(extensionOf(FilePath));
  if (!reader) throw std::runtime_error(FFormats.unsupportedSourceMessage());
  return *reader;
}

TReadContext TConvert::readContext() { return TReadContext{&gProgresso1, gLog, &gParar, {}}; }

std::string TConvert::GetFileContent(const std::string& FilePath, TTextLayout* layout) {
  TReadContext ctx = readContext();
  TNormalisedText lido = readerOf(FilePath).read(FilePath, ctx);
  if (layout) *layout = lido.layout;
  return std::move(lido.text);
}

std::unique_ptr<TSourceReading> TConvert::readSources(std::vector<std::string> paths, TReadUse use,
                                                      std::string xmlNode) {
  return std::make_unique<TSourceReading>(*this, std::move(paths), use, std::move(xmlNode));
}

bool TConvert::canReadConcurrently(const std::string& FilePath) const {
  // Asked of every source before it is read: no look at the disk, a missing
  // file fails when it is read, wherever that is.
  const TSourceReader* reader = FFormats.reader(extensionOf(FilePath));
  return reader && reader->concurrent();
}

namespace {

// Gives the pages of text[0, upTo) back to the system: a text read once
// from start to end is not read again behind the reading, and its memory
// goes while the text made from it grows. `released` is where the pages
// given back so far end.
class TReleaseBehind {
 public:
  explicit TReleaseBehind(const std::string& text)
      : FBase(reinterpret_cast<std::uintptr_t>(text.data())),
        FPage(static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE))),
        FReleased((FBase + FPage - 1) & ~(FPage - 1)) {}
  void upTo(std::size_t offset) {
    const std::uintptr_t end = (FBase + offset) & ~(FPage - 1);
    if (end >= FReleased + kStep) {
      ::madvise(reinterpret_cast<void*>(FReleased), end - FReleased, MADV_DONTNEED);
      FReleased = end;
    }
  }
  static constexpr std::uintptr_t kStep = 256u << 10;

 private:
  std::uintptr_t FBase, FPage, FReleased;
};

}  // namespace

std::string TConvert::openFileBrute(const std::string& aFile) const {
  std::error_code ec;
  if (!std::filesystem::exists(aFile, ec)) return {};
  // Trimmed first (the ends are blanks and breaks either way), where it was read.
  std::string texto = TFileText(aFile).LoadTrimmed();
  // Every line break becomes CR LF. A text whose breaks are CR LF already
  // is given as it was read; otherwise it is copied with CR LF breaks, the
  // memory of what is copied given back as the copy goes.
  std::size_t sos = 0;
  for (std::size_t i = texto.find_first_of("\r\n"); i != std::string::npos; i = texto.find_first_of("\r\n", i + 1)) {
    if (texto[i] == '\r' && i + 1 < texto.size() && texto[i + 1] == '\n') ++i;
    else ++sos;
  }
  if (!sos) return texto;
  std::string out;
  out.reserve(texto.size() + sos);  // taken as it is written
  TReleaseBehind behind(texto);
  text::TLineReader r(texto);
  std::string_view line;
  bool first = true;
  while (r.next(line)) {
    if (!first) out += "\r\n";
    out.append(line);
    first = false;
    behind.upTo(r.position());
  }
  return out;
}

std::string TConvert::HTMLGetText(std::string_view aTexto) { return THtmlReader::HTMLGetText(aTexto, &gProgresso1); }

std::string TConvert::AnyCsvToCSV(std::string_view aTexto, std::string_view aDelimiter, std::string_view nome) const {
  std::string name = nome.empty() ? GetTimestamp() : std::string(nome);
  return TCsvNormaliser::normalise(aTexto, aDelimiter, name);
}

std::string TConvert::CsvTextToCSV(std::string&& aTexto, std::string_view aDelimiter, std::string_view nome,
                                   std::size_t minimum, std::size_t segment) const {
  const std::string name = nome.empty() ? GetTimestamp() : std::string(nome);
  if (aTexto.size() < minimum || !TCsvNormaliser::segmentable(aTexto, aDelimiter, false))
    return TCsvNormaliser::normalise(aTexto, aDelimiter, name);
  TSegmentedNormaliser segments(aTexto, aDelimiter, name, false, segment);
  if (!segments.usable()) return TCsvNormaliser::normalise(aTexto, aDelimiter, name);
  // Each segment is a table of its own ("##name", the header, its rows,
  // "##/"): its rows follow those before, under the first one's marker and
  // header, as the whole text gives them.
  constexpr std::string_view kEnd = "##/\r\n";
  std::string out;
  out.reserve(aTexto.size() + aTexto.size() / 8 + name.size() + 64);  // taken as it is written
  std::string piece;
  TReleaseBehind behind(aTexto);
  TSegmentedNormaliser::TSegment s;
  bool first = true;
  while (segments.nextSegment(s)) {
    if (!segments.normalise(s, piece) || piece.size() < kEnd.size() ||
        std::string_view(piece).substr(piece.size() - kEnd.size()) != kEnd)
      throw std::logic_error("segment of a uniform text not normalised: " + name);
    std::size_t from = 0;
    if (!first) {
      from = piece.find("\r\n");
      from = from == std::string::npos ? piece.size() : from + 2 + segments.header().size();
    }
    out.append(piece, from, piece.size() - kEnd.size() - std::min(from, piece.size() - kEnd.size()));
    first = false;
    behind.upTo(s.end);
  }
  out += kEnd;
  return out;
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

std::unique_ptr<TTextSource> TConvert::MergeMultiTableCSV(TSourceReading& aFontes) {
  return aFontes.mergeStream(gProgresso1, gParar);
}

std::unique_ptr<TMergeParts> TConvert::MergeMultiTableCSVParts(TSourceReading& aFontes) {
  return aFontes.mergeParts(gProgresso1, gParar);
}

std::string TConvert::SaveCsvToFile(std::string_view aTexto, std::string_view aTipo, std::string_view aFileNameOriginal,
                                    const std::filesystem::path& aPastaDestino) {
  const TTextViews pieces{aTexto};
  TViewsSource source(pieces);
  return SaveCsvToFile(source, aTipo, aFileNameOriginal, aPastaDestino);
}

std::string TConvert::SaveCsvToFile(TTextSource& aTexto, std::string_view aTipo, std::string_view aFileNameOriginal,
                                    const std::filesystem::path& aPastaDestino) {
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

  const std::string base = TOutputNaming::baseNameOf(aFileNameOriginal);
  std::filesystem::path candidate = pasta / (base + tipo);
  for (int n = 1; TOutputNaming::exists(candidate); ++n)
    candidate = pasta / (base + " (" + std::to_string(n) + ")" + tipo);
  const std::string cand = candidate.string();

  std::unique_ptr<TTableWriter> writer =
      FFormats.writer(tipo, TWriterContext{gLog, gOnFileWritten, &gProgresso1, &gParar});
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

std::vector<std::filesystem::path> TConvert::CSVToExcel(std::string_view aTexto, const std::string& aFilename) {
  return TExcelWriter({gLog, gOnFileWritten, &gProgresso1, &gParar}).write(aTexto, aFilename);
}

std::filesystem::path TConvert::CSVToWord(std::string_view aTexto, const std::string& aFilename) {
  auto list = TDocxWriter({gLog, gOnFileWritten, &gProgresso1, &gParar}).write(aTexto, aFilename);
  return list.empty() ? std::filesystem::path{} : list.front();
}

std::string TConvert::WordGetText(const std::string& aFile) {
  TReadContext ctx = readContext();
  // Word opens either format; the old one goes through LibreOffice first.
  const TFormat* format = FFormats.find(GetFileExtension(aFile));
  if (format && !format->readAs.empty()) return TWordText::readConverted(aFile, ctx);
  return TWordText::read(aFile, ctx);
}

TDocumentConversion& TConvert::documents() {
  if (!FDocuments) FDocuments = std::make_shared<TDocumentConversion>(FFormats);
  return *FDocuments;
}

namespace {
TDocumentConversion::TContext documentContext(TConvert& c) {
  return {c.gLog, &c.gProgresso1, &c.gParar, c.gOnFileWritten};
}
}  // namespace

std::string TConvert::ExcelTo(const std::string& ExcelFile, const std::filesystem::path& destPath,
                              const std::string& ext, bool) {
  const std::string path =
      documents().convert(TDocumentConversion::TKind::excel, ExcelFile, destPath, ext, documentContext(*this));
  return path.empty() ? path : path + "\r\n";
}
std::string TConvert::WordTo(const std::string& WordFile, const std::filesystem::path& destPath,
                             const std::string& ext) {
  return documents().convert(TDocumentConversion::TKind::word, WordFile, destPath, ext, documentContext(*this));
}
std::string TConvert::PDFTo(const std::string& PDFFile, const std::filesystem::path& destPath, const std::string& ext) {
  return documents().convert(TDocumentConversion::TKind::pdf, PDFFile, destPath, ext, documentContext(*this));
}
std::string TConvert::HTMLTo(const std::string& HTMLFile, const std::filesystem::path& destPath,
                             const std::string& ext) {
  return documents().convert(TDocumentConversion::TKind::html, HTMLFile, destPath, ext, documentContext(*this));
}
std::string TConvert::XMLTo(const std::string& XMLFile, const std::filesystem::path& destPath, const std::string& ext) {
  return documents().convert(TDocumentConversion::TKind::xml, XMLFile, destPath, ext, documentContext(*this));
}
std::string TConvert::PDFGetTextPure(const std::string& aFile, std::string_view TempTxtFile) {
  TReadContext ctx = readContext();
  return TPdfReader::GetTextPure(aFile, TempTxtFile, ctx);
}
void TConvert::planDocumentConversions(const std::vector<std::string>& files, const std::string& ext) {
  documents().plan(files, ext);
}
void TConvert::endDocumentConversions() { FDocuments.reset(); }
int TConvert::libreOfficeStarts() const { return FDocuments ? FDocuments->libreOfficeStarts() : 0; }
namespace {
// A source as qpdf's page list takes it: a relative path begins with "./",
// so that no file name (one that begins with "-" or "@", or reads as a page
// range such as "1-3" or "z") is taken for anything but a file.
std::string pageSource(std::string_view path) {
  if (path.front() == '/') return std::string(path);
  return "./" + std::string(path);
}

// qpdf's own reason: its last line that begins with its name (the lines
// after it are a hint to its help), else the last line it wrote.
std::string qpdfReason(const TConvert::TCommandResult& fim) {
  std::string reason;
  text::TLineReader lines(fim.output);
  std::string_view line;
  while (lines.next(line)) {
    const std::string_view trimmed = text::trim(line);
    if (trimmed.starts_with("qpdf: ")) reason = trimmed;
  }
  if (reason.empty()) reason = fim.message;
  if (reason.empty()) reason = "qpdf: " + t("terminou com o código ") + std::to_string(fim.exitStatus);
  return reason;
}
}  // namespace

void TConvert::landedMerge(const std::filesystem::path& asked, const std::filesystem::path& written) {
  if (written != asked)
    log(lcAlerta, t("O arquivo ") + asked.filename().string() + t(" já existe; a fusão foi salva como ") +
                      written.filename().string());
  if (gOnFileWritten) gOnFileWritten(written);
}

bool TConvert::RunCommand(const std::vector<std::string>& argv, TCommandResult* result) {
  TChildProcess process(argv);
  TCommandResult ended;
  try {
    ended.exitStatus = process.run();
    ended.message = process.lastOutputLine();
    ended.output = process.output();
  } catch (const std::exception& e) {
    // Not started, or started and not awaited (its group was ended then).
    ended.exitStatus = -1;
    ended.message = e.what();
  }
  if (result) *result = std::move(ended);
  return process.started();
}

bool TConvert::MergePDFsWithQPDF(const std::string& PDFList, const std::filesystem::path& destFile, bool compress) {
  try {
    log(lcImportante, t("Processando fusão de dados..."));
    gProgresso1.ConfigMaxValue(1);
    gProgresso1.ConfigMarquee(false);
    gProgresso1.setTexto(t("Processando..."));
    gProgresso1.Step("", 1);

    std::vector<std::string> fontes;
    text::TLineReader lines(PDFList);
    std::string_view line;
    while (lines.next(line)) {
      const std::string_view fonte = text::trim(line);
      log(lcPreto, t("Incluindo ") + std::string(fonte));
      if (!fonte.empty()) fontes.emplace_back(fonte);
    }
    if (fontes.empty()) {
      log(lcErro, t("Nenhum arquivo PDF informado."));
      return false;
    }
    // qpdf takes a name that is no file for a page range, and says only that
    // the range is wrong: a missing source is named here instead.
    bool faltando = false;
    for (const std::string& fonte : fontes) {
      std::error_code ec;
      if (!std::filesystem::exists(fonte, ec)) {
        log(lcErro, t("O arquivo ") + fonte + t(" não foi encontrado"));
        faltando = true;
      }
    }
    if (faltando) return false;

    std::vector<std::string> argv{"qpdf", "--empty", "--pages"};
    for (const std::string& fonte : fontes) argv.push_back(pageSource(fonte));
    // qpdf writes beside the final name; what it wrote lands there once it
    // has ended well, and is removed on every other way out.
    TOutputFile saida(destFile.parent_path());
    saida.describeAs(destFile);
    argv.push_back("--");
    // Streams compressed already are compressed anew; the others are anyway.
    if (compress) argv.push_back("--recompress-flate");
    // The same sources give the same file, byte for byte.
    argv.push_back("--deterministic-id");
    argv.push_back(pageSource(saida.temporaryPath()));

    log(lcImportante, t("Executando a fusão de dados... "));
    TCommandResult fim;
    const bool iniciado = RunCommand(argv, &fim);
    // 0: done; 3: done, with warnings about the sources it could mend.
    if (!iniciado || (fim.exitStatus != 0 && fim.exitStatus != 3)) {
      if (gLog) gLog->LogExtraFALHA();
      log(lcErro, t("Falha ao mesclar os arquivos PDF.") + " " + (iniciado ? qpdfReason(fim) : fim.message));
      return false;
    }
    saida.commit([&] { return GetUniqueFileName(destFile); }, destFile);
    if (gLog) gLog->LogExtraOK();
    if (fim.exitStatus == 3) log(lcAlerta, qpdfReason(fim));
    landedMerge(destFile, saida.path());
    return true;
  } catch (const std::exception& e) {
    log(lcErro, t("Erro de processamento: ") + e.what());
    return false;
  }
}

namespace {
// The paths of a merge's list, one per line, trimmed; blank lines skipped.
std::vector<std::string> fileList(const std::string& aFileList) {
  std::vector<std::string> list;
  text::TLineReader lines(aFileList);
  for (std::string_view line; lines.next(line);)
    if (const std::string_view path = text::trim(line); !path.empty()) list.emplace_back(path);
  return list;
}
}  // namespace

void TConvert::MergeWordFiles(const std::string& aFileList, const std::filesystem::path& destFile) {
  log(lcImportante, t("Processando fusão de dados..."));
  const std::filesystem::path written =
      TDocumentMerge(gLog, &gProgresso1).merge(fileList(aFileList), destFile);
  landedMerge(destFile, written);
}

// Excel workbook merge.
void TConvert::MergeExcelFiles(const std::string& aFileList, const std::filesystem::path& destFile) {
  const std::filesystem::path written = TWorkbookMerge(gLog, &gProgresso1).merge(fileList(aFileList), destFile);
  landedMerge(destFile, written);
}

bool TConvert::SheetExists(const std::vector<std::string>& DestWB, std::string_view SheetName) {
  return TWorkbookMerge::sheetExists(DestWB, SheetName);
}

std::string TConvert::GetTimestamp() { return TOutputNaming::GetTimestamp(); }
std::string TConvert::ComporNomeArquivo(std::string_view Template, const std::tm& DataHora, int qtd, int ii) {
  return TOutputNaming::ComporNomeArquivo(Template, DataHora, qtd, ii);
}
std::string TConvert::MakeValidFileName(std::string_view aName, std::size_t maxLength) {
  return TOutputNaming::MakeValidFileName(aName, maxLength);
}
std::filesystem::path TConvert::GetUniqueFileName(const std::filesystem::path& aFileName) {
  return TOutputNaming::GetUniqueFileName(aFileName);
}

}  // namespace qm
