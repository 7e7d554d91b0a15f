/*
 * Reads a spreadsheet package. The constructor finds the workbook part through the package
 * relationships (falling back to "xl/workbook.xml"). readWorkbook then lists the worksheet parts
 * with their names, reads the date system, and loads the shared strings and the date flags of each
 * cell format. readSheet later streams one worksheet through SheetHandler, which turns each cell
 * into a TXlsxCell for the sink and resolves shared string indexes against the strings read at
 * construction. Small parts go to expat under kMetaLimit. Shared strings and sheets go through
 * parseLarge, which inflates on a second thread and chooses the scanner or expat by the first
 * piece. FTextBudget caps the shared string text and the text of any single cell.
 */
#include "engine/formats/workbook/TXlsxReader.h"

#include <charconv>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "core/TIdiomaCaptions.h"
#include "core/TextUtils.h"
#include "outside/TExpatStream.h"
#include "engine/formats/workbook/TXlsxXmlScanner.h"

namespace qm {

namespace {

// Workbook, relationship and style parts are small in any real package.
constexpr std::uint64_t kMetaLimit = 64ull << 20;

// "xl/workbook.xml" gives "xl/". A part without a slash gives "", so root parts join to nothing.
std::string dirOf(std::string_view part) {
  const std::size_t slash = part.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels".
std::string relsOf(std::string_view part) {
  const std::size_t slash = part.rfind('/');
  const std::string_view file = slash == std::string_view::npos ? part : part.substr(slash + 1);
  return dirOf(part) + "_rels/" + std::string(file) + ".rels";
}

bool endsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// The whole trimmed text must be digits that fit 32 bits. "12 " passes, while "", "-1", "12a" and
// overflowing values fail.
bool parseUint(std::string_view s, std::uint32_t& v) {
  s = text::trim(s);
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return !s.empty() && ec == std::errc() && p == s.data() + s.size();
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of an escape "_xHHHH_" at s[i], or -1.
long escapeAt(std::string_view s, std::size_t i) {
  if (i + 7 > s.size() || s[i] != '_' || (s[i + 1] != 'x' && s[i + 1] != 'X') || s[i + 6] != '_') return -1;
  long v = 0;
  for (std::size_t k = i + 2; k < i + 6; ++k) {
    const int h = hexValue(s[k]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

// The refusal of a text past the budget: `what` names the file and the part.
[[noreturn]] void overBudget(const std::string& what, const std::string& fragment, std::uint64_t budget) {
  // The budget is shown in whole MiB, rounded up: 1.5 MiB shows as 2.
  throw std::runtime_error(what + ": " + t(fragment) + std::to_string((budget + (1u << 20) - 1) >> 20) +
                           t(" MB, fora de proporção com o que o arquivo contém"));
}

// External relationships point outside the package and are skipped. An entry lacking Id, Type or
// Target is dropped.
class RelationshipsHandler : public TExpatStream::Handler {
 public:
  struct Item {
    std::string id, type, target;
  };
  std::vector<Item> items;
  void startElement(std::string_view name, const char** attrs) override {
    if (name != "Relationship") return;
    const char* mode = TExpatStream::attribute(attrs, "TargetMode");
    if (mode && std::string_view(mode) == "External") return;
    const char* id = TExpatStream::attribute(attrs, "Id");
    const char* type = TExpatStream::attribute(attrs, "Type");
    const char* target = TExpatStream::attribute(attrs, "Target");
    if (id && type && target) items.push_back({id, type, target});
  }
  void endElement(std::string_view) override {}
  void text(std::string_view) override {}
};

// Sheets are kept in document order. A missing name or id becomes an empty string, so
// readWorkbook's lookup fails on that sheet by name instead of silently skipping it.
class WorkbookHandler : public TExpatStream::Handler {
 public:
  bool date1904 = false;
  std::vector<std::pair<std::string, std::string>> sheets;  // name, relationship id
  void startElement(std::string_view name, const char** attrs) override {
    if (name == "workbookPr") {
      const char* d = TExpatStream::attribute(attrs, "date1904");
      if (d) {
        const std::string_view v = text::trim(d);
        date1904 = v == "1" || v == "true";
      }
    } else if (name == "sheet") {
      const char* n = TExpatStream::attribute(attrs, "name");
      const char* id = TExpatStream::attribute(attrs, "id", true);
      sheets.emplace_back(n ? n : "", id ? id : "");
    }
  }
  void endElement(std::string_view) override {}
  void text(std::string_view) override {}
};

// All strings are concatenated into FStrings, and FEnds holds each string's end offset, so string
// n spans FEnds[n - 1] (0 for n = 0) to FEnds[n]. The runs of one si are gathered raw and
// unescaped once when the si ends, which decodes escapes after the runs are joined.
class SharedStringsHandler : public TExpatStream::Handler {
 public:
  SharedStringsHandler(std::string& strings, std::vector<std::size_t>& ends, std::uint64_t budget, std::string what)
      : FStrings(strings), FEnds(ends), FBudget(budget), FWhat(std::move(what)) {}

  // Text and indexes held, a string being read counted with them.
  std::uint64_t held() const { return FStrings.size() + FEnds.size() * sizeof(std::size_t) + FRaw.size(); }
  void startElement(std::string_view name, const char**) override {
    if (name == "si") {
      FIn = true;
      FRaw.clear();
    } else if (name == "rPh") {
      // The count handles nesting, and text inside any rPh is skipped because FText is set only at
      // depth 0.
      ++FPhonetic;  // the reading aid of East Asian text is not part of it
    } else if (name == "t") {
      FText = FIn && FPhonetic == 0;
    }
  }
  void endElement(std::string_view name) override {
    if (name == "t") {
      FText = false;
    } else if (name == "rPh") {
      if (FPhonetic > 0) --FPhonetic;
    } else if (name == "si" && FIn) {
      // An si with no text still pushes an end, so every later index stays aligned with its si.
      TXlsxReader::appendUnescaped(FStrings, FRaw);
      FRaw.clear();
      FEnds.push_back(FStrings.size());
      FIn = false;
      if (held() > FBudget) refuse();
    }
  }
  void text(std::string_view s) override {
    if (!FText) return;
    FRaw.append(s);
    if (held() > FBudget) refuse();
  }

 private:
  [[noreturn]] void refuse() const { overBudget(FWhat, tn("o texto das cadeias compartilhadas passaria de "), FBudget); }

  std::string& FStrings;
  std::vector<std::size_t>& FEnds;
  std::uint64_t FBudget;
  std::string FWhat;
  std::string FRaw;
  bool FIn = false, FText = false;
  int FPhonetic = 0;
};

// numFmt is taken wherever it appears. xf is counted only inside cellXfs, so the cellStyleXfs
// entries do not shift the indexes that cells' s attributes use. An xf without a readable numFmtId
// records 0 to keep its place.
class StylesHandler : public TExpatStream::Handler {
 public:
  std::vector<std::pair<std::uint32_t, std::string>> formats;  // custom number formats
  std::vector<std::uint32_t> cellFormats;                       // number format of each cell format
  void startElement(std::string_view name, const char** attrs) override {
    if (name == "numFmt") {
      const char* id = TExpatStream::attribute(attrs, "numFmtId");
      const char* code = TExpatStream::attribute(attrs, "formatCode");
      std::uint32_t n = 0;
      if (id && code && parseUint(id, n)) formats.emplace_back(n, code);
    } else if (name == "cellXfs") {
      FInCellXfs = true;
    } else if (name == "xf" && FInCellXfs) {
      const char* id = TExpatStream::attribute(attrs, "numFmtId");
      std::uint32_t n = 0;
      if (!id || !parseUint(id, n)) n = 0;
      cellFormats.push_back(n);
    }
  }
  void endElement(std::string_view name) override {
    if (name == "cellXfs") FInCellXfs = false;
  }
  void text(std::string_view) override {}

 private:
  bool FInCellXfs = false;
};

// The hot path: every cell of a worksheet passes here.
class SheetHandler : public TExpatStream::Handler {
 public:
  SheetHandler(TXlsxCellSink& sink, const std::vector<bool>& dateStyles, const std::vector<bool>& calendarStyles,
               const std::string& what, std::uint64_t budget)
      : FSink(sink), FDateStyles(dateStyles), FCalendarStyles(calendarStyles), FWhat(what), FBudget(budget) {}

  // readSheet sets this before parsing. It maps a trimmed index to the text read from the shared
  // strings part.
  std::function<std::string_view(std::string_view)> sharedString;

  void startElement(std::string_view name, const char** attrs) override {
    if (!FInData) {
      if (name == "sheetData") FInData = true;
      return;
    }
    if (name == "c") {
      startCell(attrs);
    } else if (name == "v") {
      if (FInCell) {
        FCollectV = true;
        FHasV = true;
      }
    } else if (name == "is") {
      if (FInCell) {
        FInIs = true;
        FHasIs = true;
      }
    } else if (name == "t") {
      // Inline text is collected only inside an is and outside any phonetic run.
      FCollectT = FInIs && FPhonetic == 0;
    } else if (name == "rPh") {
      if (FInIs) ++FPhonetic;
    } else if (name == "row") {
      startRow(attrs);
    }
  }

  void endElement(std::string_view name) override {
    if (!FInData) return;
    if (name == "v") {
      FCollectV = false;
    } else if (name == "t") {
      FCollectT = false;
    } else if (name == "c") {
      // A cell with neither v nor is, such as a styled blank, gives nothing to the sink.
      if (FInCell && (FHasV || FHasIs)) emit();
      FInCell = false;
    } else if (name == "row") {
      FSink.rowDone();
    } else if (name == "is") {
      FInIs = false;
    } else if (name == "rPh") {
      if (FPhonetic > 0) --FPhonetic;
    } else if (name == "sheetData") {
      FInData = false;
    }
  }

  void text(std::string_view s) override {
    // Text inside v goes to FV, and text of an inline t goes to FIs; any other text is dropped.
    std::string* to = FCollectV ? &FV : FCollectT ? &FIs : nullptr;
    if (!to) return;
    to->append(s);
    // One cell's string is held whole before it is given: it may not pass the budget alone.
    if (to->size() > FBudget) overBudget(FWhat, tn("o texto de uma célula passaria de "), FBudget);
  }

 private:
  [[noreturn]] void fail(const std::string& reason) const { throw std::runtime_error(FWhat + ": " + reason); }

  // A missing or unreadable r makes the row follow the previous one, so the first such row is row
  // 1. FCol is reset to 0 because columns are 1-based here and a cell without a reference
  // increments first.
  void startRow(const char** attrs) {
    const char* r = TExpatStream::attribute(attrs, "r");
    std::uint32_t n = 0;
    if (r && parseUint(r, n)) {
      FRow = n;
    } else {
      ++FRow;
    }
    if (FRow < 1 || FRow > TXlsxReader::kMaxRows) fail("row " + std::to_string(FRow) + " is outside the sheet");
    FCol = 0;
  }

  void startCell(const char** attrs) {
    const char* ref = nullptr;
    const char* type = nullptr;
    const char* style = nullptr;
    // Attribute names are told apart by one letter. A prefixed name such as "x:r" goes through
    // localName, and any longer name yields '\0' and is ignored.
    for (const char** a = attrs; a[0]; a += 2) {
      // Nearly always one unprefixed letter: told apart without a scan.
      const char* name = a[0];
      const char c = name[0] && !name[1] ? name[0] : TExpatStream::localName(name).size() == 1
                                                      ? TExpatStream::localName(name)[0]
                                                      : '\0';
      if (c == 'r') ref = a[1];
      else if (c == 't') type = a[1];
      else if (c == 's') style = a[1];
    }
    // A reference with letters only, such as "C", gives row 0, which keeps the current row and
    // sets the column to 3.
    if (ref) {
      std::uint32_t row = 0, col = 0;
      if (!TXlsxReader::parseReference(ref, row, col)) fail("the cell reference \"" + std::string(ref) + "\" is invalid");
      if (row) FRow = row;
      FCol = col;
    } else {
      ++FCol;
      if (FCol > TXlsxReader::kMaxCols) fail("a row has more cells than a sheet has columns");
    }
    if (FRow == 0) FRow = 1;  // cells before any row element
    // Unknown type strings, like a missing type, mean a number.
    FType = 'n';
    if (type) {
      const std::string_view t = type;
      if (t == "s") FType = 's';
      else if (t == "str") FType = 'S';
      else if (t == "inlineStr") FType = 'i';
      else if (t == "b") FType = 'b';
      else if (t == "e") FType = 'e';
      else if (t == "d") FType = 'd';
    }
    FStyle = 0;
    if (style && !parseUint(style, FStyle)) FStyle = 0;
    FInCell = true;
    FHasV = FHasIs = false;
    FCollectV = FCollectT = false;
    FV.clear();
    FIs.clear();
  }

  // Text without '_' is returned as it is. Otherwise FBuf is reused, so the view stays valid only
  // until the next call, which is enough for the one sink call in emit.
  std::string_view unescaped(std::string_view s) {
    if (s.find('_') == std::string_view::npos) return s;
    FBuf.clear();
    TXlsxReader::appendUnescaped(FBuf, s);
    return FBuf;
  }

  // Every value is a view into FV, FBuf or the shared strings, so the sink must copy what it keeps
  // before the next cell. Shared string indexes and plain values are trimmed, while formula and
  // inline text keep their blanks.
  void emit() {
    TXlsxCell c;
    c.row = FRow;
    c.col = FCol;
    const std::string_view v = text::trim(FV);
    switch (FType) {
      case 's':
        c.type = TXlsxCellType::Text;
        c.value = v.empty() ? std::string_view() : sharedString(v);
        break;
      case 'S':
        c.type = TXlsxCellType::Text;
        c.value = unescaped(FV);
        break;
      case 'i':
        c.type = TXlsxCellType::Text;
        // An inline string may carry its text in v instead of is.
        c.value = unescaped(FHasIs ? FIs : FV);
        break;
      case 'b':
        c.type = TXlsxCellType::Boolean;
        c.value = v;
        break;
      case 'e':
        c.type = TXlsxCellType::Error;
        c.value = v;
        break;
      case 'd':
        c.type = TXlsxCellType::Date;
        c.value = v;
        break;
      default:
        if (!FHasV) {
          c.type = TXlsxCellType::Text;  // a string where a number was declared
          c.value = unescaped(FIs);
        } else {
          c.type = TXlsxCellType::Number;
          c.value = v;
          // A style index past the list of cell formats, or unreadable and read as 0 with no
          // formats, counts as no date. showsDate needs dateStyle too.
          c.dateStyle = FStyle < FDateStyles.size() && FDateStyles[FStyle];
          c.showsDate = c.dateStyle && FStyle < FCalendarStyles.size() && FCalendarStyles[FStyle];
        }
    }
    FSink.cell(c);
  }

  TXlsxCellSink& FSink;
  const std::vector<bool>& FDateStyles;
  const std::vector<bool>& FCalendarStyles;
  const std::string& FWhat;
  std::uint64_t FBudget;
  bool FInData = false, FInCell = false, FInIs = false;
  bool FHasV = false, FHasIs = false, FCollectV = false, FCollectT = false;
  int FPhonetic = 0;
  char FType = 'n';
  std::uint32_t FStyle = 0, FRow = 0, FCol = 0;
  std::string FV, FIs, FBuf;
};

}  // namespace

// Built-in ids 14 to 22 and 45 to 47 show dates or times. Of these, only 14 to 17 and 22 count as
// calendar formats.
bool TXlsxReader::isBuiltInDateFormat(std::uint32_t id) { return (id >= 14 && id <= 22) || (id >= 45 && id <= 47); }

bool TXlsxReader::isBuiltInCalendarFormat(std::uint32_t id) { return (id >= 14 && id <= 17) || id == 22; }

// A d or y outside quotes and brackets decides at once. An m counts as a month only when no hour
// or second appears in the section, since an m beside h or s means minutes. So "mmm" is true,
// "h:mm" and "[h]:mm" are false, and an unclosed quote or bracket gives false.
bool TXlsxReader::showsCalendarDate(std::string_view code) {
  bool month = false, clock = false;
  // Only the first section: the one positive numbers, dates among them, are shown by.
  for (std::size_t i = 0; i < code.size() && code[i] != ';'; ++i) {
    switch (code[i]) {
      case '"': {
        const std::size_t close = code.find('"', i + 1);
        if (close == std::string_view::npos) return false;
        i = close;
        break;
      }
      case '[': {
        // An elapsed time ([h], [mm], [ss]) or a colour, a condition, a locale.
        const std::size_t close = code.find(']', i + 1);
        if (close == std::string_view::npos) return false;
        if (close > i + 1 && std::string_view("hHmMsS").find(code[i + 1]) != std::string_view::npos) clock = true;
        i = close;
        break;
      }
      case '\\':
      case '_':
      case '*':
        ++i;
        break;
      case 'd': case 'D': case 'y': case 'Y':
        return true;
      case 'm': case 'M': month = true; break;
      case 'h': case 'H': case 's': case 'S': clock = true; break;
      default:
        break;
    }
  }
  return month && !clock;
}

// Any date or time letter outside quotes, brackets and escaped characters makes the code a date
// format, in any section. "0.00" and "General" are false, "hh:mm" is true, and "\"d\"0" is false.
bool TXlsxReader::isDateFormat(std::string_view code) {
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    switch (c) {
      case '"': {
        const std::size_t close = code.find('"', i + 1);
        if (close == std::string_view::npos) return false;
        i = close;
        break;
      }
      case '[': {
        const std::size_t close = code.find(']', i + 1);
        if (close == std::string_view::npos) return false;
        i = close;
        break;
      }
      case '\\':
      case '_':
      case '*':
        ++i;  // the next character is shown as it is, or sets a width or a fill
        break;
      case 'd': case 'D': case 'm': case 'M': case 'y': case 'Y':
      case 'h': case 'H': case 's': case 'S':
        return true;
      default:
        break;
    }
  }
  return false;
}

// Letters are read case-insensitively as bijective base 26, so "AB12" gives column 28 and row 12.
// The digits are optional: "C" gives row 0. The check on each letter stops the column before it
// can overflow.
bool TXlsxReader::parseReference(std::string_view ref, std::uint32_t& row, std::uint32_t& col) {
  std::size_t i = 0;
  std::uint32_t c = 0;
  for (; i < ref.size(); ++i) {
    char ch = ref[i];
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    if (ch < 'A' || ch > 'Z') break;
    c = c * 26 + static_cast<std::uint32_t>(ch - 'A' + 1);
    if (c > kMaxCols) return false;
  }
  if (i == 0) return false;
  std::uint32_t r = 0;
  if (i < ref.size()) {
    const std::string_view digits = ref.substr(i);
    const auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), r);
    if (ec != std::errc() || p != digits.data() + digits.size() || r < 1 || r > kMaxRows) return false;
  }
  row = r;
  col = c;
  return true;
}

// Each '_' that starts no escape is passed over one byte at a time. A high surrogate escape
// followed by a low one forms one character, so "_xD83D__xDE00_" gives U+1F600, and a lone half
// becomes U+FFFD. "_x005F_x0041_" decodes to "_x0041_" because scanning resumes after the decoded
// '_'.
void TXlsxReader::appendUnescaped(std::string& out, std::string_view s) {
  std::size_t from = 0;
  for (std::size_t i = s.find('_'); i != std::string_view::npos; i = s.find('_', i)) {
    long u = escapeAt(s, i);
    if (u < 0) {
      ++i;
      continue;
    }
    out.append(s.substr(from, i - from));
    i += 7;
    char32_t cp = static_cast<char32_t>(u);
    if (u >= 0xD800 && u <= 0xDBFF) {
      const long low = escapeAt(s, i);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
        i += 7;
      } else {
        cp = 0xFFFD;
      }
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      cp = 0xFFFD;
    }
    text::appendUtf8(out, cp);
    from = i;
  }
  out.append(s.substr(from));
}

// Backslashes become slashes and %XX is decoded. A leading '/' starts from the package root; any
// other target joins the source's directory. "." and empty segments are dropped, and ".." removes
// one segment but never goes above the root. From "xl/workbook.xml", "worksheets/s.xml" gives
// "xl/worksheets/s.xml" and "/xl/styles.xml" gives "xl/styles.xml"; the result has no leading
// slash.
std::string TXlsxReader::resolveTarget(std::string_view source, std::string_view target) {
  std::string t;
  for (std::size_t i = 0; i < target.size(); ++i) {
    const char c = target[i];
    if (c == '\\') {
      t += '/';
    } else if (c == '%' && i + 2 < target.size() && hexValue(target[i + 1]) >= 0 && hexValue(target[i + 2]) >= 0) {
      t += static_cast<char>(hexValue(target[i + 1]) * 16 + hexValue(target[i + 2]));
      i += 2;
    } else {
      t += c;
    }
  }
  const std::string joined = !t.empty() && t[0] == '/' ? t : dirOf(source) + t;
  std::vector<std::string_view> parts;
  std::string_view rest = joined;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view seg = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(seg);
  }
  std::string out;
  for (const std::string_view p : parts) {
    if (!out.empty()) out += '/';
    out.append(p);
  }
  return out;
}

std::string TXlsxReader::what(std::string_view part) const {
  return "\"" + FPath.string() + "\" (" + std::string(part) + ")";
}

// Package relationships are optional here, and the first officeDocument relationship wins.
TXlsxReader::TXlsxReader(const std::filesystem::path& path, std::uint64_t textBudget)
    : FPath(path), FZip(path), FTextBudget(textBudget) {
  // The workbook part is the package's office document; a package without
  // the relationship still has it in its usual place.
  std::string workbook;
  for (const Relationship& r : relationships("", false))
    if (endsWith(r.type, "/officeDocument")) {
      workbook = resolveTarget("", r.target);
      break;
    }
  if (workbook.empty() || !FZip.has(workbook)) workbook = "xl/workbook.xml";
  if (!FZip.has(workbook)) throw std::runtime_error("\"" + FPath.string() + "\": the package holds no workbook");
  readWorkbook(workbook);
}

// An empty part stands for the package root, whose relationships live in "_rels/.rels". Targets
// are resolved against the part itself, so the root's resolve from "". A missing relationships
// part throws only when it is required.
std::vector<TXlsxReader::Relationship> TXlsxReader::relationships(const std::string& part, bool required) const {
  const std::string rels = part.empty() ? "_rels/.rels" : relsOf(part);
  std::vector<Relationship> list;
  if (!FZip.has(rels)) {
    if (required) throw std::runtime_error(what(rels) + ": the part is missing");
    return list;
  }
  RelationshipsHandler h;
  TExpatStream xml(h, what(rels));
  FZip.stream(rels, [&](std::string_view piece) { xml.feed(piece); }, kMetaLimit);
  xml.finish();
  for (auto& item : h.items)
    list.push_back({std::move(item.id), std::move(item.type), resolveTarget(part, item.target)});
  return list;
}

// A listed sheet without a relationship throws. Chart and other non-worksheet sheets are skipped
// but still counted in FListedSheets. Shared strings and styles are found by relationship type, or
// by their usual names beside the workbook, and either may be absent; readSheet relies on both
// having been read here.
void TXlsxReader::readWorkbook(const std::string& part) {
  WorkbookHandler h;
  {
    TExpatStream xml(h, what(part));
    FZip.stream(part, [&](std::string_view piece) { xml.feed(piece); }, kMetaLimit);
    xml.finish();
  }
  FDate1904 = h.date1904;
  FListedSheets = h.sheets.size();
  const std::vector<Relationship> rels = relationships(part, true);
  auto find = [&](std::string_view id) -> const Relationship* {
    for (const Relationship& r : rels)
      if (r.id == id) return &r;
    return nullptr;
  };
  for (const auto& [name, id] : h.sheets) {
    const Relationship* r = find(id);
    if (!r) throw std::runtime_error(what(part) + ": the sheet \"" + name + "\" has no part");
    if (!endsWith(r->type, "/worksheet")) continue;  // chart, dialog and macro sheets
    FSheets.push_back({name, r->target});
  }
  std::string strings, styles;
  for (const Relationship& r : rels) {
    if (endsWith(r.type, "/sharedStrings")) strings = r.target;
    else if (endsWith(r.type, "/styles")) styles = r.target;
  }
  const std::string dir = dirOf(part);
  if (strings.empty() && FZip.has(dir + "sharedStrings.xml")) strings = dir + "sharedStrings.xml";
  if (styles.empty() && FZip.has(dir + "styles.xml")) styles = dir + "styles.xml";
  if (!strings.empty() && FZip.has(strings)) readSharedStrings(strings);
  if (!styles.empty() && FZip.has(styles)) readStyles(styles);
}

// A large part is inflated on a second core while this one parses what is
// already inflated: reading a worksheet then costs about the slower of the
// two instead of both.
void TXlsxReader::streamAhead(const std::string& part, const std::function<void(std::string_view)>& consume) {
  struct Cancelled {};
  constexpr std::size_t kAhead = 16;  // pieces of 64 kB inflated ahead at most
  std::mutex m;
  std::condition_variable cv;
  std::deque<std::string> ready, spare;
  bool done = false, cancel = false;
  std::exception_ptr failure;
  std::thread inflater([&] {
    try {
      FZip.stream(part, [&](std::string_view piece) {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return ready.size() < kAhead || cancel; });
        // Throwing from inside the callback is what stops FZip.stream early once the consumer has
        // failed.
        if (cancel) throw Cancelled{};
        std::string buf;
        if (!spare.empty()) {
          buf = std::move(spare.front());
          spare.pop_front();
        }
        buf.assign(piece);
        ready.push_back(std::move(buf));
        cv.notify_all();
      });
    } catch (const Cancelled&) {
    } catch (...) {
      // An inflater error is rethrown only after every piece already in ready has been consumed.
      failure = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(m);
    done = true;
    cv.notify_all();
  });
  try {
    for (std::string piece;;) {
      {
        std::unique_lock<std::mutex> lock(m);
        if (!piece.empty()) spare.push_back(std::move(piece));
        cv.wait(lock, [&] { return !ready.empty() || done; });
        // Reaching an empty ready list once done is set means the part is finished.
        if (ready.empty()) break;
        piece = std::move(ready.front());
        ready.pop_front();
        cv.notify_all();
      }
      consume(piece);
    }
  } catch (...) {
    {
      std::lock_guard<std::mutex> lock(m);
      cancel = true;
      cv.notify_all();
    }
    inflater.join();
    throw;
  }
  inflater.join();
  if (failure) std::rethrow_exception(failure);
}

// The choice is made on the first piece only, and FXmlBytes counts every inflated byte parsed.
void TXlsxReader::parseLarge(const std::string& part, TExpatStream::Handler& handler) {
  // The scanner reads what nearly every package holds, UTF-8; a part in
  // another encoding goes to expat.
  std::unique_ptr<TXlsxXmlScanner> scanner;
  std::unique_ptr<TExpatStream> expat;
  streamAhead(part, [&](std::string_view piece) {
    FXmlBytes += piece.size();
    if (!scanner && !expat) {
      if (TXlsxXmlScanner::reads(piece)) scanner = std::make_unique<TXlsxXmlScanner>(handler, what(part));
      else expat = std::make_unique<TExpatStream>(handler, what(part));
    }
    if (scanner) scanner->feed(piece);
    else expat->feed(piece);
  });
  if (scanner) {
    scanner->finish();
  } else {
    // A part with no bytes gives no first piece, so expat is made here to finish the empty
    // document.
    if (!expat) expat = std::make_unique<TExpatStream>(handler, what(part));
    expat->finish();
  }
}

void TXlsxReader::readSharedStrings(const std::string& part) {
  // The handler appends to FStrings and FStringEnds directly; nothing is copied after parsing.
  SharedStringsHandler h(FStrings, FStringEnds, FTextBudget, what(part));
  parseLarge(part, h);
}

void TXlsxReader::readStyles(const std::string& part) {
  StylesHandler h;
  TExpatStream xml(h, what(part));
  FZip.stream(part, [&](std::string_view piece) { xml.feed(piece); }, kMetaLimit);
  xml.finish();
  FDateStyles.assign(h.cellFormats.size(), false);
  FCalendarStyles.assign(h.cellFormats.size(), false);
  // A custom numFmt with the same id overrides the built-in meaning of that id, and when ids
  // repeat, the last one wins. Each flag's index is the cell format index that cells name in their
  // s attribute.
  for (std::size_t i = 0; i < h.cellFormats.size(); ++i) {
    const std::uint32_t id = h.cellFormats[i];
    const std::string* code = nullptr;
    for (const auto& [fid, c] : h.formats)
      if (fid == id) code = &c;
    FDateStyles[i] = code ? isDateFormat(*code) : isBuiltInDateFormat(id);
    FCalendarStyles[i] = code ? showsCalendarDate(*code) : isBuiltInCalendarFormat(id);
  }
}

std::uint64_t TXlsxReader::sharedStringBytes() const {
  // This is the same measure that SharedStringsHandler checks against the budget, without the
  // string being read.
  return FStrings.size() + FStringEnds.size() * sizeof(std::size_t);
}

// With FStringEnds {3, 3, 8}, string 1 is empty and string 2 is bytes 3 to 8. An unreadable or
// out-of-range index throws and names the sheet part.
std::string_view TXlsxReader::sharedString(std::string_view index, std::string_view part) const {
  std::uint32_t i = 0;
  if (!parseUint(index, i) || i >= FStringEnds.size())
    throw std::runtime_error(what(part) + ": a cell names the shared string " + std::string(index) +
                             ", which does not exist");
  const std::size_t begin = i == 0 ? 0 : FStringEnds[i - 1];
  return std::string_view(FStrings).substr(begin, FStringEnds[i] - begin);
}

void TXlsxReader::readSheet(std::size_t index, TXlsxCellSink& sink) {
  // at() throws on an index past the listed worksheets.
  const TXlsxSheet& sheet = FSheets.at(index);
  const std::string w = what(sheet.part);
  if (!FZip.has(sheet.part)) throw std::runtime_error(w + ": the part is missing");
  SheetHandler h(sink, FDateStyles, FCalendarStyles, w, FTextBudget);
  // The lambda binds the sheet's part so that a bad index names the sheet in its message.
  h.sharedString = [this, &sheet](std::string_view i) { return sharedString(i, sheet.part); };
  parseLarge(sheet.part, h);
}

}  // namespace qm
