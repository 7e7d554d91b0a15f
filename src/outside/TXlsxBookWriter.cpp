#include "outside/TXlsxBookWriter.h"

#include <locale.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace qm {

namespace {

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Whether s[i] starts text that a reader would take for an escape.
bool looksEscaped(std::string_view s, std::size_t i) {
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
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, cp = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, cp = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

std::string xmlEscaped(std::string_view s) {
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

std::string replaceOnce(std::string text, std::string_view from, std::string_view to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// libxlsxwriter writes numbers with printf, which follows the locale: where
// the decimal separator is a comma it would put "3,5" into the package, which
// Excel refuses and LibreOffice reads as 3. Its calls run with numbers
// written as the C locale writes them, on this thread only.
class TCNumeric {
 public:
  explicit TCNumeric(locale_t numeric) : FOld(uselocale(numeric)) {}
  ~TCNumeric() { uselocale(FOld); }
  TCNumeric(const TCNumeric&) = delete;
  TCNumeric& operator=(const TCNumeric&) = delete;

 private:
  locale_t FOld;
};

}  // namespace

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
  if (units == 0 || units > 31 || name.front() == '\'' || name.back() == '\'') return false;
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

TXlsxBookWriter::TXlsxBookWriter(std::string path, std::string_view sheetName, std::string tmpdir, std::string what)
    : FPath(std::move(path)), FTmpdir(std::move(tmpdir)), FWhat(std::move(what)), FSheetName(sheetName) {
  if (!isValidSheetName(sheetName)) fail("Excel does not take \"" + FSheetName + "\" as a sheet name");
  if (const locale_t base = duplocale(LC_GLOBAL_LOCALE)) {
    FNumeric = newlocale(LC_NUMERIC_MASK, "C", base);
    if (!FNumeric) freelocale(base);
  }
  if (!FNumeric) fail("the C locale is not available");
  const TCNumeric numeric(FNumeric);
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  options.tmpdir = FTmpdir.empty() ? nullptr : FTmpdir.data();
  FBook = workbook_new_opt(FPath.c_str(), &options);
  FSheet = FBook ? workbook_add_worksheet(FBook, FSheetName.c_str()) : nullptr;
  if (!FSheet) {
    // No destructor runs for an object not made: what was taken goes now.
    if (FBook) lxw_workbook_free(FBook);
    freelocale(FNumeric);
    fail("the workbook cannot be started");
  }
}

TXlsxBookWriter::~TXlsxBookWriter() {
  // Frees the book without making the package: the library has written
  // nothing at the path yet, and its temporary files go with it.
  if (FBook) lxw_workbook_free(FBook);
  if (FNumeric) freelocale(FNumeric);
}

bool TXlsxBookWriter::writeString(std::uint32_t row, std::uint32_t col, std::string_view text) {
  std::string& out = FBuf;
  out.clear();
  std::size_t chars = 0, run = 0;  // bytes from `run` on are copied as they are, in one piece
  bool whole = true;
  char escape[8];
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::string_view unit;  // what stands for the character when it cannot be copied as it is
    std::size_t unitChars = 1, len = 1;
    if (c >= 0x20 && c < 0x80 && !(c == '_' && looksEscaped(text, i))) {
      // the common case: copied as it is
    } else if (c < 0x80) {
      if (c == '\t' || c == '\n') {
        // copied as it is
      } else {
        // A control character cannot stand in XML, and text that looks like
        // an escape would be read as one: both are written as escapes.
        std::snprintf(escape, sizeof escape, "_x%04X_", c);
        unit = std::string_view(escape, 7);
        unitChars = 7;
      }
    } else {
      char32_t cp = 0;
      len = utf8At(text, i, cp);
      if (len == 0) {
        unit = "\xEF\xBF\xBD";  // bytes that are no UTF-8 cannot stand in the package
        len = 1;
      } else if (cp == 0xFFFE || cp == 0xFFFF) {
        std::snprintf(escape, sizeof escape, "_x%04X_", static_cast<unsigned>(cp));
        unit = std::string_view(escape, 7);
        unitChars = 7;
      } else {
        unitChars = cp >= 0x10000 ? 2 : 1;  // Excel counts UTF-16 units
      }
    }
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
  if (out.empty()) return whole;
  const TCNumeric numeric(FNumeric);  // the row before may be written out now
  const lxw_error e = worksheet_write_string(FSheet, row, static_cast<lxw_col_t>(col), out.c_str(), nullptr);
  if (e != LXW_NO_ERROR) fail(lxw_strerror(e));
  return whole;
}

void TXlsxBookWriter::writeNumber(std::uint32_t row, std::uint32_t col, double value) {
  const TCNumeric numeric(FNumeric);
  const lxw_error e = worksheet_write_number(FSheet, row, static_cast<lxw_col_t>(col), value, nullptr);
  if (e != LXW_NO_ERROR) fail(lxw_strerror(e));
}

void TXlsxBookWriter::close(std::string_view sheetName) {
  lxw_workbook* book = FBook;
  FBook = nullptr;
  lxw_error e;
  {
    const TCNumeric numeric(FNumeric);
    e = workbook_close(book);  // frees the book, whatever happens
  }
  if (e != LXW_NO_ERROR) fail(lxw_strerror(e));
  if (!sheetName.empty() && sheetName != FSheetName) renameSheet(FSheetName, sheetName);
}

// The sheet's name stands in the workbook part and in the document
// properties; the package is changed in place, its other parts copied as
// they are.
void TXlsxBookWriter::renameSheet(std::string_view from, std::string_view to) const {
  if (!isValidSheetName(to)) fail("Excel does not take \"" + std::string(to) + "\" as a sheet name");
  int err = 0;
  zip_t* z = zip_open(FPath.c_str(), 0, &err);
  if (!z) fail("the workbook cannot be opened again to name its sheet");
  std::unique_ptr<zip_t, void (*)(zip_t*)> guard(z, zip_discard);
  auto readPart = [&](const char* name, std::string& bytes) -> zip_int64_t {
    const zip_int64_t index = zip_name_locate(z, name, 0);
    if (index < 0) return index;
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> f(zip_fopen_index(z, static_cast<zip_uint64_t>(index), 0),
                                                        zip_fclose);
    if (!f) return -1;
    char buf[1 << 14];
    for (zip_int64_t got; (got = zip_fread(f.get(), buf, sizeof buf)) > 0;)
      bytes.append(buf, static_cast<std::size_t>(got));
    return index;
  };
  // The bytes must outlive the sources, which libzip reads at close.
  std::string book, app;
  const zip_int64_t bookIndex = readPart("xl/workbook.xml", book);
  const zip_int64_t appIndex = readPart("docProps/app.xml", app);
  if (bookIndex < 0) fail("the workbook has no workbook part");
  book = replaceOnce(std::move(book), "name=\"" + xmlEscaped(from) + "\"", "name=\"" + xmlEscaped(to) + "\"");
  app = replaceOnce(std::move(app), "<vt:lpstr>" + xmlEscaped(from) + "</vt:lpstr>",
                    "<vt:lpstr>" + xmlEscaped(to) + "</vt:lpstr>");
  auto replace = [&](zip_int64_t index, const std::string& bytes) {
    zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
    if (!src || zip_file_replace(z, static_cast<zip_uint64_t>(index), src, 0) < 0) {
      if (src) zip_source_free(src);
      fail(zip_strerror(z));
    }
  };
  replace(bookIndex, book);
  if (appIndex >= 0) replace(appIndex, app);
  if (zip_close(z) != 0) fail(zip_strerror(z));
  guard.release();
}

}  // namespace qm
