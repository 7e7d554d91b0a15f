#include "engine/formats/TDocumentConversion.h"

#include <array>
#include <fstream>
#include <set>
#include <stdexcept>
#include <system_error>

#include "core/TFileText.h"
#include "core/TIdiomaCaptions.h"
#include "core/TLogColor.h"
#include "core/TLogView.h"
#include "core/TMemoLog.h"
#include "core/TMeuProgress.h"
#include "core/TextUtils.h"
#include "engine/TOutputFile.h"
#include "engine/TOutputNaming.h"
#include "engine/TRunStopped.h"
#include "engine/formats/TFormatCatalogue.h"
#include "engine/formats/pdf/TPdfReader.h"
#include "engine/formats/workbook/TExcelWriter.h"
#include "engine/readers/TSourceReader.h"
#include "engine/readers/TXMLParser.h"
#include "outside/TLibreOffice.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kKinds = 5;
std::size_t index(TDocumentConversion::TKind kind) { return static_cast<std::size_t>(kind); }

// The family of each kind of source, by the name users know it under, and
// the extension of its first format, which stands for the kind when a
// source's own extension has no whole-document conversion.
constexpr std::array<const char*, kKinds> kFamily = {"Excel", "Word", "PDF", "HTML", "XML"};
constexpr std::array<const char*, kKinds> kOwnType = {".xlsx", ".docx", ".pdf", ".html", ".xml"};

// The progress texts of a conversion on the engine's row.
struct TTexts {
  const char* opening;     // once the row is set to one step; null: none
  const char* converting;  // once the source is open
  const char* saved;       // once the output is saved; null: "Salvando " and its path
  bool savedTranslated;
  const char* ended;       // at the end, after a failure too; null: none
};
constexpr std::array<TTexts, kKinds> kTexts = {{
    {nullptr, tn("Efetuando conversão..."), nullptr, true, tn("Exportação finalizada...")},
    {tn("Abrindo arquivo..."), tn("Efetuando a conversão..."), tn("Salvando arquivo (aguarde...)"), true, nullptr},
    {tn("Abrindo arquivo..."), tn("Efetuando a conversão..."), tn("Salvando o arquivo..."), true, nullptr},
    // The page's last text is shown as it is written, in every language.
    {tn("Abrindo arquivo..."), tn("Efetuando a conversão..."), "Salvando arquivo...", false, nullptr},
    {tn("Abrindo arquivo XML em Excel..."), tn("Convertendo arquivo..."), tn("Salvando arquivo..."), true, nullptr},
}};

// How many sources one start of LibreOffice converts at most: a long list
// is not held back behind one start, and the outputs waiting to be landed
// take a bounded room.
constexpr std::size_t kBatch = 50;

void setText(const TDocumentConversion::TContext& ctx, const std::string& texto) {
  if (ctx.progress) ctx.progress->setTexto(texto);
}

// Lines logged by work done ahead of its turn, told at its turn.
class TDeferredLog : public TLogView {
 public:
  TDeferredLog() { FLog.setClock([] { return std::string(); }); }
  TMemoLog& log() { return FLog; }
  void appendLine(const TLogLine& line) override { FLines.push_back(line); }
  void replaceLastLine(const TLogLine& line) override {
    if (FLines.empty()) FLines.push_back(line);
    else FLines.back() = line;
  }
  void clear() override { FLines.clear(); }
  // Tells the lines, in order, and forgets them.
  void replay(TMemoLog* to) {
    std::vector<TLogLine> lines;
    lines.swap(FLines);
    if (!to) return;
    for (const TLogLine& line : lines) {
      if (line.empty()) continue;
      // A line made without a time: a blank, the colour's symbol, a blank, the text.
      std::string texto = line.front().texto;
      const std::string made = " " + std::string(logColorSymbol(line.front().cor)) + " ";
      if (texto.starts_with(made)) texto.erase(0, made.size());
      to->LogAdd(line.front().cor, texto);
      for (std::size_t i = 1; i < line.size(); ++i)
        to->LogExtra(line[i].cor, std::string_view(line[i].texto).substr(1), true);
    }
  }

 private:
  TMemoLog FLog{this};
  std::vector<TLogLine> FLines;
};

std::string base64(std::string_view bytes) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int s : {18, 12, 6, 0}) out += digits[(v >> s) & 63];
  }
  if (i < bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += digits[(v >> 18) & 63];
    out += digits[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? digits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string percentDecoded(std::string_view s) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string imageType(const fs::path& file) {
  const std::string ext = text::lowerUtf8(file.extension().string());
  if (ext == ".png") return "image/png";
  if (ext == ".gif") return "image/gif";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".svg") return "image/svg+xml";
  if (ext == ".bmp") return "image/bmp";
  return "application/octet-stream";
}

std::string loadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("\"" + file.string() + "\": " + t("não foi possível ler o arquivo"));
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A page whose pictures LibreOffice wrote as files beside it holds them
// itself, so that it is one file wherever it lands, under whatever name:
// every src="name" naming a file of the folder becomes a data URL.
std::string withPicturesInside(std::string page, const fs::path& folder, const fs::path& itself) {
  constexpr std::string_view kSrc = "src=\"";
  std::string out;
  out.reserve(page.size());
  std::size_t from = 0;
  for (std::size_t at = page.find(kSrc); at != std::string::npos; at = page.find(kSrc, at + 1)) {
    const std::size_t begin = at + kSrc.size();
    const std::size_t end = page.find('"', begin);
    if (end == std::string::npos) break;
    const std::string name = percentDecoded(std::string_view(page).substr(begin, end - begin));
    if (name.empty() || name.find('/') != std::string::npos || name == itself.filename().string()) continue;
    std::error_code ec;
    const fs::path picture = folder / name;
    if (!fs::is_regular_file(picture, ec)) continue;
    out.append(page, from, begin - from);
    out += "data:" + imageType(picture) + ";base64," + base64(loadBytes(picture));
    from = end;
    at = end;
  }
  out.append(page, from, std::string::npos);
  return out;
}

// A text output as the program writes text: UTF-8 with a byte-order mark,
// every line ended by CR LF. A line break inside a quoted field is part of
// the field and stays as it is.
std::string asProgramText(std::string_view in) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  std::string out;
  out.reserve(in.size() + in.size() / 16 + kBom.size());
  if (!in.starts_with(kBom)) out += kBom;
  bool quoted = false;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (c == '"') quoted = !quoted;
    if (c == '\n' && !quoted && (i == 0 || in[i - 1] != '\r')) out += '\r';
    out += c;
  }
  return out;
}

// The export options the program gives LibreOffice for a target: text is
// written as UTF-8 with CR LF (a workbook's as tab-separated fields, quoted
// where they must be), whatever the locale LibreOffice runs under.
std::string exportOptions(const TFormat& target, TOfficeModule module) {
  if (target.mime != "text/plain") return {};
  return module == TOfficeModule::calc ? ":9,34,76,1,,0,false" : ":UTF8,CRLF,,";
}

}  // namespace

struct TDocumentConversion::TPlanned {
  enum class TState { pending, converted, failed, taken };
  std::string source, ext;  // as given
  TKind kind = TKind::excel;
  bool office = false;            // LibreOffice makes the output
  std::string format, inputFilter;  // the conversion it makes
  TState state = TState::pending;
  fs::path input;      // what LibreOffice opens: the source, or the workbook made of it
  fs::path output;     // what it wrote
  std::string failure;  // why it wrote nothing
  bool textOutput = false, pageOutput = false;
  std::unique_ptr<TDeferredLog> deferred;
};

TDocumentConversion::TDocumentConversion(const TFormatCatalogue& formats) : FFormats(formats) {}

TDocumentConversion::~TDocumentConversion() = default;

int TDocumentConversion::libreOfficeStarts() const { return FOffice ? FOffice->starts() : 0; }

std::optional<TDocumentConversion::TKind> TDocumentConversion::kindOf(const TFormatCatalogue& formats,
                                                                    std::string_view extension) {
  const TFormat* f = formats.findType(extension);
  if (!f || f->wholeDocument.module == TOfficeModule::none) return std::nullopt;
  for (std::size_t k = 0; k < kKinds; ++k)
    if (f->name == kFamily[k]) return static_cast<TKind>(k);
  return std::nullopt;
}

const TFormat& TDocumentConversion::formatOf(TKind kind, const std::string& source) const {
  const TFormat* own = FFormats.findType(fs::path(source).extension().string());
  if (own && own->name == kFamily[index(kind)] && own->wholeDocument.module != TOfficeModule::none) return *own;
  const TFormat* f = FFormats.find(kOwnType[index(kind)]);
  if (!f) throw std::logic_error("no format for a whole-document conversion");
  return *f;
}

TLibreOffice& TDocumentConversion::office() {
  if (!FOffice) FOffice = std::make_unique<TLibreOffice>("quillmar-office");
  return *FOffice;
}

void TDocumentConversion::plan(const std::vector<std::string>& files, const std::string& ext) {
  for (const std::string& f : files)
    if (const std::optional<TKind> kind = kindOf(FFormats, fs::path(f).extension().string())) entryOf(*kind, f, ext);
}

TDocumentConversion::TPlanned& TDocumentConversion::entryOf(TKind kind, const std::string& source,
                                                             const std::string& ext) {
  for (const auto& p : FPlanned)
    if (p->state != TPlanned::TState::taken && p->source == source && p->ext == ext && p->kind == kind) return *p;
  auto p = std::make_unique<TPlanned>();
  p->source = source;
  p->ext = ext;
  p->kind = kind;
  const TFormat& format = formatOf(kind, source);
  const TWholeDocument& whole = format.wholeDocument;
  const TFormat* target = FFormats.findType(ext);
  // A workbook is what XML becomes by itself, and a PDF's text comes from
  // pdftotext: LibreOffice makes the rest of what the kind accepts.
  const bool own = kind == TKind::xml ? target && target->has(kOwnType[index(TKind::excel)])
                                      : kind == TKind::pdf && target && target->mime == "text/plain";
  if (target && TFormatCatalogue::accepts(whole, ext) && !own) {
    const std::string convertTo = TFormatCatalogue::convertTo(*target, whole.module);
    if (!convertTo.empty()) {
      p->office = true;
      p->format = convertTo + exportOptions(*target, whole.module);
      p->inputFilter = kind == TKind::xml ? std::string() : whole.importFilter;
      p->textOutput = target->mime == "text/plain" && whole.module == TOfficeModule::calc;
      p->pageOutput = target->mime == "text/html";
    }
  }
  FPlanned.push_back(std::move(p));
  return *FPlanned.back();
}

void TDocumentConversion::prepare(TPlanned& entry, const TContext& ctx) {
  if (!entry.input.empty()) return;
  if (entry.kind != TKind::xml) {
    entry.input = entry.source;
    return;
  }
  // The XML file read as one table, the way a run reads it, and written as
  // a workbook of one sheet: what the file is as a workbook.
  entry.deferred = std::make_unique<TDeferredLog>();
  std::string table;
  try {
    TXMLParser parser;
    table = parser.gerarCSVFromFile(entry.source, "##XML\r\n", "\r\n##/");
  } catch (const std::runtime_error& e) {
    const std::string why = e.what();
    throw std::runtime_error(why.find(entry.source) != std::string::npos ? why : "\"" + entry.source + "\": " + why);
  }
  const fs::path folder = office().folder() / "xml" / std::to_string(++FPrepared);
  fs::create_directories(folder);
  TExcelWriter writer(TWriterContext{&entry.deferred->log(), {}, nullptr, ctx.stop});
  const std::vector<fs::path> books = writer.write(
      table, (folder / (TOutputNaming::baseNameOf(entry.source) + kOwnType[index(TKind::excel)])).string());
  if (writer.stopped()) throw TRunStopped();
  if (books.empty())
    throw std::runtime_error("\"" + entry.source + "\": " + t("o arquivo XML não deu nenhuma planilha"));
  entry.input = books.front();
}

void TDocumentConversion::convertBatch(TPlanned& entry, const TContext& ctx) {
  using TState = TPlanned::TState;
  prepare(entry, ctx);
  std::vector<TPlanned*> batch{&entry};
  std::set<std::string> names{TLibreOffice::outputName(entry.input, entry.format)};
  bool after = false;
  for (const auto& p : FPlanned) {
    if (p.get() == &entry) {
      after = true;
      continue;
    }
    if (!after || batch.size() >= kBatch) continue;
    if (p->state != TState::pending || !p->office || p->format != entry.format || p->inputFilter != entry.inputFilter)
      continue;
    try {
      prepare(*p, ctx);
    } catch (const TRunStopped&) {
      throw;
    } catch (const std::exception& e) {
      // Told at its own turn.
      p->state = TState::failed;
      p->failure = e.what();
      continue;
    }
    // Outputs are named after their sources: one of the same name waits for another start.
    if (!names.insert(TLibreOffice::outputName(p->input, p->format)).second) continue;
    batch.push_back(p.get());
  }

  std::vector<fs::path> inputs;
  for (TPlanned* p : batch) inputs.push_back(p->input);
  std::vector<fs::path> written;
  try {
    written = office().convertAll(inputs, entry.format, entry.inputFilter, ctx.stop);
  } catch (const std::runtime_error& e) {
    // The others are tried again at their turn.
    entry.state = TState::failed;
    entry.failure = "\"" + entry.source + "\": " + e.what();
    return;
  }
  if (office().stopped()) throw TRunStopped();
  for (std::size_t i = 0; i < batch.size(); ++i) {
    TPlanned& p = *batch[i];
    if (written[i].empty()) {
      // LibreOffice ends well even when it could not load a source: what it wrote is the only proof.
      p.state = TState::failed;
      p.failure = "\"" + p.source + "\": " + t("O LibreOffice não converteu o arquivo");
    } else {
      p.state = TState::converted;
      p.output = written[i];
    }
  }
}

namespace {

// The complete output under the first free name of its family, told to
// whoever wants to know.
std::string land(TOutputFile& out, const fs::path& first, const std::string& base, const std::string& ext,
                 const fs::path& folder, const TDocumentConversion::TContext& ctx) {
  out.commit([&] { return TOutputNaming::GetUniqueFileName(folder / (base + ext)); }, first);
  if (ctx.onFileWritten) ctx.onFileWritten(out.path());
  return out.path().string();
}

void copyInto(TOutputFile& out, const fs::path& from) {
  std::ifstream in(from, std::ios::binary);
  if (!in) throw std::runtime_error("\"" + from.string() + "\": " + t("não foi possível ler o arquivo"));
  std::string buffer(1 << 20, '\0');
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const std::streamsize got = in.gcount();
    if (got > 0) out.write(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
  }
  if (in.bad()) throw std::runtime_error("\"" + from.string() + "\": " + t("não foi possível ler o arquivo"));
}

}  // namespace

std::string TDocumentConversion::landOffice(TPlanned& entry, const fs::path& first, const TContext& ctx) {
  const fs::path folder = first.parent_path();
  TOutputFile out(folder);
  out.describeAs(first);
  if (entry.pageOutput)
    out.write(withPicturesInside(loadBytes(entry.output), entry.output.parent_path(), entry.output));
  else if (entry.textOutput)
    out.write(asProgramText(loadBytes(entry.output)));
  else
    copyInto(out, entry.output);
  const std::string path = land(out, first, TOutputNaming::baseNameOf(entry.source), entry.ext, folder, ctx);
  std::error_code ec;
  fs::remove(entry.output, ec);
  return path;
}

std::string TDocumentConversion::landWorkbook(TPlanned& entry, const fs::path& first, const TContext& ctx) {
  const fs::path folder = first.parent_path();
  TOutputFile out(folder);
  out.describeAs(first);
  copyInto(out, entry.input);
  return land(out, first, TOutputNaming::baseNameOf(entry.source), entry.ext, folder, ctx);
}

std::string TDocumentConversion::landPdfText(const std::string& source, const std::string& ext,
                                             const fs::path& first, const TContext& ctx) {
  setText(ctx, t("Convertendo PDF para texto..."));
  std::string path;
  try {
    TReadContext read{ctx.progress, ctx.log, ctx.stop, {}};
    const std::string texto = TPdfReader::GetTextPure(source, TPdfReader::kTempTxtFile, read);
    if (ctx.stop && ctx.stop->load()) throw TRunStopped();
    // The page text as pdftotext gives it, UTF-8 without a byte-order mark.
    const fs::path folder = first.parent_path();
    TOutputFile out(folder);
    out.describeAs(first);
    out.write(texto);
    path = land(out, first, TOutputNaming::baseNameOf(source), ext, folder, ctx);
  } catch (const TRunStopped&) {
    throw;
  } catch (const std::exception& e) {
    if (ctx.log) ctx.log->LogAdd(lcErro, t("Erro ao converter PDF para texto: ") + e.what());
    return {};
  }
  setText(ctx, t("Texto salvo com sucesso."));
  return path;
}

std::string TDocumentConversion::convert(TKind kind, const std::string& source, const fs::path& destFolder,
                                         const std::string& ext, const TContext& ctx) {
  using TState = TPlanned::TState;
  const TTexts& texts = kTexts[index(kind)];
  if (ctx.log)
    ctx.log->LogAdd(lcImportante,
                    t("Arquivo: ") + std::string(text::lastComponent(source)) + t(": convertendo para ") + ext);
  TPlanned& entry = entryOf(kind, source, ext);
  const TWholeDocument& whole = formatOf(kind, source).wholeDocument;
  if (!TFormatCatalogue::accepts(whole, ext)) {
    entry.state = TState::taken;
    if (ctx.log) ctx.log->LogAdd(lcErro, TFormatCatalogue::refusal(whole, ext));
    return {};
  }
  // Whatever happens next, the entry is done with at its turn.
  struct TTaken {
    TPlanned& e;
    ~TTaken() { e.state = TState::taken; }
  } taken{entry};
  struct TEnded {
    const TContext& ctx;
    const char* text;
    ~TEnded() {
      if (text) setText(ctx, t(text));
    }
  } ended{ctx, texts.ended};

  fs::create_directories(destFolder);
  const std::string base = TOutputNaming::baseNameOf(source);
  const fs::path first = TOutputNaming::GetUniqueFileName(destFolder / (base + ext));

  if (ctx.progress) {
    ctx.progress->ConfigMaxValue(1);
    ctx.progress->Step("", 1);
  }
  if (kind == TKind::pdf && !entry.office) return landPdfText(source, ext, first, ctx);
  if (texts.opening) setText(ctx, t(texts.opening));

  std::string path;
  if (!entry.office) {
    // An XML file as a workbook.
    prepare(entry, ctx);
    if (entry.deferred) entry.deferred->replay(ctx.log);
    setText(ctx, t(texts.converting));
    path = landWorkbook(entry, first, ctx);
  } else {
    if (entry.state == TState::pending) convertBatch(entry, ctx);
    if (entry.deferred) entry.deferred->replay(ctx.log);
    if (entry.state == TState::failed) throw std::runtime_error(entry.failure);
    setText(ctx, t(texts.converting));
    path = landOffice(entry, first, ctx);
  }
  setText(ctx, texts.saved ? (texts.savedTranslated ? t(texts.saved) : std::string(texts.saved))
                           : t("Salvando ") + path);
  return path;
}

}  // namespace qm
