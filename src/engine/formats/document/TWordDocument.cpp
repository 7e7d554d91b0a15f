#include "engine/formats/document/TWordDocument.h"

#include <expat.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/TIdiomaCaptions.h"
#include "core/TMeuProgress.h"
#include "core/TextUtils.h"
#include "engine/formats/document/TWordTable.h"
#include "outside/TZipReader.h"

namespace qm {

namespace {

// Expat gives every name as "namespace local" (the blank separates them).
constexpr char kSep = ' ';
constexpr std::string_view kWml = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr std::string_view kWmlStrict = "http://purl.oclc.org/ooxml/wordprocessingml/main";
constexpr std::string_view kMc = "http://schemas.openxmlformats.org/markup-compatibility/2006";
constexpr std::string_view kOfficeDocument = "/officeDocument";

struct TName {
  std::string_view uri;
  std::string_view local;
};

TName splitName(const XML_Char* raw) {
  const std::string_view n(raw);
  const std::size_t at = n.rfind(kSep);
  if (at == std::string_view::npos) return {{}, n};
  return {n.substr(0, at), n.substr(at + 1)};
}

bool isWml(std::string_view uri) { return uri == kWml || uri == kWmlStrict; }

// The value of an attribute of the WordprocessingML namespace (or of none).
std::string_view attribute(const XML_Char** atts, std::string_view local) {
  for (std::size_t i = 0; atts[i]; i += 2) {
    const TName n = splitName(atts[i]);
    if (n.local == local && (n.uri.empty() || isWml(n.uri))) return atts[i + 1];
  }
  return {};
}

enum class El {
  Other,
  Document,
  P,
  Tbl,
  Tr,
  Tc,
  TcPr,
  VMerge,
  GridSpan,
  R,
  T,
  Tab,
  Br,
  Cr,
  NoBreakHyphen,
  SoftHyphen,
  Sym,
  Skip,
};

El classify(const TName& n) {
  if (n.uri == kMc) return n.local == "Choice" ? El::Skip : El::Other;
  if (!isWml(n.uri)) return El::Other;
  struct Entry {
    std::string_view local;
    El el;
  };
  // What holds no text of the body as Word gives it: properties, deleted
  // and moved-away text, drawings and text boxes (their own stories),
  // ruby guides. Of the alternatives of markup compatibility the fallback
  // is read, and a property change keeps the old properties, not these.
  static const Entry table[] = {
      {"document", El::Document},
      {"p", El::P},
      {"tbl", El::Tbl},
      {"tr", El::Tr},
      {"tc", El::Tc},
      {"tcPr", El::TcPr},
      {"vMerge", El::VMerge},
      {"gridSpan", El::GridSpan},
      {"r", El::R},
      {"t", El::T},
      {"tab", El::Tab},
      {"ptab", El::Tab},
      {"br", El::Br},
      {"cr", El::Cr},
      {"noBreakHyphen", El::NoBreakHyphen},
      {"softHyphen", El::SoftHyphen},
      {"sym", El::Sym},
      {"pPr", El::Skip},
      {"rPr", El::Skip},
      {"sectPr", El::Skip},
      {"tblPr", El::Skip},
      {"tblPrEx", El::Skip},
      {"trPr", El::Skip},
      {"tblGrid", El::Skip},
      {"tcPrChange", El::Skip},
      {"sdtPr", El::Skip},
      {"sdtEndPr", El::Skip},
      {"del", El::Skip},
      {"moveFrom", El::Skip},
      {"drawing", El::Skip},
      {"pict", El::Skip},
      {"object", El::Skip},
      {"txbxContent", El::Skip},
      {"fldData", El::Skip},
      {"rt", El::Skip},
      {"background", El::Skip},
  };
  for (const Entry& e : table)
    if (e.local == n.local) return e.el;
  return El::Other;
}

// Ends the inflating when the body reader has stopped the parser.
struct TParseEnded {};

// Walks the body as Expat reads it.
class TBodyReader {
 public:
  TBodyReader(TMeuProgress* progress, const std::atomic<bool>* stop) : FProgress(progress), FStop(stop) {}

  static void XMLCALL onStart(void* self, const XML_Char* name, const XML_Char** atts) {
    static_cast<TBodyReader*>(self)->start(name, atts);
  }
  static void XMLCALL onEnd(void* self, const XML_Char*) { static_cast<TBodyReader*>(self)->end(); }
  static void XMLCALL onText(void* self, const XML_Char* s, int len) {
    static_cast<TBodyReader*>(self)->characters(std::string_view(s, static_cast<std::size_t>(len)));
  }
  static void XMLCALL onDoctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    // A package part has no document type; one that brings its own entities
    // could make a small part expand without end.
    static_cast<TBodyReader*>(self)->refuse("DOCTYPE");
  }

  void setParser(XML_Parser p) { FParser = p; }
  bool stopped() const { return FStopped; }
  bool isWordDocument() const { return FSeenRoot && !FWrongRoot; }
  const std::string& refused() const { return FRefused; }

  // The text as far as it was read; the table being read stands without its closing line.
  std::string finish() {
    if (FTable) FOut += FTable->text();
    FTable.reset();
    return std::move(FOut);
  }

 private:
  // Once the parser is stopped, the events it still hands over are not read.
  bool ended() const { return FStopped || FWrongRoot || !FRefused.empty(); }

  void refuse(std::string reason) {
    FRefused = std::move(reason);
    XML_StopParser(FParser, XML_FALSE);
  }

  void checkStop() {
    if (FStop && FStop->load()) {
      FStopped = true;
      XML_StopParser(FParser, XML_FALSE);
    }
  }

  // Where the text of a run goes: the cell of the outer table being read,
  // or the paragraph.
  std::string* target() {
    if (FDepth == 0) return &FPara;
    return FCellOpen ? &FCell : nullptr;
  }
  void put(char c) {
    if (std::string* s = target()) *s += c;
  }

  void start(const XML_Char* raw, const XML_Char** atts) {
    if (ended()) return;
    if (FSkip > 0) {
      ++FSkip;
      return;
    }
    if (++FElements % 4096 == 0) checkStop();
    const TName n = splitName(raw);
    const El el = classify(n);
    if (FStack.empty() && !FSeenRoot) {
      FSeenRoot = true;
      if (el != El::Document) {
        // Some other kind of package: a workbook, a presentation.
        FWrongRoot = true;
        XML_StopParser(FParser, XML_FALSE);
        return;
      }
    }
    if (el == El::Skip) {
      FSkip = 1;
      return;
    }
    const El parent = FStack.empty() ? El::Other : FStack.back();
    FStack.push_back(el);
    switch (el) {
      case El::Tbl:
        if (++FDepth == 1) beginTable();
        break;
      case El::Tr:
        if (FDepth == 1) beginRow();
        break;
      case El::Tc:
        if (FDepth == 1) {
          if (!FRowOpen) beginRow();
          FCellOpen = true;
          FContinues = false;
          FSpan = 1;
          FCell.clear();
        }
        break;
      case El::VMerge:
        // The cells a vertical merge covers below its first row: their text
        // is the first row's, so they give empty fields.
        if (parent == El::TcPr && FDepth == 1 && FCellOpen && FStack.size() >= 3 &&
            FStack[FStack.size() - 3] == El::Tc && attribute(atts, "val") != "restart")
          FContinues = true;
        break;
      case El::GridSpan:
        // A cell merged across columns keeps them: the columns it spans
        // after its first give empty fields, so the cells after it stay in
        // their own columns.
        if (parent == El::TcPr && FDepth == 1 && FCellOpen && FStack.size() >= 3 &&
            FStack[FStack.size() - 3] == El::Tc)
          FSpan = spanOf(attribute(atts, "val"));
        break;
      case El::T:
        FInText = parent == El::R;
        break;
      default:
        if (parent == El::R) runContent(el, atts);
        break;
    }
  }

  // Run content as Word's text gives it: tab, manual line break (11), page
  // break (12), column break (14), non-breaking hyphen (30), optional hyphen (31).
  void runContent(El el, const XML_Char** atts) {
    switch (el) {
      case El::Tab: put('\t'); break;
      case El::Cr: put('\v'); break;
      case El::Br: {
        const std::string_view type = attribute(atts, "type");
        put(type == "page" ? '\f' : type == "column" ? '\x0e' : '\v');
        break;
      }
      case El::NoBreakHyphen: put('\x1e'); break;
      case El::SoftHyphen: put('\x1f'); break;
      case El::Sym: {
        // A symbol font's character: its code, the font's private area folded back.
        const std::string_view hex = attribute(atts, "char");
        char32_t cp = 0;
        for (char c : hex.substr(0, 8)) {
          const int d = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
          if (d < 0) return;
          cp = cp * 16 + static_cast<char32_t>(d);
        }
        if (cp >= 0xF000 && cp <= 0xF0FF) cp -= 0xF000;
        if (cp < 0x20 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return;
        if (std::string* s = target()) text::appendUtf8(*s, cp);
        break;
      }
      default: break;
    }
  }

  void end() {
    if (ended()) return;
    if (FSkip > 0) {
      --FSkip;
      return;
    }
    if (FStack.empty()) return;
    const El el = FStack.back();
    FStack.pop_back();
    switch (el) {
      case El::P:
        // Paragraphs of a cell run together: Word's CR between them is deleted.
        if (FDepth == 0) endParagraph();
        break;
      case El::Tbl:
        if (FDepth == 1) endTable();
        --FDepth;
        break;
      case El::Tr:
        if (FDepth == 1) endRow();
        break;
      case El::Tc:
        if (FDepth == 1 && FCellOpen) addCell();
        break;
      case El::T: FInText = false; break;
      default: break;
    }
  }

  void characters(std::string_view s) {
    if (ended() || FSkip > 0 || !FInText) return;
    std::string* out = target();
    if (!out) return;
    // A line break written inside a text element is a blank to Word; kept,
    // it would cut a row of the table in two.
    for (char c : s) *out += (c == '\r' || c == '\n') ? ' ' : c;
  }

  void endParagraph() {
    FOut += FPara;
    FOut += "\r\n";
    FPara.clear();
  }

  void beginTable() {
    FTable.emplace(++FTables);
    FRowOpen = false;
    FCellOpen = false;
    if (FProgress) {
      FProgress->Zerar();
      FProgress->setTexto(t("Processando dados"));
      FProgress->ConfigMaxValue(kProgressRows);
      FProgress->ConfigMarquee(false);
    }
  }

  void beginRow() {
    if (FRowOpen) endRow();
    checkStop();
    FRowOpen = true;
    FTable->beginRow();
  }

  // The cell being read, and an empty field for each further column it spans.
  void addCell() {
    FTable->addCell(FContinues ? std::string_view{} : std::string_view(FCell));
    for (int i = 1; i < FSpan; ++i) FTable->addCell({});
    FCellOpen = false;
  }

  // The columns a cell spans: at least one, and no more than a Word table
  // has, whatever the file says.
  static int spanOf(std::string_view val) {
    int n = 0;
    for (char c : text::trim(val)) {
      if (c < '0' || c > '9') return 1;
      n = std::min(n * 10 + (c - '0'), kMaxColumns);
    }
    return std::max(n, 1);
  }

  void endRow() {
    if (FCellOpen) addCell();
    if (!FRowOpen) return;
    FRowOpen = false;
    FTable->endRow();
    if (FProgress && FTable->rows() % 10 == 0) FProgress->Step("", 10);
  }

  void endTable() {
    if (FRowOpen || FCellOpen) endRow();
    FTable->close();
    FOut += FTable->text();
    FTable.reset();
  }

  static constexpr int kProgressRows = 1000;
  static constexpr int kMaxColumns = 63;

  XML_Parser FParser = nullptr;
  TMeuProgress* FProgress;
  const std::atomic<bool>* FStop;
  std::vector<El> FStack;
  int FSkip = 0;  // depth inside a part of the tree that holds no text
  int FDepth = 0;  // tables open, the outer one counted
  int FTables = 0;
  unsigned long FElements = 0;
  bool FSeenRoot = false;
  bool FWrongRoot = false;
  bool FInText = false;
  bool FRowOpen = false;
  bool FCellOpen = false;
  bool FContinues = false;
  int FSpan = 1;  // columns the cell being read spans
  bool FStopped = false;
  std::string FRefused;
  std::string FOut;
  std::string FPara;
  std::string FCell;
  std::optional<TWordTable> FTable;
};

// Feeds Expat with a part as it is inflated.
class TPartParser {
 public:
  TPartParser() : FParser(XML_ParserCreateNS(nullptr, kSep)) {
    if (!FParser) throw std::bad_alloc();
  }
  ~TPartParser() { XML_ParserFree(FParser); }
  TPartParser(const TPartParser&) = delete;
  TPartParser& operator=(const TPartParser&) = delete;
  XML_Parser get() const { return FParser; }

  // Parses a piece; false when the parser was stopped by its handlers.
  bool feed(std::string_view piece, bool last, std::string& error) {
    if (XML_Parse(FParser, piece.data(), static_cast<int>(piece.size()), last ? XML_TRUE : XML_FALSE) ==
        XML_STATUS_OK)
      return true;
    if (XML_GetErrorCode(FParser) == XML_ERROR_ABORTED) return false;
    error = std::string(XML_ErrorString(XML_GetErrorCode(FParser))) + " (" +
            std::to_string(XML_GetCurrentLineNumber(FParser)) + ":" +
            std::to_string(XML_GetCurrentColumnNumber(FParser)) + ")";
    return false;
  }

 private:
  XML_Parser FParser;
};

// Streams a part through a parser, a piece at a time: Expat takes an int length.
void parsePart(const TZipReader& zip, const std::string& part, TPartParser& parser, std::uint64_t limit,
               std::string& error) {
  try {
    zip.stream(
        part,
        [&](std::string_view piece) {
          if (!parser.feed(piece, false, error)) throw TParseEnded{};
        },
        limit);
    parser.feed({}, true, error);
  } catch (const TParseEnded&) {
  }
}

std::string percentDecoded(std::string_view s) {
  std::string r;
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto hex = [](char c) {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      r += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
      i += 2;
    } else {
      r += s[i];
    }
  }
  return r;
}

// The package's relationships: the target of the main document.
struct TRelsReader {
  std::string target;
  static void XMLCALL onStart(void* self, const XML_Char* name, const XML_Char** atts) {
    auto* r = static_cast<TRelsReader*>(self);
    if (!r->target.empty() || splitName(name).local != "Relationship") return;
    std::string_view type, target, mode;
    for (std::size_t i = 0; atts[i]; i += 2) {
      const std::string_view local = splitName(atts[i]).local;
      if (local == "Type") type = atts[i + 1];
      else if (local == "Target") target = atts[i + 1];
      else if (local == "TargetMode") mode = atts[i + 1];
    }
    if (mode != "External" && type.size() > kOfficeDocument.size() &&
        type.substr(type.size() - kOfficeDocument.size()) == kOfficeDocument)
      r->target = std::string(target);
  }
};

// The package reader names the path it read; the file is named by whoever reports.
std::string_view reasonOf(std::string_view message) {
  if (message.size() > 1 && message.front() == '"') {
    const std::size_t close = message.find('"', 1);
    if (close != std::string_view::npos) {
      std::string_view rest = message.substr(close + 1);
      while (!rest.empty() && (rest.front() == ':' || rest.front() == ' ')) rest.remove_prefix(1);
      return rest;
    }
  }
  return message;
}

}  // namespace

TWordDocument::TWordDocument(const std::filesystem::path& path, std::string nome)
    : FNome(nome.empty() ? path.string() : std::move(nome)) {
  try {
    FZip = std::make_unique<TZipReader>(path);
  } catch (const std::exception& e) {
    throw error(t("não é um documento do Word (.docx)") + " (" + std::string(reasonOf(e.what())) + ")");
  }
  FPart = mainPart();
  if (FPart.empty()) throw error(t("não é um documento do Word (.docx)"));
}

TWordDocument::~TWordDocument() = default;

std::runtime_error TWordDocument::error(std::string_view reason) const {
  return std::runtime_error("\"" + FNome + "\": " + std::string(reason));
}

std::string TWordDocument::mainPart() const {
  std::string target;
  if (FZip->has("_rels/.rels")) {
    TPartParser parser;
    TRelsReader rels;
    XML_SetUserData(parser.get(), &rels);
    XML_SetStartElementHandler(parser.get(), TRelsReader::onStart);
    std::string ignored;
    try {
      parsePart(*FZip, "_rels/.rels", parser, kRelsLimit, ignored);
    } catch (const std::exception&) {
      // A damaged relationships part: the usual place of the body is tried.
    }
    // Targets are relative to the package's root; the part names of a zip
    // carry no leading slash.
    target = percentDecoded(rels.target);
    while (!target.empty() && target.front() == '/') target.erase(0, 1);
    if (target.rfind("./", 0) == 0) target.erase(0, 2);
  }
  if (!target.empty() && FZip->has(target)) return target;
  if (FZip->has("word/document.xml")) return "word/document.xml";
  return {};
}

std::string TWordDocument::text(TMeuProgress* progress, const std::atomic<bool>* stop) {
  FStopped = false;
  TPartParser parser;
  TBodyReader body(progress, stop);
  body.setParser(parser.get());
  XML_SetUserData(parser.get(), &body);
  XML_SetElementHandler(parser.get(), TBodyReader::onStart, TBodyReader::onEnd);
  XML_SetCharacterDataHandler(parser.get(), TBodyReader::onText);
  XML_SetStartDoctypeDeclHandler(parser.get(), TBodyReader::onDoctype);

  std::string parseError;
  try {
    parsePart(*FZip, FPart, parser, kPartLimit, parseError);
  } catch (const std::exception& e) {
    // The package's own complaint names the file it was read from.
    throw error(std::string(reasonOf(e.what())));
  }
  if (!body.refused().empty()) throw error(FPart + ": " + t("conteúdo não permitido: ") + body.refused());
  if (!parseError.empty()) throw error(FPart + ": " + parseError);
  if (!body.isWordDocument()) throw error(t("não é um documento do Word (.docx)"));
  FStopped = body.stopped();
  return body.finish();
}

}  // namespace qm
