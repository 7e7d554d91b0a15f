/*
 * Merges several workbook packages into one, sheet by sheet, writing the new package as it goes.
 * merge() opens the output zip, then addSource() reads each source's workbook part and adds its
 * style sheet and shared strings to the merged ones. addSource() then copies each worksheet or
 * chart sheet through TSheetRewriter, using plan() to decide which related parts (drawings,
 * images, comments, tables) can come along and copyPlanned() to copy them. Shared strings collect
 * in a temporary zip and are copied in at the end. After that come the style sheet, workbook part,
 * relationships, properties and content types, the last built from the overrides that each copied
 * part added. FParts holds the lower-cased names already taken, so every copied part gets a free
 * name.
 */
#include "engine/formats/workbook/TWorkbookMerge.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "core/TIdiomaCaptions.h"
#include "core/TLogColor.h"
#include "core/TMemoLog.h"
#include "core/TMeuProgress.h"
#include "core/TextUtils.h"
#include "engine/TOutputFile.h"
#include "engine/TOutputNaming.h"
#include "engine/formats/workbook/TSheetRewriter.h"
#include "engine/formats/workbook/TXlsxBookWriter.h"
#include "engine/formats/workbook/TXlsxReader.h"
#include "engine/formats/workbook/TXmlTagScanner.h"
#include "outside/TExpatStream.h"
#include "outside/TTempFolder.h"
#include "outside/TZipReader.h"
#include "outside/TZipWriter.h"

namespace qm {

namespace {

using TToken = TXmlTagScanner::TToken;
using TKind = TXmlTagScanner::TKind;

// Workbook, relationship, content type and style parts are small in any real package.
constexpr std::uint64_t kMetaLimit = 64ull << 20;
// Days from the 1900 date system's day 0 to the 1904 one's.
constexpr double k1904Days = 1462;

const char* const kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const char* const kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* const kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char* const kPkgRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";
const char* const kStrictMain = "http://purl.oclc.org/ooxml/spreadsheetml/main";
const char* const kSharedStringsPart = "xl/sharedStrings.xml";
// The style sheet Excel assumes when a workbook has none.
const char* const kDefaultStyles =
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "</styleSheet>";

const char* const kWorksheetType = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
const char* const kChartsheetType = "application/vnd.openxmlformats-officedocument.spreadsheetml.chartsheet+xml";
const char* const kThemeType = "application/vnd.openxmlformats-officedocument.theme+xml";
const char* const kTableType = "application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml";

bool endsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// The text after the last slash, or the whole string when there is none: "xl/media/image1.png"
// gives "image1.png".
std::string_view lastSegment(std::string_view s) {
  const std::size_t slash = s.rfind('/');
  return slash == std::string_view::npos ? s : s.substr(slash + 1);
}

// The trailing slash is kept so a file name can be appended directly; a part at the package root
// gives "".
std::string dirOf(std::string_view part) {
  const std::size_t slash = part.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

// The relationships part of a part: "xl/worksheets/sheet1.xml" gives
// "xl/worksheets/_rels/sheet1.xml.rels", and "" (the package itself) gives "_rels/.rels".
std::string relsOf(std::string_view part) {
  return part.empty() ? std::string("_rels/.rels") : dirOf(part) + "_rels/" + std::string(lastSegment(part)) + ".rels";
}

// The target that names `to` from the part `from`, both part names.
std::string relativeTarget(std::string_view from, std::string_view to) {
  std::vector<std::string_view> a, b;
  auto split = [](std::string_view s, std::vector<std::string_view>& out) {
    while (!s.empty()) {
      const std::size_t slash = s.find('/');
      out.push_back(s.substr(0, slash));
      s = slash == std::string_view::npos ? std::string_view() : s.substr(slash + 1);
    }
  };
  const std::string dir = dirOf(from);  // the views below point into it
  split(dir, a);
  split(to, b);
  std::size_t common = 0;
  while (common < a.size() && common + 1 < b.size() && a[common] == b[common]) ++common;
  std::string out;
  for (std::size_t i = common; i < a.size(); ++i) out += "../";
  for (std::size_t i = common; i < b.size(); ++i) {
    out.append(b[i]);
    if (i + 1 < b.size()) out += '/';
  }
  return out;
}

// Relationship types whose parts come along with a sheet, stored as they
// are: drawings and what they show, comments, printer settings.
bool travels(std::string_view type) {
  static const char* const kTypes[] = {"drawing",        "image",          "chart",          "chartUserShapes",
                                       "vmlDrawing",     "comments",       "printerSettings", "package",
                                       "chartStyle",     "chartColorStyle", "themeOverride",  "diagramData",
                                       "diagramLayout",  "diagramQuickStyle", "diagramColors", "diagramDrawing",
                                       "table"};
  // Only the last segment of the type is compared, so the strict and transitional forms of a type
  // both match.
  const std::string_view last = lastSegment(type);
  for (const char* t : kTypes)
    if (last == t) return true;
  return false;
}

// A small part parsed whole by expat.
void parseSmall(const TZipReader& zip, const std::string& part, const std::string& what, TExpatStream::Handler& h) {
  // The part is streamed in pieces into the parser, with kMetaLimit passed as the bound, and
  // finish() ends the parse.
  TExpatStream xml(h, what);
  zip.stream(part, [&](std::string_view piece) { xml.feed(piece); }, kMetaLimit);
  xml.finish();
}

// Each parser callback goes to its std::function only when one is set, so each parse fills in just
// the callbacks it needs.
struct TLambdaHandler : TExpatStream::Handler {
  std::function<void(std::string_view, const char**)> start;
  std::function<void(std::string_view)> end;
  std::function<void(std::string_view)> chars;
  void startElement(std::string_view n, const char** a) override {
    if (start) start(n, a);
  }
  void endElement(std::string_view n) override {
    if (end) end(n);
  }
  void text(std::string_view s) override {
    if (chars) chars(s);
  }
};

// An absent attribute reads as an empty string, so callers treat absent and empty alike.
std::string attr(const char** attrs, std::string_view local, bool prefixed = false) {
  const char* v = TExpatStream::attribute(attrs, local, prefixed);
  return v ? std::string(v) : std::string();
}

}  // namespace

// A source workbook while it is merged: its package and what is planned to
// come along from it.
class TWorkbookMerge::TSource {
 public:
  explicit TSource(const std::string& p) : path(p), zip(p) {}
  std::string what(std::string_view part) const { return "\"" + path + "\" (" + std::string(part) + ")"; }

  // The relationships of a part ("" for the package's own).
  std::vector<TRel> rels(const std::string& part) const {
    std::vector<TRel> list;
    const std::string name = relsOf(part);
    // A part without a relationships part simply has no relationships.
    if (!zip.has(name)) return list;
    TLambdaHandler h;
    h.start = [&](std::string_view n, const char** a) {
      if (n != "Relationship") return;
      TRel r;
      r.id = attr(a, "Id");
      r.type = attr(a, "Type");
      r.target = attr(a, "Target");
      r.external = attr(a, "TargetMode") == "External";
      // Entries lacking Id or Type are ignored. Internal targets are resolved against the owning
      // part, so later look-ups compare full part names.
      if (r.id.empty() || r.type.empty()) return;
      if (!r.external) r.target = TXlsxReader::resolveTarget(part, r.target);
      list.push_back(std::move(r));
    };
    parseSmall(zip, name, what(name), h);
    return list;
  }

  void readContentTypes() {
    if (!zip.has("[Content_Types].xml")) return;
    TLambdaHandler h;
    h.start = [&](std::string_view n, const char** a) {
      // Extensions and part names are stored lower-case, and override names lose their leading
      // slash, so contentType() matches part names from the zip without regard to case.
      if (n == "Default") defaults[text::lowerUtf8(attr(a, "Extension"))] = attr(a, "ContentType");
      else if (n == "Override") {
        std::string part = attr(a, "PartName");
        if (!part.empty() && part[0] == '/') part.erase(0, 1);
        overrides[text::lowerUtf8(part)] = attr(a, "ContentType");
      }
    };
    parseSmall(zip, "[Content_Types].xml", what("[Content_Types].xml"), h);
  }

  std::string contentType(const std::string& part) const {
    // An override for the exact part wins, then the default for its extension. A part with neither
    // gives "", which plan() treats as not copyable.
    const auto o = overrides.find(text::lowerUtf8(part));
    if (o != overrides.end()) return o->second;
    const std::string_view file = lastSegment(part);
    const std::size_t dot = file.rfind('.');
    if (dot == std::string_view::npos) return {};
    const auto d = defaults.find(text::lowerUtf8(file.substr(dot + 1)));
    return d != defaults.end() ? d->second : std::string();
  }

  std::string path;
  TZipReader zip;
  std::map<std::string, std::string> defaults, overrides;
  std::map<std::string, std::string> destOf;        // a part planned → its name in the merged package, "" when it stays
  std::map<std::string, std::vector<TRel>> relsFor;  // the relationships of a part planned
  std::vector<std::string> planned;                  // parts to copy, in the order planned
  std::uint32_t dxfBase = 0;                         // where its differential formats lie in the merged styles
};

TWorkbookMerge::TWorkbookMerge(TMemoLog* log, TMeuProgress* progress) : FLog(log), FProgress(progress) {}

TWorkbookMerge::~TWorkbookMerge() {
  // The string writer goes first, since its sink writes into FStringsFile.
  FStrings.reset();
  if (FStringsFile) std::fclose(FStringsFile);
}

bool TWorkbookMerge::sheetExists(const std::vector<std::string>& names, std::string_view name) {
  const std::string wanted = text::lowerUtf8(name);
  for (const std::string& n : names)
    if (text::lowerUtf8(n) == wanted) return true;
  return false;
}

// A fallback name counts up from `count`, the number of sheets copied so far. If "Data" is taken
// and count is 3, the name is Sheet3, or Sheet4 if Sheet3 exists, and so on; comparisons ignore
// case.
std::string TWorkbookMerge::sheetName(const std::vector<std::string>& others, std::string_view own, std::size_t count) {
  if (TXlsxBookWriter::isValidSheetName(own) && !sheetExists(others, own)) return std::string(own);
  for (std::size_t n = count;; ++n) {
    std::string name = "Sheet" + std::to_string(n);
    if (!sheetExists(others, name)) return name;
  }
}

// Example: if "xl/media/image1.png" is taken, the result is "xl/media/image1_2.png", then _3 and
// so on. A name is also refused when its relationships part is taken, and the name found is
// reserved before returning.
std::string TWorkbookMerge::freePart(const std::string& wanted) {
  std::string name = wanted;
  const std::string_view file = lastSegment(wanted);
  const std::size_t dot = file.rfind('.');
  const std::string stem = wanted.substr(0, wanted.size() - (dot == std::string_view::npos ? 0 : file.size() - dot));
  const std::string ext = dot == std::string_view::npos ? std::string() : std::string(file.substr(dot));
  for (int n = 2; FParts.count(text::lowerUtf8(name)) || FParts.count(text::lowerUtf8(relsOf(name))); ++n)
    name = stem + "_" + std::to_string(n) + ext;
  FParts.insert(text::lowerUtf8(name));
  return name;
}

std::filesystem::path TWorkbookMerge::merge(const std::vector<std::string>& sources,
                                            const std::filesystem::path& dest) {
  // Logging is optional: without a log every message is dropped.
  const std::function<void(int, const std::string&)> log = [this](int cor, const std::string& s) {
    if (FLog) FLog->LogAdd(cor, s);
  };
  log(lcImportante, t("Processando fusão de dados..."));
  log(lcImportante, t("Iniciando o Excel... "));
  if (sources.empty()) throw std::runtime_error(t("Nenhum arquivo Excel informado."));

  // An existing file keeps its name: the workbook takes the next free one of its family.
  const std::filesystem::path target = TOutputNaming::exists(dest) ? TOutputNaming::GetUniqueFileName(dest) : dest;
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  auto file = std::make_unique<TOutputFile>(folder);
  file->describeAs(target);
  // The package is written straight into the output file as it is built.
  FZip = std::make_unique<TZipWriter>([f = file.get()](std::string_view bytes) { f->write(bytes); }, target.string());
  // The parts merge() writes itself are reserved up front, so no copied part can take their names.
  for (const char* p : {"[Content_Types].xml", "_rels/.rels", "docProps/app.xml", "docProps/core.xml",
                        "xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/styles.xml", kSharedStringsPart,
                        "xl/theme/theme1.xml"})
    FParts.insert(text::lowerUtf8(p));

  // The guard is declared after file, so it is destroyed first on every way out, success or error.
  struct TDrop {  // the package goes before its file: its deflater may still be writing into it
    TWorkbookMerge& m;
    ~TDrop() {
      m.FZip.reset();
      m.FStrings.reset();
    }
  } drop{*this};

  if (FProgress) FProgress->ConfigMaxValue(static_cast<int>(sources.size()));
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const std::string& path = sources[i];
    if (FProgress) {
      FProgress->Step("", 1);
      FProgress->setTexto(t("Incluindo ") + std::string(text::lastComponent(path)));
    }
    log(lcPreto, t("Incluindo ") + path);
    // The destructor runs whether addSource returns or throws. The catch keeps a second exception
    // from leaving a destructor during unwinding, which would end the program.
    struct TDone {  // told once a source is done, whether it went well or not
      TWorkbookMerge& m;
      const std::function<void(int, const std::string&)>& log;
      const std::filesystem::path& target;
      ~TDone() {
        try {
          if (m.FProgress) m.FProgress->setTexto(t("Salvando o arquivo final..."));
          log(lcImportante, t("Salvando o arquivo... ") + target.string());
        } catch (...) {
          // A log that cannot be written must not hide the error that ended the source.
        }
      }
    };
    TDone done{*this, log, target};
    addSource(path, i);
  }
  if (FSheets.empty())
    throw std::runtime_error("\"" + target.string() + "\": " +
                             t("o arquivo está danificado: a pasta de trabalho não tem nenhuma planilha"));

  // The shared strings were written into a separate temporary zip; reading that back lets the
  // finished part be copied into the package whole.
  const std::string strings = finishSharedStrings();
  if (!strings.empty()) {
    TZipReader aside(strings);
    FZip->copyPart(aside, kSharedStringsPart);
  }
  FZip->add("xl/styles.xml", FStyles.xml());
  FZip->add("xl/workbook.xml", workbookXml());

  std::string wbRels = std::string(kDecl) + "<Relationships xmlns=\"" + kPkgRelNs + "\">";
  // Sheet i gets rId(i+1), the same id workbookXml() writes on each sheet element, so the two must
  // stay in step. With three sheets, styles is rId4, shared strings rId5 and the theme rId6, or
  // rId5 when there are no strings.
  for (std::size_t i = 0; i < FSheets.size(); ++i)
    wbRels += "<Relationship Id=\"rId" + std::to_string(i + 1) + "\" Type=\"" + kRelNs +
              (FSheets[i].chart ? "/chartsheet" : "/worksheet") + "\" Target=\"" +
              TXmlTagScanner::escape(relativeTarget("xl/workbook.xml", FSheets[i].part)) + "\"/>";
  std::size_t next = FSheets.size() + 1;
  wbRels += "<Relationship Id=\"rId" + std::to_string(next++) + "\" Type=\"" + kRelNs +
            "/styles\" Target=\"styles.xml\"/>";
  if (!strings.empty())
    wbRels += "<Relationship Id=\"rId" + std::to_string(next++) + "\" Type=\"" + kRelNs +
              "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
  if (!FTheme.empty())
    wbRels += "<Relationship Id=\"rId" + std::to_string(next++) + "\" Type=\"" + kRelNs +
              "/theme\" Target=\"theme/theme1.xml\"/>";
  wbRels += "</Relationships>";
  FZip->add("xl/_rels/workbook.xml.rels", wbRels);
  // The sheets' and theme's overrides were added while copying; the shared strings' override is
  // only known now.
  if (!strings.empty())
    FOverrides.emplace_back(kSharedStringsPart,
                            "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml");
  FZip->add("_rels/.rels",
            std::string(kDecl) + "<Relationships xmlns=\"" + kPkgRelNs + "\">" + "<Relationship Id=\"rId1\" Type=\"" +
                kRelNs + "/officeDocument\" Target=\"xl/workbook.xml\"/>" + "<Relationship Id=\"rId2\" Type=\"" +
                kRelNs + "/extended-properties\" Target=\"docProps/app.xml\"/>" +
                "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/"
                "metadata/core-properties\" Target=\"docProps/core.xml\"/>" +
                "</Relationships>");
  FZip->add("docProps/app.xml",
            std::string(kDecl) +
                "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
                "<Application>Quillmar</Application></Properties>");
  FZip->add("docProps/core.xml",
            std::string(kDecl) +
                "<cp:coreProperties "
                "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
                "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"/>");
  // Content types are written last because FOverrides is complete only now.
  FZip->add("[Content_Types].xml", contentTypes());
  // The zip is closed before commit so that every byte is in the output file when it takes its
  // final name. commit is also given a way to choose another free name for dest.
  FZip->close();
  FZip.reset();
  file->commit([&] { return TOutputNaming::GetUniqueFileName(dest); }, target);
  return file->path();
}

void TWorkbookMerge::addSource(const std::string& path, std::size_t index) {
  TSource src(path);
  src.readContentTypes();
  std::string workbook;
  // The package's officeDocument relationship names the workbook part; failing that,
  // xl/workbook.xml is tried.
  for (const TRel& r : src.rels(""))
    if (!r.external && endsWith(r.type, "/officeDocument")) {
      workbook = r.target;
      break;
    }
  if (workbook.empty() || !src.zip.has(workbook)) workbook = "xl/workbook.xml";
  if (!src.zip.has(workbook)) throw std::runtime_error("\"" + path + "\": the package holds no workbook");

  // The workbook part: its date system, its sheets in order, its defined names.
  struct TListed {
    std::string name, id, state;
  };
  std::vector<TListed> listed;
  std::vector<TName> names;
  std::vector<long> nameSheets;
  bool date1904 = false, strict = false, inName = false;
  {
    TLambdaHandler h;
    h.start = [&](std::string_view n, const char** a) {
      if (n == "workbook") {
        // A strict workbook is recognised by any attribute of its root whose value is the strict
        // main namespace.
        for (const char** p = a; p && p[0]; p += 2)
          if (std::string_view(p[1]) == kStrictMain) strict = true;
      } else if (n == "workbookPr") {
        const std::string d(text::trim(attr(a, "date1904")));
        date1904 = d == "1" || d == "true";
      } else if (n == "sheet") {
        // The sheet's relationship id is read as a prefixed attribute (r:id). The state stays
        // empty when not given, which later code reads as visible.
        listed.push_back({attr(a, "name"), attr(a, "id", true), attr(a, "state")});
      } else if (n == "definedName") {
        TName nm;
        long sheet = -1;
        // Everything but name, localSheetId and namespace declarations is kept as ready-escaped
        // attribute text. A name without localSheetId keeps -1, meaning workbook-wide.
        for (const char** p = a; p && p[0]; p += 2) {
          const std::string_view key = p[0];
          if (key == "name") nm.name = p[1];
          else if (key == "localSheetId") sheet = std::strtol(p[1], nullptr, 10);
          else if (!key.starts_with("xmlns")) nm.attrs += " " + std::string(key) + "=\"" + TXmlTagScanner::escape(p[1]) + "\"";
        }
        names.push_back(std::move(nm));
        nameSheets.push_back(sheet);
        inName = true;
      }
    };
    h.end = [&](std::string_view n) {
      if (n == "definedName") inName = false;
    };
    h.chars = [&](std::string_view s) {
      // The formula text may arrive in several pieces, so it is appended.
      if (inName) names.back().formula.append(s);
    };
    parseSmall(src.zip, workbook, src.what(workbook), h);
  }
  const std::vector<TRel> wbRels = src.rels(workbook);
  auto relOf = [&](std::string_view id) -> const TRel* {
    for (const TRel& r : wbRels)
      if (r.id == id && !r.external) return &r;
    return nullptr;
  };
  std::string stylesPart, stringsPart, themePart;
  for (const TRel& r : wbRels) {
    if (r.external) continue;
    if (endsWith(r.type, "/styles")) stylesPart = r.target;
    else if (endsWith(r.type, "/sharedStrings")) stringsPart = r.target;
    else if (endsWith(r.type, "/theme")) themePart = r.target;
  }
  const std::string dir = dirOf(workbook);
  // Without a relationship, the usual part names beside the workbook part are tried.
  if (stringsPart.empty() && src.zip.has(dir + "sharedStrings.xml")) stringsPart = dir + "sharedStrings.xml";
  if (stylesPart.empty() && src.zip.has(dir + "styles.xml")) stylesPart = dir + "styles.xml";

  // A workbook without a style sheet shows its cells as Excel's own defaults do.
  const TWorkbookStyles::TPlacement styles =
      FStyles.add(!stylesPart.empty() && src.zip.has(stylesPart) ? src.zip.read(stylesPart, kMetaLimit)
                                                                 : std::string(kDefaultStyles),
                  src.what(stylesPart));
  // The first workbook's theme gives the merged workbook its theme colours and fonts.
  if (index == 0 && !themePart.empty() && src.zip.has(themePart)) {
    FZip->copyPart(src.zip, themePart, "xl/theme/theme1.xml");
    FTheme = "xl/theme/theme1.xml";
    FOverrides.emplace_back(FTheme, kThemeType);
  }

  // This workbook's differential formats start here in the merged styles; table() adds it to every
  // DxfId attribute.
  src.dxfBase = styles.dxfBase;
  // This workbook's string n becomes merged string sharedBase + n, and addSharedStrings moves
  // FStringCount on past them.
  const std::uint32_t sharedBase = FStringCount;
  std::uint32_t sharedCount = 0;
  if (!stringsPart.empty() && src.zip.has(stringsPart)) addSharedStrings(src, stringsPart, sharedCount);

  // The merged workbook keeps the first one's date system; a workbook of the
  // other one sees its dates moved so that they show the same days.
  if (index == 0) FDate1904 = date1904;
  // Example: if the merged workbook uses the 1900 system, a 1904 workbook's date numbers get 1462
  // added. The other way round, 1462 is subtracted, and equal systems shift nothing.
  const double shift = date1904 == FDate1904 ? 0 : date1904 ? k1904Days : -k1904Days;

  // Maps each sheet's position in this workbook to its index in the merged one, with -1 for sheets
  // left behind. localSheetId values are source positions, so names are translated through this
  // map.
  std::vector<long> placedAt(listed.size(), -1);
  std::size_t copiedHere = 0;
  for (std::size_t k = 0; k < listed.size(); ++k) {
    const TRel* r = relOf(listed[k].id);
    if (!r) throw std::runtime_error(src.what(workbook) + ": the sheet \"" + listed[k].name + "\" has no part");
    const bool chart = endsWith(r->type, "/chartsheet");
    if (!chart && !endsWith(r->type, "/worksheet")) continue;  // dialog and macro sheets stay behind
    if (!src.zip.has(r->target)) throw std::runtime_error(src.what(r->target) + ": the part is missing");
    // FCopied counts sheets across all sources and seeds the fallback names.
    ++FCopied;
    std::vector<std::string> others;
    for (const TSheet& s : FSheets) others.push_back(s.name);
    TSheet sheet;
    sheet.name = sheetName(others, listed[k].name, FCopied);
    sheet.state = listed[k].state;
    sheet.chart = chart;
    // The part is numbered after the merged sheets so far: the fourth sheet asks for
    // xl/worksheets/sheet4.xml, and freePart moves it aside if that is taken.
    sheet.part = freePart(std::string(chart ? "xl/chartsheets/sheet" : "xl/worksheets/sheet") +
                          std::to_string(FSheets.size() + 1) + ".xml");
    // The sheet is pushed before copySheet, which reads it as FSheets.back().
    placedAt[k] = static_cast<long>(FSheets.size());
    FSheets.push_back(sheet);
    FOverrides.emplace_back(sheet.part, chart ? kChartsheetType : kWorksheetType);
    copySheet(src, r->target, chart, strict, styles, sharedBase, sharedCount, shift);
    ++copiedHere;
  }
  if (copiedHere == 0)
    throw std::runtime_error("\"" + path + "\": " +
                             t("o arquivo está danificado: a pasta de trabalho não tem nenhuma planilha"));

  // Defined names: those of a sheet follow it; those of the workbook keep
  // their scope while the name is free there, else they go to the
  // workbook's first sheet, else they stay behind.
  const long firstHere = static_cast<long>(FSheets.size() - copiedHere);
  auto taken = [&](const std::string& name, long sheet) {
    const std::string lower = text::lowerUtf8(name);
    for (const TName& n : FNames)
      if (n.sheet == sheet && text::lowerUtf8(n.name) == lower) return true;
    return false;
  };
  for (std::size_t i = 0; i < names.size(); ++i) {
    TName n = std::move(names[i]);
    if (n.name.empty()) continue;
    const long at = nameSheets[i];
    if (at >= 0) {
      // A name scoped to a sheet left behind, or to a position past the sheet list, is dropped.
      if (static_cast<std::size_t>(at) >= placedAt.size() || placedAt[static_cast<std::size_t>(at)] < 0) continue;
      n.sheet = placedAt[static_cast<std::size_t>(at)];
    } else if (!taken(n.name, -1)) {
      n.sheet = -1;
    } else {
      // Example: a workbook-wide Total that the merged workbook already has becomes local to this
      // workbook's first sheet; if that sheet already has a Total too, the check below drops it.
      n.sheet = firstHere;
    }
    // Names are compared ignoring case, and only within the same scope.
    if (!taken(n.name, n.sheet)) FNames.push_back(std::move(n));
  }
}

void TWorkbookMerge::addSharedStrings(const TSource& src, const std::string& part, std::uint32_t& count) {
  // The temporary string table is opened on first use and stays open across sources, so every
  // workbook's items append to one sst element.
  if (!FStrings) {
    FTemp = std::make_unique<TTempFolder>("xlsxmerge");
    const std::filesystem::path p = FTemp->path() / "strings.zip";
    FStringsFile = std::fopen(p.c_str(), "wb");
    if (!FStringsFile) throw std::runtime_error("\"" + p.string() + "\": " + std::strerror(errno));
    FStrings = std::make_unique<TZipWriter>(
        [this, p](std::string_view bytes) {
          if (std::fwrite(bytes.data(), 1, bytes.size(), FStringsFile) != bytes.size())
            throw std::runtime_error("\"" + p.string() + "\": " + std::strerror(errno));
        },
        p.string());
    FStrings->beginPart(kSharedStringsPart, TZipWriter::kFast);
    FStrings->write(std::string(kDecl) + "<sst xmlns=\"" + kMain + "\">");
  }
  // Every string item of the table as it is written, each tag in the merged
  // part's namespace form; the table's extensions stay behind.
  std::string out, prefix;
  int depth = 0, skip = 0;
  TXmlTagScanner scanner(
      [&](const TToken& t) {
        // Items other than si at the table's top level, such as extensions, are skipped with
        // everything inside them.
        if (skip > 0) {
          if (t.kind == TKind::Start) ++skip;
          else if (t.kind == TKind::End) --skip;
          return;
        }
        if (t.kind == TKind::Other) return;
        if (t.kind == TKind::End) {
          // The root's end tag is dropped; finishSharedStrings writes the merged one.
          if (--depth == 0) return;
        } else if (t.kind != TKind::Text) {
          if (depth == 0) {
            // The root tag is not written either. Its prefix is remembered so that tags in that
            // namespace can be written without it.
            prefix = std::string(t.prefix());
            if (t.kind == TKind::Start) ++depth;
            return;
          }
          if (depth == 1) {
            if (t.local() != "si") {
              if (t.kind == TKind::Start) skip = 1;
              return;
            }
            // Each si is counted, so count ends as the number of items, which is the range
            // TSheetRewriter accepts for indices.
            ++count;
          }
          if (t.kind == TKind::Start) ++depth;
        } else if (depth < 2) {
          return;
        }
        // Example: with prefix x, "<x:si>" is written as "<si>" and "</x:t>" as "</t>", with the
        // rest of the tag kept. Tags with other prefixes, and all text, pass raw.
        if (t.kind != TKind::Text && !prefix.empty() && t.prefix() == prefix) {
          out += t.kind == TKind::End ? "</" : "<";
          out.append(t.local());
          out.append(t.raw.substr((t.kind == TKind::End ? 2 : 1) + t.name.size()));
        } else {
          out.append(t.raw);
        }
        // The text is written in 64 KiB chunks to keep memory bounded.
        if (out.size() >= (1u << 16)) {
          FStrings->write(out);
          out.clear();
        }
      },
      src.what(part));
  src.zip.stream(part, [&](std::string_view piece) { scanner.feed(piece); });
  scanner.finish();
  FStrings->write(out);
  FStringCount += count;
}

// Returns "" when no source had shared strings, which merge() reads as nothing to copy or
// reference. The writer and the file are both closed before the path is returned, and a failed
// close is reported with errno.
std::string TWorkbookMerge::finishSharedStrings() {
  if (!FStrings) return {};
  FStrings->write("</sst>");
  FStrings->endPart();
  FStrings->close();
  FStrings.reset();
  const int closed = std::fclose(FStringsFile);
  FStringsFile = nullptr;
  const std::filesystem::path p = FTemp->path() / "strings.zip";
  if (closed != 0) throw std::runtime_error("\"" + p.string() + "\": " + std::strerror(errno));
  return p.string();
}

bool TWorkbookMerge::plan(TSource& src, const std::string& part) {
  const auto known = src.destOf.find(part);
  // Results are memoised per source: "" in destOf means the part stays behind, and any other value
  // is its merged name.
  if (known != src.destOf.end()) return !known->second.empty();
  const std::string type = src.contentType(part);
  // A part with no content type, or absent from the zip, stays behind, and so does every part that
  // needs it.
  if (type.empty() || !src.zip.has(part)) {
    src.destOf[part] = "";
    return false;
  }
  // Planned before its own relationships, so that a part named twice or in
  // a loop is copied once.
  const std::string dest = freePart(part);
  src.destOf[part] = dest;
  std::vector<TRel> rels = src.rels(part);
  // A single internal relationship that cannot travel, because of its type or because its target
  // cannot be planned, sinks the whole part, and the part's reserved name is released. A part
  // reached again through a loop finds its own non-empty entry and counts as coming along.
  for (const TRel& r : rels)
    if (!r.external && (!travels(r.type) || !plan(src, r.target))) {
      src.destOf[part] = "";
      FParts.erase(text::lowerUtf8(dest));
      return false;
    }
  src.relsFor[part] = std::move(rels);
  // The part is pushed after its relationships are planned, so planned lists each part after the
  // parts it draws on.
  src.planned.push_back(part);
  FOverrides.emplace_back(dest, type);
  return true;
}

// destOf survives the clear, so a part already copied for one sheet is neither planned nor copied
// again for a later sheet of the same source.
void TWorkbookMerge::copyPlanned(TSource& src) {
  for (const std::string& part : src.planned) {
    const std::string& dest = src.destOf.at(part);
    // Tables are rewritten to get unique ids, unique names and shifted format indices; other parts
    // are copied byte for byte.
    if (src.contentType(part) == kTableType) FZip->add(dest, table(src, part));
    else FZip->copyPart(src.zip, part, dest);
    const std::vector<TRel>& rels = src.relsFor.at(part);
    if (!rels.empty()) writeRels(dest, rels, src.destOf);
  }
  src.planned.clear();
}

std::string TWorkbookMerge::table(const TSource& src, const std::string& part) {
  // A table's number and name are the workbook's to give: another workbook's
  // table may have them. Its differential formats are renumbered.
  std::string out;
  std::vector<TXmlTagScanner::TAttribute> attrs;
  bool root = true;
  TXmlTagScanner scanner(
      [&](const TToken& t) {
        // Only start and empty tags are examined; text, end tags and the declaration pass raw.
        if (t.kind != TKind::Start && t.kind != TKind::Empty) return out.append(t.raw), void();
        TXmlTagScanner::attributes(t, attrs);
        std::string tag = "<" + std::string(t.name);
        bool changed = false;
        std::string name;
        // The first tag is the table's root. Its name comes from displayName, else name, else
        // "Table", and a taken name gets _2, _3 and so on, so two tables called Sales become Sales
        // and Sales_2. Names are compared lower-cased.
        if (root) {
          const auto* n = TXmlTagScanner::find(attrs, "displayName");
          if (!n) n = TXmlTagScanner::find(attrs, "name");
          name = n ? TXmlTagScanner::decode(n->value) : "Table";
          for (int k = 2; FTableNames.count(text::lowerUtf8(name)); ++k)
            name = (n ? TXmlTagScanner::decode(n->value) : "Table") + "_" + std::to_string(k);
          FTableNames.insert(text::lowerUtf8(name));
        }
        for (const auto& a : attrs) {
          std::uint32_t v = 0;
          if (root && a.name == "id") {
            // FTableId counts across the whole merge, so ids never repeat.
            tag += " id=\"" + std::to_string(++FTableId) + "\"";
            changed = true;
          } else if (root && (a.name == "name" || a.name == "displayName")) {
            // Where both name and displayName are present, both get the same unique name.
            tag += " " + std::string(a.name) + "=\"" + TXmlTagScanner::escape(name) + "\"";
            changed = true;
          } else if (a.name.ends_with("DxfId") &&
                     std::from_chars(a.value.data(), a.value.data() + a.value.size(), v).ec == std::errc()) {
            tag += " " + std::string(a.name) + "=\"" + std::to_string(src.dxfBase + v) + "\"";
            changed = true;
          } else {
            tag.append(a.raw);
          }
        }
        root = false;
        if (!changed) return out.append(t.raw), void();
        out += tag + (t.kind == TKind::Empty ? "/>" : ">");
      },
      src.what(part));
  // The table part is read whole, with kMetaLimit as the bound.
  scanner.feed(src.zip.read(part, kMetaLimit));
  scanner.finish();
  return out;
}

void TWorkbookMerge::writeRels(const std::string& part, const std::vector<TRel>& rels,
                               const std::map<std::string, std::string>& dest) {
  std::string out = std::string(kDecl) + "<Relationships xmlns=\"" + kPkgRelNs + "\">";
  for (const TRel& r : rels) {
    std::string target;
    if (r.external) {
      target = r.target;
    } else {
      const auto d = dest.find(r.target);
      // Internal relationships whose target stays behind are left out. Internal targets are
      // written relative to this part's new place, and every type is given its transitional form.
      if (d == dest.end() || d->second.empty()) continue;
      target = relativeTarget(part, d->second);
    }
    out += "<Relationship Id=\"" + TXmlTagScanner::escape(r.id) + "\" Type=\"" +
           TXmlTagScanner::escape(TSheetRewriter::transitionalType(r.type)) + "\" Target=\"" +
           TXmlTagScanner::escape(target) + "\"" + (r.external ? " TargetMode=\"External\"" : "") + "/>";
  }
  out += "</Relationships>";
  FZip->add(relsOf(part), out);
}

void TWorkbookMerge::copySheet(TSource& src, const std::string& part, bool chart, bool strict,
                               const TWorkbookStyles::TPlacement& styles, std::uint32_t sharedBase,
                               std::uint32_t sharedCount, double dateShift) {
  // addSource has just pushed the sheet being copied, so back() is that sheet.
  const TSheet& sheet = FSheets.back();
  TSheetRewriter::TSettings set;
  // Chart sheets get no style placement, so their cells are neither restyled nor date-shifted.
  set.styles = chart ? nullptr : &styles;
  set.sharedBase = sharedBase;
  set.sharedCount = sharedCount;
  set.dateShift = dateShift;
  // The active sheet is the first one shown.
  std::size_t active = 0;
  while (active < FSheets.size() && !FSheets[active].state.empty() && FSheets[active].state != "visible") ++active;
  // Only the sheet being copied can be selected here, and only when it is the first visible sheet
  // so far.
  set.selected = active == FSheets.size() - 1;
  // The sheet's relationships: external ones (links) stay as they are,
  // parts come along when they and all they draw on can, else the elements
  // that name them go.
  std::vector<TRel> rels = src.rels(part);
  std::vector<TRel> kept;
  for (TRel& r : rels) {
    // plan() is tried only for travelling types. The ids of all other relationships go to the
    // rewriter, which drops the elements naming them.
    if (r.external || (travels(r.type) && plan(src, r.target))) kept.push_back(r);
    else set.droppedIds.insert(r.id);
  }
  // Strict parts name their vocabulary otherwise; the merged package is transitional.
  set.strict = strict;
  // The rewriter's output goes straight into the sheet's zip entry.
  TSheetRewriter rewriter(set, [this](std::string_view bytes) { FZip->write(bytes); }, src.what(part));
  FZip->beginPart(sheet.part, TZipWriter::kFast);
  src.zip.stream(part, [&](std::string_view piece) { rewriter.feed(piece); });
  rewriter.finish();
  FZip->endPart();
  // Planned parts are added only after the sheet's entry is ended, because the rewriter wrote into
  // the open entry; the sheet's own relationships come last.
  copyPlanned(src);
  if (!kept.empty()) writeRels(sheet.part, kept, src.destOf);
}

std::string TWorkbookMerge::workbookXml() const {
  // The active tab is the first sheet whose state is empty or "visible"; when no sheet is visible,
  // tab 0 is used.
  std::size_t active = 0;
  while (active < FSheets.size() && !FSheets[active].state.empty() && FSheets[active].state != "visible") ++active;
  std::string out = std::string(kDecl) + "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRelNs + "\">";
  out += FDate1904 ? "<workbookPr date1904=\"1\"/>" : "<workbookPr/>";
  out += "<bookViews><workbookView activeTab=\"" + std::to_string(active < FSheets.size() ? active : 0) +
         "\"/></bookViews><sheets>";
  for (std::size_t i = 0; i < FSheets.size(); ++i) {
    const TSheet& s = FSheets[i];
    // A workbook shows at least one sheet.
    const bool hidden = !s.state.empty() && s.state != "visible" && active < FSheets.size();
    // sheetId and r:id both follow the sheet's position, matching the relationships merge()
    // writes.
    out += "<sheet name=\"" + TXmlTagScanner::escape(s.name) + "\" sheetId=\"" + std::to_string(i + 1) + "\"" +
           (hidden ? " state=\"" + TXmlTagScanner::escape(s.state) + "\"" : std::string()) + " r:id=\"rId" +
           std::to_string(i + 1) + "\"/>";
  }
  out += "</sheets>";
  if (!FNames.empty()) {
    out += "<definedNames>";
    for (const TName& n : FNames) {
      out += "<definedName name=\"" + TXmlTagScanner::escape(n.name) + "\"";
      // localSheetId is the merged sheet index settled in addSource.
      if (n.sheet >= 0) out += " localSheetId=\"" + std::to_string(n.sheet) + "\"";
      out += n.attrs + ">" + TXmlTagScanner::escape(n.formula) + "</definedName>";
    }
    out += "</definedNames>";
  }
  // fullCalcOnLoad asks for a full recalculation when the workbook is opened.
  out += "<calcPr calcId=\"191029\" fullCalcOnLoad=\"1\"/></workbook>";
  return out;
}

std::string TWorkbookMerge::contentTypes() const {
  std::string out = std::string(kDecl) +
                    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                    "<Override PartName=\"/xl/workbook.xml\" "
                    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                    "<Override PartName=\"/xl/styles.xml\" "
                    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
                    "<Override PartName=\"/docProps/app.xml\" "
                    "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
                    "<Override PartName=\"/docProps/core.xml\" "
                    "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>";
  // Every copied part (sheets, theme, related parts, shared strings) has its own override, so a
  // part such as an image, whose extension has no default here, still gets a content type.
  for (const auto& [part, type] : FOverrides)
    out += "<Override PartName=\"/" + TXmlTagScanner::escape(part) + "\" ContentType=\"" +
           TXmlTagScanner::escape(type) + "\"/>";
  out += "</Types>";
  return out;
}

}  // namespace qm
