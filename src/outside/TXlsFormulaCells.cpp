/*
 * Reads the cached results of formula cells, and the values of BOOLERR cells, out of an Excel 97
 * or Excel 5/95 workbook so they can be looked up by sheet, row and column. The constructor loads
 * the whole file, CompoundFile finds the workbook stream inside it, and scan walks that stream's
 * records once. While it walks, scan tracks which section it is in: globals records give sheet
 * names, formats, XFs, the code page and the date mode, and worksheet records give cell values.
 * RecordText decodes the texts those records hold, following them into CONTINUE records. find and
 * size then answer from the per-sheet maps scan filled.
 */
#include "outside/TXlsFormulaCells.h"

#include <iconv.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string_view>
#include <vector>

#include "core/TextUtils.h"
#include "outside/TXlsxReader.h"

namespace qm {

namespace {

// A chain ends at any FAT value that is not below the FAT's size, these markers included, since
// the FAT never holds more entries than the file has sectors.
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;

// Little-endian reads that give 0 instead of reading past the end, so a short record or sector
// yields zeros rather than out-of-range bytes.
std::uint16_t u16(std::string_view s, std::size_t at) {
  if (at + 2 > s.size()) return 0;
  return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8);
}

std::uint32_t u32(std::string_view s, std::size_t at) {
  if (at + 4 > s.size()) return 0;
  return static_cast<std::uint32_t>(u16(s, at)) | static_cast<std::uint32_t>(u16(s, at + 2)) << 16;
}

// A compound file's streams. Every count the file declares is checked
// against what the file holds, and every chain is cut at the number of
// sectors there are, so a crafted file can neither loop nor make it allocate
// beyond its own size.
class CompoundFile {
 public:
  // Returns with no entries, so that every stream() call gives an empty string, for a file under
  // 512 bytes, a wrong signature, or sector shifts other than 9 or 12 with a mini shift of 6. A
  // shift of 9 gives 512-byte sectors.
  explicit CompoundFile(std::string_view file) : FFile(file) {
    if (file.size() < 512 || file.substr(0, 8) != std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) return;
    const unsigned shift = u16(file, 0x1E), miniShift = u16(file, 0x20);
    if ((shift != 9 && shift != 12) || miniShift != 6) return;
    FSector = std::size_t{1} << shift;
    // The header fills the first sector's worth of bytes, so a 4096-byte file with 512-byte
    // sectors holds 7 sectors, numbered 0 to 6.
    FSectors = file.size() / FSector - 1;
    // The FAT's own sectors: 109 in the header, the rest in a chain of DIFAT sectors.
    std::vector<std::uint32_t> fatSectors;
    for (std::size_t i = 0; i < 109; ++i) fatSectors.push_back(u32(file, 0x4C + 4 * i));
    std::uint32_t difat = u32(file, 0x44);
    for (std::size_t hops = 0; difat < FSectors && hops < FSectors; ++hops) {
      const std::string_view s = sector(difat);
      // The last four bytes of a DIFAT sector are not FAT sector numbers but the next DIFAT
      // sector's number, which is read just below.
      for (std::size_t i = 0; i + 4 < FSector; i += 4) fatSectors.push_back(u32(s, i));
      difat = u32(s, FSector - 4);
    }
    for (std::uint32_t fs : fatSectors) {
      if (fs >= FSectors) continue;
      const std::string_view s = sector(fs);
      // Only FSectors entries are kept, one per sector, and this bound is what lets chain() treat
      // any larger value as the end of a chain.
      for (std::size_t i = 0; i < FSector && FFat.size() < FSectors; i += 4) FFat.push_back(u32(s, i));
      if (FFat.size() >= FSectors) break;
    }
    // The directory has no declared size, so npos reads its chain to the end; hops still caps the
    // loop at the sector count.
    const std::string dir = chain(u32(file, 0x30), std::string::npos);
    FMiniFat = chain(u32(file, 0x3C), std::string::npos);
    // Streams smaller than this size live in the mini stream and are read 64 bytes at a time
    // through the mini FAT.
    FCutoff = u32(file, 0x38);
    for (std::size_t at = 0; at + 128 <= dir.size(); at += 128) {
      const std::string_view e(dir.data() + at, 128);
      Entry entry;
      // The name field holds at most 64 bytes of UTF-16; characters beyond ASCII become '?', which
      // is enough to match the ASCII names that stream() looks for.
      const std::size_t nameBytes = std::min<std::size_t>(u16(e, 0x40), 64);
      for (std::size_t i = 0; i + 1 < nameBytes; i += 2) {
        const std::uint16_t ch = u16(e, i);
        if (ch == 0) break;
        entry.name.push_back(ch < 128 ? static_cast<char>(ch) : '?');
      }
      entry.type = static_cast<unsigned char>(e[0x42]);
      entry.start = u32(e, 0x74);
      entry.size = u32(e, 0x78);
      FEntries.push_back(std::move(entry));
    }
    // The first entry, when its type is 5, owns the chain that holds the mini stream, which
    // miniChain slices.
    if (!FEntries.empty() && FEntries[0].type == 5) FMiniStream = chain(FEntries[0].start, FEntries[0].size);
  }

  // The stream of the first of the names that an entry has (any letter case).
  std::string stream(std::initializer_list<std::string_view> names) const {
    for (std::string_view n : names)
      for (const Entry& e : FEntries)
        if (e.type == 2 && e.name.size() == n.size() && strncasecmp(e.name.c_str(), n.data(), n.size()) == 0)
          return e.size < FCutoff ? miniChain(e.start, e.size) : chain(e.start, e.size);
    return {};
  }

 private:
  struct Entry {
    std::string name;
    unsigned type = 0;
    std::uint32_t start = kEndOfChain;
    std::uint64_t size = 0;
  };

  // Sector n starts one sector size in, after the header, so with 512-byte sectors, sector 0
  // begins at byte 512.
  std::string_view sector(std::uint32_t n) const { return FFile.substr((std::size_t{n} + 1) * FSector, FSector); }

  std::string chain(std::uint32_t start, std::size_t size) const {
    std::string out;
    for (std::size_t hops = 0; start < FFat.size() && hops < FSectors && out.size() < size; ++hops) {
      out.append(sector(start));
      start = FFat[start];
    }
    // The last sector is padded to full size, so the text is cut back to the size the entry
    // declares; npos keeps everything.
    if (size != std::string::npos && out.size() > size) out.resize(size);
    return out;
  }

  std::string miniChain(std::uint32_t start, std::size_t size) const {
    std::string out;
    const std::size_t entries = FMiniFat.size() / 4;
    // Each 4-byte mini FAT entry points to the next 64-byte block, and hops is capped at the entry
    // count so a looping chain stops.
    for (std::size_t hops = 0; start < entries && hops < entries && out.size() < size; ++hops) {
      const std::size_t at = std::size_t{start} * 64;
      if (at >= FMiniStream.size()) break;
      out.append(std::string_view(FMiniStream).substr(at, 64));
      start = u32(FMiniFat, std::size_t{start} * 4);
    }
    if (out.size() > size) out.resize(size);
    return out;
  }

  std::string_view FFile;
  std::size_t FSector = 512, FSectors = 0;
  std::uint32_t FCutoff = 4096;
  std::vector<std::uint32_t> FFat;
  std::string FMiniFat, FMiniStream;
  std::vector<Entry> FEntries;
};

// BIFF8 text: characters of one byte (Latin-1) or two (UTF-16LE) as the
// flags say, with a rich-text run count and an extension size to step over.
// A text cut by the record's end goes on in CONTINUE records, each starting
// with its own flags byte.
struct RecordText {
  std::vector<std::string_view> pieces;  // the record's data, then each CONTINUE's
  // Excel 5/95: characters of one byte in the workbook's code page, no flags.
  const std::string* codepage = nullptr;

  // `at` is where the text starts in the first piece, and `count` is its length in characters, as
  // the record states it. In BIFF8, a flags byte 0 with count 6 reads 6 bytes, while a flags byte
  // 1 with count 6 reads 12.
  std::string read(std::size_t at, std::size_t count) const {
    // Excel 5/95 texts take `count` bytes straight from the first piece and are converted whole;
    // they are not followed into CONTINUE records.
    if (codepage) return narrow(pieces.empty() ? std::string_view() : pieces[0].substr(std::min(at, pieces[0].size()), count));
    std::string out;
    std::size_t piece = 0;
    std::string_view s = pieces.empty() ? std::string_view() : pieces[0];
    if (at >= s.size()) return out;
    const unsigned char flags = static_cast<unsigned char>(s[at++]);
    if (flags & 0x08) at += 2;  // rich-text run count
    if (flags & 0x04) at += 4;  // extension size
    bool wide = flags & 0x01;
    char16_t high = 0;
    for (std::size_t n = 0; n < count;) {
      if (at >= s.size()) {
        if (++piece >= pieces.size()) break;
        s = pieces[piece];
        if (s.empty()) break;
        // Each CONTINUE piece restates only whether its characters are wide; its flags byte is
        // skipped before reading on.
        wide = static_cast<unsigned char>(s[0]) & 0x01;
        at = 1;
        continue;
      }
      char32_t ch;
      if (wide) {
        if (at + 2 > s.size()) break;
        const char16_t unit = u16(s, at);
        at += 2;
        // n counts UTF-16 units, not code points, so a surrogate pair uses two of `count`.
        ++n;
        if (unit >= 0xD800 && unit < 0xDC00) {
          high = unit;
          continue;
        }
        // A high surrogate held from the unit before is joined with this low one into one code
        // point above 0xFFFF; a high surrogate that is not followed by a low one is dropped.
        if (unit >= 0xDC00 && unit < 0xE000 && high) {
          ch = 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (unit - 0xDC00);
        } else {
          ch = unit;
        }
        high = 0;
      } else {
        ch = static_cast<unsigned char>(s[at++]);
        ++n;
      }
      text::appendUtf8(out, ch);
    }
    return out;
  }

  std::string narrow(std::string_view bytes) const {
    std::string out;
    if (!codepage->empty()) {
      iconv_t cd = iconv_open("UTF-8", codepage->c_str());
      if (cd != reinterpret_cast<iconv_t>(-1)) {
        // The output buffer gets four bytes for each input byte. If iconv cannot convert the whole
        // text, or cannot open the code page, each byte is mapped as Windows-1252 instead.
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
    for (char ch : bytes) text::appendUtf8(out, text::fromWindows1252(static_cast<unsigned char>(ch)));
    return out;
  }
};

// Cached error codes become the text Excel shows; any code that is not listed also gives "#N/A".
const char* errorText(unsigned code) {
  switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    default: return "#N/A";
  }
}

constexpr std::uint16_t kBof = 0x0809, kEof = 0x000A, kBoundSheet = 0x0085, kFormat = 0x041E, kXf = 0x00E0,
                        kDateMode = 0x0022, kFormula = 0x0006, kString = 0x0207, kBoolErr = 0x0205,
                        kContinue = 0x003C, kCodepage = 0x0042;

// The row sits above the low 8 bits, which hold the column, so row 3, column 2 gives 3 << 8 | 2 =
// 770; find() builds its keys the same way.
std::uint32_t key(std::uint32_t row, std::uint32_t col) { return row << 8 | (col & 0xFF); }

}  // namespace

TXlsFormulaCells::TXlsFormulaCells(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that is missing or unreadable gives an empty string, which CompoundFile refuses, so
  // scan finds no BOF and FSheets stays empty.
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file holding both is read as Excel 97 reads it: its "Workbook".
  const std::string stream = CompoundFile(file).stream({"Workbook", "Book"});
  scan(stream);
}

void TXlsFormulaCells::scan(const std::string& stream) {
  const std::string_view s(stream);
  // Excel 97 and later (BIFF8), or Excel 5/95 (BIFF5/7), by the version in
  // the first BOF; older books keep to libfreexl alone.
  if (u16(s, 0) != kBof || (u16(s, 4) != 0x0600 && u16(s, 4) != 0x0500)) return;
  const bool biff8 = u16(s, 4) == 0x0600;
  std::string codepage;  // iconv's name; empty: Windows-1252

  std::map<std::uint32_t, std::string> sheetAt;  // BOF offset → sheet name
  std::map<std::uint32_t, std::string> formats;  // format id → code
  std::vector<std::uint16_t> xfFormats;          // XF index → format id
  std::vector<bool> xfDate;
  Cells* sheet = nullptr;
  std::uint32_t pendingString = 0;
  bool awaitingString = false;
  bool inGlobals = true;

  auto isDate = [&](std::uint16_t xf) { return xf < xfDate.size() && xfDate[xf]; };

  for (std::size_t at = 0; at + 4 <= s.size();) {
    const std::uint16_t type = u16(s, at), len = u16(s, at + 2);
    const std::size_t start = at;
    // A record whose declared length runs past the stream ends the scan, and whatever was stored
    // before it is kept.
    if (at + 4 + len > s.size()) break;
    const std::string_view data = s.substr(at + 4, len);
    at += 4 + len;
    // The records that follow a record, for texts that go on in them.
    auto continued = [&](std::string_view first) {
      RecordText t;
      // Excel 5/95 texts decode through the code page named by the CODEPAGE record seen before
      // them, empty meaning Windows-1252.
      t.codepage = biff8 ? nullptr : &codepage;
      t.pieces.push_back(first);
      for (std::size_t next = at; next + 4 <= s.size() && u16(s, next) == kContinue;) {
        const std::uint16_t l = u16(s, next + 2);
        if (next + 4 + l > s.size()) break;
        t.pieces.push_back(s.substr(next + 4, l));
        next += 4 + l;
      }
      return t;
    };

    switch (type) {
      case kBof: {
        awaitingString = false;
        const std::uint16_t kind = u16(data, 2);
        if (kind == 0x0005) {
          inGlobals = true;
          sheet = nullptr;
        } else {
          // The XF-to-date table is built when the first non-globals BOF is seen, because all
          // FORMAT and XF records stand before it in the globals.
          if (inGlobals) {
            // The globals are over: which formats show dates is known now.
            xfDate.assign(xfFormats.size(), false);
            for (std::size_t i = 0; i < xfFormats.size(); ++i) {
              const auto f = formats.find(xfFormats[i]);
              // A format id found among FORMAT records is judged by its format code; any other id
              // is judged as a built-in format number.
              xfDate[i] = f != formats.end() ? TXlsxReader::isDateFormat(f->second)
                                             : TXlsxReader::isBuiltInDateFormat(xfFormats[i]);
            }
          }
          inGlobals = false;
          const auto name = sheetAt.find(static_cast<std::uint32_t>(start));
          // A sheet's BOF is found by its offset in the stream, as a BOUNDSHEET gave it. Any other
          // kind of section, or an offset that no BOUNDSHEET gave, leaves sheet null, so its cell
          // records are skipped.
          sheet = kind == 0x0010 && name != sheetAt.end() ? &FSheets[name->second] : nullptr;
        }
        break;
      }
      case kEof:
        if (!inGlobals) sheet = nullptr;
        awaitingString = false;
        break;
      case kBoundSheet:
        if (inGlobals && len >= 8)
          sheetAt[u32(data, 0)] = continued(data.substr(7)).read(0, static_cast<unsigned char>(data[6]));
        break;
      case kFormat:
        // In BIFF8 a FORMAT has a 16-bit length at byte 2 and its text at byte 4; the Excel 5/95
        // form has an 8-bit length at byte 2 and its text at byte 3.
        if (inGlobals && biff8 && len >= 5) formats[u16(data, 0)] = continued(data.substr(4)).read(0, u16(data, 2));
        if (inGlobals && !biff8 && len >= 3)
          formats[u16(data, 0)] = continued(data.substr(3)).read(0, static_cast<unsigned char>(data[2]));
        break;
      case kCodepage:
        if (inGlobals && len >= 2) {
          const std::uint16_t cp = u16(data, 0);
          // These three values leave the name empty, so narrow() maps bytes as Windows-1252; any
          // other value becomes "CP" plus the number, so 1251 gives "CP1251".
          codepage = cp == 1252 || cp == 0x8001 || cp == 1200 ? std::string()
                     : cp == 0x8000                           ? std::string("MACINTOSH")
                     : cp == 367                              ? std::string("ASCII")
                                                              : "CP" + std::to_string(cp);
        }
        break;
      case kXf:
        // XF records are numbered by their order, so the n-th XF's format id goes to index n, as a
        // cell's XF index expects.
        if (inGlobals && len >= 4) xfFormats.push_back(u16(data, 2));
        break;
      case kDateMode:
        if (inGlobals && len >= 2) FDate1904 = u16(data, 0) != 0;
        break;
      case kFormula: {
        awaitingString = false;
        // The 20-byte minimum covers the row, column, XF and the 8-byte result that are read
        // below.
        if (!sheet || len < 20) break;
        const std::uint32_t cell = key(u16(data, 0), u16(data, 2));
        const std::uint16_t xf = u16(data, 4);
        const std::string_view result = data.substr(6, 8);
        TXlsFormulaValue v;
        // A result ending in 0xFFFF is not a number: its byte 0 says what kind it is, and byte 2
        // holds a boolean's value or an error's code.
        if (u16(result, 6) == 0xFFFF) {
          switch (static_cast<unsigned char>(result[0])) {
            case 0:  // the text follows in a STRING record
              pendingString = cell;
              awaitingString = true;
              // continue skips the store below and goes on to the next record. The cell is filled
              // by the STRING record that follows, unless a FORMULA, BOF or EOF clears
              // awaitingString first.
              continue;
            case 1: v.text = result[2] ? "TRUE" : "FALSE"; break;
            case 2: v.text = errorText(static_cast<unsigned char>(result[2])); break;
            default: continue;  // an empty text: an empty cell
          }
        } else {
          // Otherwise the 8 bytes are the cached double, and it is marked a Date when the cell's
          // XF uses a date format.
          std::memcpy(&v.number, result.data(), sizeof v.number);
          v.kind = isDate(xf) ? TXlsFormulaValue::Kind::Date : TXlsFormulaValue::Kind::Number;
        }
        (*sheet)[cell] = std::move(v);
        break;
      }
      case kString:
        if (sheet && awaitingString && len >= 3) {
          TXlsFormulaValue v;
          // A STRING record gives the character count at byte 0 and the text from byte 2, and it
          // fills only the cell that the last FORMULA left pending.
          v.text = continued(data.substr(2)).read(0, u16(data, 0));
          (*sheet)[pendingString] = std::move(v);
        }
        awaitingString = false;
        break;
      case kBoolErr:
        if (sheet && len >= 8) {
          TXlsFormulaValue v;
          const unsigned value = static_cast<unsigned char>(data[6]);
          // Byte 7 says whether byte 6 is an error code or a boolean value.
          v.text = data[7] ? errorText(value) : value ? "TRUE" : "FALSE";
          (*sheet)[key(u16(data, 0), u16(data, 2))] = std::move(v);
        }
        break;
      default:
        break;
    }
  }
}

// Gives null both for a sheet that has no stored cells and for a cell that has no entry.
const TXlsFormulaValue* TXlsFormulaCells::find(const std::string& sheet, std::uint32_t row, std::uint32_t col) const {
  const auto s = FSheets.find(sheet);
  if (s == FSheets.end()) return nullptr;
  const auto c = s->second.find(key(row, col));
  return c == s->second.end() ? nullptr : &c->second;
}

// Counts the stored cells across all sheets.
std::size_t TXlsFormulaCells::size() const {
  std::size_t n = 0;
  for (const auto& [name, cells] : FSheets) n += cells.size();
  return n;
}

}  // namespace qm
