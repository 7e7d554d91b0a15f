/*
 * Collects the cached results of formula cells, plus boolean and error cells, from an Excel 5/95
 * or 97 workbook stream. A single pass over the BIFF records first gathers sheet names, number
 * formats, XF-to-format ids, the code page and the 1904 date flag from the globals. At the first
 * sheet BOF it works out which XFs show dates. Inside each named sheet it then stores values under
 * key(row, col) in FSheets. A text result comes in the STRING record after its FORMULA and is
 * paired through pendingString.
 */
#include "engine/formats/oldworkbook/TXlsFormulaCells.h"

#include <iconv.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "core/TFileText.h"
#include "core/TextUtils.h"
#include "engine/formats/oldworkbook/LittleEndian.h"
#include "engine/formats/oldworkbook/TCompoundFile.h"
#include "engine/formats/workbook/TXlsxReader.h"

namespace qm {

namespace {

// BIFF8 text: characters of one byte (Latin-1) or two (UTF-16LE) as the
// flags say, with a rich-text run count and an extension size to step over.
// A text cut by the record's end goes on in CONTINUE records, each starting
// with its own flags byte.
struct RecordText {
  std::vector<std::string_view> pieces;  // the record's data, then each CONTINUE's
  // Excel 5/95: characters of one byte in the workbook's code page, no flags.
  const std::string* codepage = nullptr;

  // The text of `count` characters at the start of the first piece.
  std::string read(std::size_t count) const {
    // `count` counts characters, not bytes.
    const std::string_view first = pieces.empty() ? std::string_view() : pieces[0];
    // Excel 5/95 text has no flags byte and is taken from the first piece only.
    if (codepage) return narrow(first.substr(0, count));
    std::string out;
    std::size_t piece = 0;
    std::string_view s = first;
    std::size_t at = 0;
    if (s.empty()) return out;
    const unsigned char flags = static_cast<unsigned char>(s[at++]);
    if (flags & 0x08) at += 2;  // rich-text run count
    if (flags & 0x04) at += 4;  // extension size
    bool wide = flags & 0x01;
    char16_t high = 0;
    for (std::size_t n = 0; n < count;) {
      // Each CONTINUE piece starts with its own flags byte, so the width can change in the middle
      // of a text while `n` keeps counting.
      if (at >= s.size()) {
        if (++piece >= pieces.size()) break;
        s = pieces[piece];
        if (s.empty()) break;
        wide = static_cast<unsigned char>(s[0]) & 0x01;
        at = 1;
        continue;
      }
      char32_t ch;
      if (wide) {
        // Half a unit left at the end of a piece ends the text.
        if (at + 2 > s.size()) break;
        const char16_t unit = le16(s, at);
        at += 2;
        // Units are counted, so a surrogate pair uses two of `count`.
        ++n;
        // A high surrogate is held for the next unit. If a non-low unit follows, the high one is
        // dropped, and a lone low unit is written as it stands.
        if (unit >= 0xD800 && unit < 0xDC00) {
          high = unit;
          continue;
        }
        if (unit >= 0xDC00 && unit < 0xE000 && high) {
          // For example, 0xD83D then 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
          ch = 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (unit - 0xDC00);
        } else {
          ch = unit;
        }
        high = 0;
      } else {
        // A one-byte character is taken as a code point, which is Latin-1.
        ch = static_cast<unsigned char>(s[at++]);
        ++n;
      }
      text::appendUtf8(out, ch);
    }
    return out;
  }

  // An empty code page, a converter iconv cannot open, or a conversion that stops partway all fall
  // back to Windows-1252 for the whole text.
  std::string narrow(std::string_view bytes) const {
    std::string out;
    if (!codepage->empty()) {
      iconv_t cd = iconv_open("UTF-8", codepage->c_str());
      if (cd != reinterpret_cast<iconv_t>(-1)) {
        // This leaves room for four output bytes per input byte.
        out.resize(bytes.size() * 4);
        char* in = const_cast<char*>(bytes.data());
        char* to = out.data();
        std::size_t inLeft = bytes.size(), outLeft = out.size();
        const bool whole = iconv(cd, &in, &inLeft, &to, &outLeft) != static_cast<std::size_t>(-1);
        iconv_close(cd);
        if (whole) {
          out.resize(out.size() - outLeft);
          return out;
        }
        out.clear();
      }
    }
    return TFileText::ToUtf8(std::string(bytes), TTextEncoding::Windows1252);
  }
};

const char* errorText(unsigned code) {
  switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    // Any unknown code is also shown as "#N/A".
    default: return "#N/A";
  }
}

constexpr std::uint16_t kBof = 0x0809, kEof = 0x000A, kBoundSheet = 0x0085, kFormat = 0x041E, kXf = 0x00E0,
                        kDateMode = 0x0022, kFormula = 0x0006, kString = 0x0207, kBoolErr = 0x0205,
                        kContinue = 0x003C, kCodepage = 0x0042;

// The row goes into the high bits and only the column's low eight bits are kept; for example, row
// 3, column 5 gives 0x305.
std::uint32_t key(std::uint32_t row, std::uint32_t col) { return row << 8 | (col & 0xFF); }

}  // namespace

// The stream is returned as its own string, so the file bytes the compound file viewed are no
// longer needed afterwards. A file that is no compound file gives an empty stream, which scan
// rejects at its first check.
TXlsFormulaCells::TXlsFormulaCells(const std::filesystem::path& path) {
  const std::string file = TFileText::ReadAllBytes(path);
  // A file holding both is read as Excel 97 reads it: its "Workbook".
  const std::string stream = TCompoundFile(file).stream({"Workbook", "Book"});
  scan(stream);
}

void TXlsFormulaCells::scan(const std::string& stream) {
  const std::string_view s(stream);
  // Excel 97 and later (BIFF8), or Excel 5/95 (BIFF5/7), by the version in
  // the first BOF; older books keep to libfreexl alone.
  if (le16(s, 0) != kBof || (le16(s, 4) != 0x0600 && le16(s, 4) != 0x0500)) return;
  const bool biff8 = le16(s, 4) == 0x0600;
  std::string codepage;  // iconv's name; empty: Windows-1252

  // BOUNDSHEET gives the offset of each sheet's BOF in the stream, which is matched against
  // `start` when that BOF is reached.
  std::map<std::uint32_t, std::string> sheetAt;  // BOF offset → sheet name
  std::map<std::uint32_t, std::string> formats;  // format id → code
  std::vector<std::uint16_t> xfFormats;          // XF index → format id
  std::vector<bool> xfDate, xfCalendar;
  Cells* sheet = nullptr;
  // Set by a FORMULA with a text result and cleared by the next FORMULA, STRING, BOF or EOF, so a
  // STRING is stored only when it directly answers a formula.
  std::uint32_t pendingString = 0;
  bool awaitingString = false;
  bool inGlobals = true;

  auto isDate = [&](std::uint16_t xf) { return xf < xfDate.size() && xfDate[xf]; };

  // Each record is a 16-bit type and a 16-bit length followed by its data. A record that claims
  // more bytes than remain ends the scan.
  for (std::size_t at = 0; at + 4 <= s.size();) {
    const std::uint16_t type = le16(s, at), len = le16(s, at + 2);
    const std::size_t start = at;
    if (at + 4 + len > s.size()) break;
    const std::string_view data = s.substr(at + 4, len);
    at += 4 + len;
    // The records that follow a record, for texts that go on in them.
    auto continued = [&](std::string_view first) {
      RecordText t;
      t.codepage = biff8 ? nullptr : &codepage;
      t.pieces.push_back(first);
      for (std::size_t next = at; next + 4 <= s.size() && le16(s, next) == kContinue;) {
        const std::uint16_t l = le16(s, next + 2);
        if (next + 4 + l > s.size()) break;
        t.pieces.push_back(s.substr(next + 4, l));
        next += 4 + l;
      }
      return t;
    };

    switch (type) {
      case kBof: {
        awaitingString = false;
        // Kind 0x0005 starts the globals again and suspends collection.
        const std::uint16_t kind = le16(data, 2);
        if (kind == 0x0005) {
          inGlobals = true;
          sheet = nullptr;
        } else {
          if (inGlobals) {
            // The globals are over: which formats show dates is known now.
            xfDate.assign(xfFormats.size(), false);
            xfCalendar.assign(xfFormats.size(), false);
            for (std::size_t i = 0; i < xfFormats.size(); ++i) {
              const auto f = formats.find(xfFormats[i]);
              // A format code read from a FORMAT record wins; otherwise the XF's id is checked as
              // a built-in format.
              xfDate[i] = f != formats.end() ? TXlsxReader::isDateFormat(f->second)
                                             : TXlsxReader::isBuiltInDateFormat(xfFormats[i]);
              xfCalendar[i] = f != formats.end() ? TXlsxReader::showsCalendarDate(f->second)
                                                 : TXlsxReader::isBuiltInCalendarFormat(xfFormats[i]);
            }
          }
          inGlobals = false;
          const auto name = sheetAt.find(static_cast<std::uint32_t>(start));
          // Only a BOF of kind 0x0010 whose offset a BOUNDSHEET named gets a map. Indexing creates
          // it, so such a sheet has an entry in FSheets even without formulas.
          sheet = kind == 0x0010 && name != sheetAt.end() ? &FSheets[name->second] : nullptr;
        }
        break;
      }
      case kEof:
        if (!inGlobals) sheet = nullptr;
        awaitingString = false;
        break;
      case kBoundSheet:
        if (inGlobals && len >= 8) {
          const std::string name = continued(data.substr(7)).read(static_cast<unsigned char>(data[6]));
          if (data[5] == 0) FNames.push_back(name);  // a worksheet, not a chart or macro sheet
          // Every sheet name is mapped by offset, while FNames receives only those with type byte
          // 0.
          sheetAt[le32(data, 0)] = name;
        }
        break;
      case kFormat:
        // In BIFF8 the format id is at offset 0 and a 16-bit character count at 2, with the text
        // from 4; earlier versions have an 8-bit count at 2 and the text from 3.
        if (inGlobals && biff8 && len >= 5) formats[le16(data, 0)] = continued(data.substr(4)).read(le16(data, 2));
        if (inGlobals && !biff8 && len >= 3)
          formats[le16(data, 0)] = continued(data.substr(3)).read(static_cast<unsigned char>(data[2]));
        break;
      case kCodepage:
        if (inGlobals && len >= 2) {
          const std::uint16_t cp = le16(data, 0);
          // These three codes use the Windows-1252 fallback; any other becomes an iconv name such
          // as "CP1251" for 1251.
          codepage = cp == 1252 || cp == 0x8001 || cp == 1200 ? std::string()
                     : cp == 0x8000                           ? std::string("MACINTOSH")
                     : cp == 367                              ? std::string("ASCII")
                                                              : "CP" + std::to_string(cp);
        }
        break;
      case kXf:
        // The order of XF records gives each one its index, and the format id sits at data offset
        // 2.
        if (inGlobals && len >= 4) xfFormats.push_back(le16(data, 2));
        break;
      case kDateMode:
        if (inGlobals && len >= 2) FDate1904 = le16(data, 0) != 0;
        break;
      case kFormula: {
        awaitingString = false;
        // Row is at offset 0, column at 2, XF at 4 and the 8-byte result at 6.
        if (!sheet || len < 20) break;
        const std::uint32_t cell = key(le16(data, 0), le16(data, 2));
        const std::uint16_t xf = le16(data, 4);
        const std::string_view result = data.substr(6, 8);
        TXlsFormulaValue v;
        // When the result's last two bytes are 0xFFFF it is not a number and byte 0 tells which
        // kind it is; otherwise the eight bytes are copied into the double as they stand.
        if (le16(result, 6) == 0xFFFF) {
          switch (static_cast<unsigned char>(result[0])) {
            case 0:  // the text follows in a STRING record
              pendingString = cell;
              awaitingString = true;
              // `continue` goes on with the record loop and skips the store below, so the cell is
              // filled only when its STRING arrives.
              continue;
            case 1: v.text = result[2] ? "TRUE" : "FALSE"; break;
            case 2: v.text = errorText(static_cast<unsigned char>(result[2])); break;
            default: continue;  // an empty text: an empty cell
          }
        } else {
          std::memcpy(&v.number, result.data(), sizeof v.number);
          v.kind = isDate(xf) ? TXlsFormulaValue::Kind::Date : TXlsFormulaValue::Kind::Number;
          // A number in a date XF is marked as showing a date only when that XF's format is a
          // calendar one.
          v.showsDate = v.kind == TXlsFormulaValue::Kind::Date && xf < xfCalendar.size() && xfCalendar[xf];
        }
        (*sheet)[cell] = std::move(v);
        break;
      }
      case kString:
        if (sheet && awaitingString && len >= 3) {
          TXlsFormulaValue v;
          // The 16-bit character count is at offset 0 and the text starts at 2, stored under the
          // cell the preceding FORMULA left pending.
          v.text = continued(data.substr(2)).read(le16(data, 0));
          (*sheet)[pendingString] = std::move(v);
        }
        awaitingString = false;
        break;
      case kBoolErr:
        if (sheet && len >= 8) {
          TXlsFormulaValue v;
          const unsigned value = static_cast<unsigned char>(data[6]);
          // A nonzero byte 7 marks an error code in byte 6; otherwise byte 6 is the boolean.
          v.text = data[7] ? errorText(value) : value ? "TRUE" : "FALSE";
          (*sheet)[key(le16(data, 0), le16(data, 2))] = std::move(v);
        }
        break;
      default:
        break;
    }
  }
}

const TXlsFormulaCells::Cells* TXlsFormulaCells::sheet(const std::string& name) const {
  const auto s = FSheets.find(name);
  // Gives null for a name that had no tracked sheet.
  return s == FSheets.end() ? nullptr : &s->second;
}

const TXlsFormulaValue* TXlsFormulaCells::find(const Cells* cells, std::uint32_t row, std::uint32_t col) {
  // Accepts null, so sheet(name) can be passed in directly whether or not the sheet was found.
  if (!cells) return nullptr;
  const auto c = cells->find(key(row, col));
  return c == cells->end() ? nullptr : &c->second;
}

std::size_t TXlsFormulaCells::size() const {
  std::size_t n = 0;
  // The total number of stored cells across all sheets.
  for (const auto& [name, cells] : FSheets) n += cells.size();
  return n;
}

}  // namespace qm
