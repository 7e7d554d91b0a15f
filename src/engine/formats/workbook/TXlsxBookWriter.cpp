/*
 * Writes a one-sheet spreadsheet package. The constructor checks the sheet name, adds the fixed
 * parts (content types, relationships, properties and a minimal style sheet) to a zip writer, and
 * opens the worksheet part, into which cells are then streamed. Each cell call goes through
 * cellStart, which keeps rows and columns moving forward and opens row elements, and then appends
 * escaped text or a number to FOut. FOut is handed to the zip once it reaches kHandOver bytes.
 * close ends the sheet data, finishes the worksheet part and only then adds the workbook part that
 * names the sheet, so the name can still change until then; afterwards FZip is empty and every
 * cell call fails.
 */
#include "engine/formats/workbook/TXlsxBookWriter.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "outside/TZipWriter.h"

namespace qm {

namespace {

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Whether s[i] starts text that a reader would take for an escape.
bool looksEscaped(std::string_view s, std::size_t i) {
  // Seven bytes are needed: '_', 'x' or 'X', four hex digits and '_'. For example, "_x0041_" at i
  // matches, while "_x41_" or a match running past the end does not.
  return i + 7 <= s.size() && s[i] == '_' && (s[i + 1] == 'x' || s[i + 1] == 'X') && isHex(s[i + 2]) &&
         isHex(s[i + 3]) && isHex(s[i + 4]) && isHex(s[i + 5]) && s[i + 6] == '_';
}

// Length of the well-formed UTF-8 sequence at s[i] and its code point; 0
// when the bytes there are no such sequence.
std::size_t utf8At(std::string_view s, std::size_t i, char32_t& cp) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  std::size_t n = 0;
  char32_t min = 0;
  // Lead bytes 0xC0, 0xC1 and those above 0xF4 fall to the final else. The first two could only
  // start overlong two-byte forms, and the others would give code points past 0x10FFFF.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, cp = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, cp = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut short by the end of the text counts as invalid, not as a shorter character.
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // This refuses overlong forms (E0 80 80 decodes to 0, which is below min 0x800), values past the
  // Unicode range and UTF-16 surrogate halves, which UTF-8 may not carry.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// Escapes what would end or break a double-quoted attribute. A single quote is left as it is,
// because the attributes written here are always quoted with '"'.
std::string attributeEscaped(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Bijective base 26 with column 0 as "A". Column 27 gives n = 28, which yields 'B', then n = 1,
// which yields 'A', so the result is "AB". Column 25 is "Z" and column 26 is "AA".
std::string columnName(std::size_t col) {
  std::string name;
  for (std::size_t n = col + 1; n > 0; n = (n - 1) / 26) name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
  return name;
}

constexpr std::size_t kHandOver = 1 << 16;  // sheet text handed to the package in pieces of this size

const char* const kXmlDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const char* const kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* const kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

std::string contentTypes() {
  return std::string(kXmlDecl) +
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/xl/workbook.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
         "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
         "<Override PartName=\"/xl/styles.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
         "<Override PartName=\"/docProps/app.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
         "</Types>";
}

std::string packageRels() {
  return std::string(kXmlDecl) +
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
         "Target=\"xl/workbook.xml\"/>"
         "<Relationship Id=\"rId2\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties\" "
         "Target=\"docProps/app.xml\"/>"
         "</Relationships>";
}

std::string appProperties() {
  return std::string(kXmlDecl) +
         "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
         "<Application>Quillmar</Application></Properties>";
}

// rId1 here must match the r:id="rId1" that workbook() gives its one sheet.
std::string workbookRels() {
  return std::string(kXmlDecl) +
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
         "Target=\"worksheets/sheet1.xml\"/>"
         "<Relationship Id=\"rId2\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
         "Target=\"styles.xml\"/>"
         "</Relationships>";
}

// The least Excel asks of a style sheet: one font, the two fills it
// reserves, one border and the normal style.
std::string styles() {
  return std::string(kXmlDecl) + "<styleSheet xmlns=\"" + kMain + "\">" +
         "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
         "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
         "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
         "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
         "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
         "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
         "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
         "</styleSheet>";
}

// The sheet name is the only variable text in the part, so it is escaped. sheetId and r:id are
// fixed because there is only one sheet.
std::string workbook(std::string_view sheetName) {
  return std::string(kXmlDecl) + "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRelNs + "\">" +
         "<bookViews><workbookView/></bookViews><sheets><sheet name=\"" + attributeEscaped(sheetName) +
         "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
}

// Only these three are tested because writeString escapes every other control character, so a
// carriage return at an end is no longer a blank once written.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

}  // namespace

// units counts one per UTF-8 lead byte (continuation bytes 10xxxxxx are skipped). A lead byte of
// 0xF0 or above starts a four-byte character, which is a surrogate pair in UTF-16 and counts 2. So
// 31 ASCII letters pass, while 16 four-byte characters count 32 and are refused.
bool TXlsxBookWriter::isValidSheetName(std::string_view name) {
  std::size_t units = 0;  // Excel counts UTF-16 code units
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x20) return false;
    switch (c) {
      case '[': case ']': case ':': case '*': case '?': case '/': case '\\': return false;
      default: break;
    }
    if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
  }
  // units being nonzero means the name has at least one byte before front() and back() are read.
  if (units == 0 || units > 31 || name.front() == '\'' || name.back() == '\'') return false;
  // Only a 7-byte name can spell the reserved word in ASCII, so lowering (ASCII letters only) is
  // done just then.
  if (name.size() == 7) {
    std::string lower(name);
    for (char& ch : lower) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    if (lower == "history") return false;
  }
  return true;
}

void TXlsxBookWriter::fail(std::string_view reason) const {
  throw std::runtime_error("\"" + FWhat + "\": " + std::string(reason));
}

// FSheetName is set before the check so that the refusal can quote it.
TXlsxBookWriter::TXlsxBookWriter(std::function<void(std::string_view)> sink, std::string_view sheetName,
                                 std::string what)
    : FWhat(std::move(what)), FSheetName(sheetName) {
  if (!isValidSheetName(sheetName)) fail("Excel does not take \"" + FSheetName + "\" as a sheet name");
  start(std::make_unique<TZipWriter>(std::move(sink), FWhat));
}

TXlsxBookWriter::TXlsxBookWriter(const std::filesystem::path& path, std::string_view sheetName, std::string what)
    : FWhat(std::move(what)), FSheetName(sheetName) {
  if (!isValidSheetName(sheetName)) fail("Excel does not take \"" + FSheetName + "\" as a sheet name");
  start(std::make_unique<TZipWriter>(path, FWhat));
}

// The whole parts go in first; the worksheet is then the open streamed part until close calls
// endPart, and the workbook part is added only after that.
void TXlsxBookWriter::start(std::unique_ptr<TZipWriter> zip) {
  FZip = std::move(zip);
  FZip->add("[Content_Types].xml", contentTypes());
  FZip->add("_rels/.rels", packageRels());
  FZip->add("docProps/app.xml", appProperties());
  FZip->add("xl/_rels/workbook.xml.rels", workbookRels());
  FZip->add("xl/styles.xml", styles());
  // The sheet is deflated as it is made; a fast level keeps the deflater
  // up with the rows, for a package a fifth larger than at zlib's default.
  FZip->beginPart("xl/worksheets/sheet1.xml", TZipWriter::kFast);
  FOut.reserve(kHandOver + 4096);
  FOut = std::string(kXmlDecl) + "<worksheet xmlns=\"" + kMain + "\" xmlns:r=\"" + kRelNs + "\">" +
         "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews>"
         "<sheetFormatPr defaultRowHeight=\"15\"/><sheetData>";
}

TXlsxBookWriter::~TXlsxBookWriter() = default;

// clear() empties the buffer; the next cells are appended from scratch.
void TXlsxBookWriter::flushSheet() {
  FZip->write(FOut);
  FOut.clear();
}

// FRow starts at -1, so the first row opens without closing one. A new row closes the previous one
// and resets FCol to -1 so that column 0 is accepted. FRowText is 1-based: row 0 is written as
// "1". The "<c r=..." tag is left open so that callers can add a type attribute or close it.
void TXlsxBookWriter::cellStart(std::uint32_t row, std::uint32_t col) {
  if (!FZip) fail("the workbook is already closed");
  if (row >= kMaxRows || col >= kMaxCols) fail("a cell lies beyond the last row or column of a sheet");
  if (static_cast<std::int64_t>(row) != FRow) {
    if (static_cast<std::int64_t>(row) < FRow) fail("rows are written in order");
    if (FRow >= 0) FOut += "</row>";
    FRow = row;
    FCol = -1;
    FRowText = std::to_string(static_cast<std::uint64_t>(row) + 1);
    FOut += "<row r=\"";
    FOut += FRowText;
    FOut += "\">";
  }
  if (static_cast<std::int64_t>(col) <= FCol) fail("the cells of a row are written in order");
  FCol = col;
  while (FColumns.size() <= col) FColumns.push_back(columnName(FColumns.size()));
  FOut += "<c r=\"";
  FOut += FColumns[col];
  FOut += FRowText;
  FOut += '"';
}

// Empty text writes no cell at all and returns true, so its position is neither checked nor taken.
// Bytes from run onward are copied in one append only when a character needs replacing or the loop
// ends. For "a<b", the '<' appends "a" and then "&lt;" and sets run to 2, and the end appends "b".
// chars counts UTF-16 units, with each escape counted by its seven written characters.
bool TXlsxBookWriter::writeString(std::uint32_t row, std::uint32_t col, std::string_view text) {
  if (text.empty()) return true;
  cellStart(row, col);
  FOut += " t=\"inlineStr\"><is><t";
  // The position after "<t" is kept so that xml:space can be inserted once the text is known.
  const std::size_t tagEnd = FOut.size();
  FOut += '>';
  std::string& out = FOut;
  std::size_t chars = 0, run = 0;  // bytes from `run` on are copied as they are, in one piece
  bool whole = true;
  char escape[8];
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::string_view unit;  // what stands for the character when it cannot be copied as it is
    std::size_t unitChars = 1, len = 1;
    if (c >= 0x20 && c < 0x80) {
      switch (c) {
        case '&': unit = "&amp;"; break;
        case '<': unit = "&lt;"; break;
        case '>': unit = "&gt;"; break;
        // "_x0041_" in the text is written as "_x005F_x0041_". A reader decodes "_x005F_" to '_'
        // and leaves the rest, which gives back "_x0041_".
        case '_':
          // Text that looks like an escape would be read as one.
          if (looksEscaped(text, i)) {
            unit = "_x005F_";
            unitChars = 7;
          }
          break;
        default: break;
      }
    } else if (c < 0x80) {
      // Tab and newline are kept as they are. Any other byte below 0x20, carriage return included,
      // becomes an escape; 0x01, for example, becomes "_x0001_".
      if (c != '\t' && c != '\n') {
        // A control character cannot stand in XML: it is written as an escape.
        std::snprintf(escape, sizeof escape, "_x%04X_", c);
        unit = std::string_view(escape, 7);
        unitChars = 7;
      }
    } else {
      char32_t cp = 0;
      len = utf8At(text, i, cp);
      if (len == 0) {
        unit = "\xEF\xBF\xBD";  // bytes that are no UTF-8 cannot stand in the package
        // An invalid byte is replaced on its own, and decoding resumes at the next byte.
        len = 1;
      } else if (cp == 0xFFFE || cp == 0xFFFF) {
        std::snprintf(escape, sizeof escape, "_x%04X_", static_cast<unsigned>(cp));
        unit = std::string_view(escape, 7);
        unitChars = 7;
      } else {
        unitChars = cp >= 0x10000 ? 2 : 1;  // Excel counts UTF-16 units
      }
    }
    // The text is cut at the first character that would pass the limit. What came before it is
    // still written, and false is returned.
    if (chars + unitChars > kMaxChars) {
      whole = false;
      break;
    }
    if (!unit.empty()) {
      out.append(text.data() + run, i - run);
      out.append(unit);
      run = i + len;
    }
    chars += unitChars;
    i += len;
  }
  out.append(text.data() + run, i - run);
  // Blanks at either end are kept only where the text says so.
  if (i > 0 && (isBlank(text.front()) || isBlank(text[i - 1]))) out.insert(tagEnd, " xml:space=\"preserve\"");
  out += "</t></is></c>";
  // The check after each cell keeps the buffer near kHandOver plus one cell.
  if (out.size() >= kHandOver) flushSheet();
  return whole;
}

// A non-finite value is refused before cellStart, so no cell is opened and no position is taken.
void TXlsxBookWriter::writeNumber(std::uint32_t row, std::uint32_t col, double value) {
  if (!std::isfinite(value)) fail("a cell cannot hold a number that is not finite");
  cellStart(row, col);
  char digits[32];
  // The shortest text that reads back to the number, with a point whatever the locale.
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  // With no t attribute, the cell has the default type, number.
  FOut += "><v>";
  FOut.append(digits, static_cast<std::size_t>(end - digits));
  FOut += "</v></c>";
  if (FOut.size() >= kHandOver) flushSheet();
}

// The name is checked before anything is written, so refusing it leaves the book open for another
// close. Closing FZip and resetting it makes every later cell or close call fail as already
// closed.
void TXlsxBookWriter::close(std::string_view sheetName) {
  if (!FZip) fail("the workbook is already closed");
  const std::string name = sheetName.empty() ? FSheetName : std::string(sheetName);
  if (!isValidSheetName(name)) fail("Excel does not take \"" + name + "\" as a sheet name");
  if (FRow >= 0) FOut += "</row>";
  FOut += "</sheetData></worksheet>";
  flushSheet();
  FZip->endPart();
  FZip->add("xl/workbook.xml", workbook(name));
  FZip->close();
  FZip.reset();
}

}  // namespace qm
