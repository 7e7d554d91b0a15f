#include "engine/TCsvNormaliser.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <system_error>
#include <thread>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/TByteScanner.h"
#include "core/TTestSeam.h"
#include "core/TUtf8Check.h"
#include "core/TextUtils.h"
#include "engine/MultiTableText.h"
#include "engine/TOutputNaming.h"
#include "engine/TTextBuilder.h"

namespace qm {

// The UTF-8 check of bytes without byte-order mark rides along with the
// scan; only bytes that fail it are read again as Windows-1252.
TNormalisedText TCsvNormaliser::normaliseLoaded(TLoadedText texto, std::string_view nome) {
  TNormalisedText out;
  if (texto.unverifiedUtf8()) {
    if (auto normalised = normaliseUtf8(texto.view(), ";", nome, &out.layout)) {
      out.text = std::move(*normalised);
      return out;
    }
    texto = texto.toWindows1252();
  }
  out.text = normalise(texto.view(), ";", nome.empty() ? TOutputNaming::GetTimestamp() : std::string(nome), &out.layout);
  return out;
}

char TCsvNormaliser::detectDelimiter(std::string_view aTexto, char fallback) {
  for (char c : aTexto) {
    if (c == '\r' || c == '\n') break;
    if (c == '\t' || c == ',' || c == ';') return c;
  }
  return fallback;
}

namespace {

// Fields of a row as written: delimiters outside quotes, plus one. Inner
// quotes are doubled, so every quote flips inside and outside.
std::size_t countFields(std::string_view row, std::string_view delimiter) {
  std::size_t n = 1;
  bool inside = false;
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (row[i] == '"') inside = !inside;
    else if (!inside && row.compare(i, delimiter.size(), delimiter) == 0) {
      ++n;
      i += delimiter.size() - 1;
    }
  }
  return n;
}

// The first quote, CR or LF at or after p, or end.
inline const char* quoteOrBreak(const char* p, const char* end) {
#ifdef __SSE2__
  const __m128i q = _mm_set1_epi8('"'), cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  for (; end - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(v, q), _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)))));
    if (m) return p + __builtin_ctz(m);
  }
#endif
  for (; p < end; ++p)
    if (*p == '"' || *p == '\r' || *p == '\n') return p;
  return end;
}

// Just past a quoted value at p in normal form (no quote or break inside,
// no blank at either end, not empty), or null for any other field.
inline const char* normalQuotedField(const char* p, const char* end) {
  if (p >= end || *p != '"') return nullptr;
  const char* const value = p + 1;
  const char* const close = quoteOrBreak(value, end);
  if (close == end || *close != '"' || close == value || text::isBlank(*value) || text::isBlank(close[-1]))
    return nullptr;
  return close + 1;
}

// A row at p that is already in normal form: every field empty or a quoted
// value holding no quote, no line break and no blank at either end, fields
// joined by `delim`, the row ended by CR LF or LF. Its length before the
// break, or 0 for any other row (an empty line, a last row without a break
// and a lone CR among them); `fields` and `breakLength` tell the rest.
// For any other row, `prefix` gets the length of its fields in normal form
// before the first that is not, with the delimiter after them, and `fields`
// their number.
std::size_t normalRow(const char* p, const char* end, char delim, std::size_t& fields, std::size_t& breakLength,
                      std::size_t& prefix) {
  const char* const start = p;
  const char* field = p;  // where the field being looked at starts
  fields = 1;
  auto notNormal = [&] {
    prefix = static_cast<std::size_t>(field - start);
    fields -= 1;
    return std::size_t{0};
  };
  for (;;) {
    if (p < end && *p == '"') {
      p = normalQuotedField(p, end);
      if (!p) return notNormal();
    }
    if (p == end) return notNormal();
    if (*p == delim) {
      ++p;
      ++fields;
      field = p;
      continue;
    }
    if (*p == '\n') {
      breakLength = 1;
      return static_cast<std::size_t>(p - start);
    }
    if (*p == '\r' && end - p >= 2 && p[1] == '\n') {
      breakLength = 2;
      return static_cast<std::size_t>(p - start);
    }
    return notNormal();
  }
}

// Whether an odd number of quotes lies in [p, p + n).
bool oddQuotes(const char* p, std::size_t n) {
  std::size_t i = 0;
  unsigned odd = 0;
#ifdef __SSE2__
  // Each byte lane flips on every quote it sees; the lanes' parities add up.
  const __m128i vq = _mm_set1_epi8('"');
  __m128i acc = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16)
    acc = _mm_xor_si128(acc, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), vq));
  odd = static_cast<unsigned>(__builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(acc)))) & 1u;
#endif
  for (; i < n; ++i) odd ^= p[i] == '"';
  return odd != 0;
}

}  // namespace

std::size_t TCsvNormaliser::rowBreakAfter(std::string_view aTexto, std::size_t from, std::size_t rowStart) {
  // The parse's state at any byte is the parity of the quotes before it:
  // every quote flips it, a doubled one twice.
  if (from > aTexto.size() || rowStart > from) return std::string_view::npos;
  bool inside = oddQuotes(aTexto.data() + rowStart, from - rowStart);
  for (std::size_t i = from; i < aTexto.size(); ++i) {
    const char c = aTexto[i];
    if (c == '"') {
      inside = !inside;
    } else if (!inside && (c == '\r' || c == '\n')) {
      return (c == '\r' && i + 1 < aTexto.size() && aTexto[i + 1] == '\n') ? i + 2 : i + 1;
    }
  }
  return std::string_view::npos;
}

std::optional<std::vector<TNormalisedText>> TCsvNormaliser::normaliseInHalves(std::string_view aBytes,
                                                                             std::string_view aDelimiter,
                                                                             std::string_view nome, bool checkUtf8,
                                                                             std::size_t minimum) {
  if (aBytes.size() < minimum || std::thread::hardware_concurrency() < 2) return std::nullopt;
  const char delim = detectDelimiter(aBytes, aDelimiter.empty() ? ';' : aDelimiter.front());
  const std::size_t headerEnd = rowBreakAfter(aBytes, 0);
  const std::size_t cut = rowBreakAfter(aBytes, aBytes.size() / 2);
  if (headerEnd == std::string_view::npos || cut == std::string_view::npos || cut <= headerEnd ||
      cut >= aBytes.size())
    return std::nullopt;

  const std::optional<std::string> header = headerLine(aBytes.substr(0, headerEnd), aDelimiter, nome, delim, checkUtf8);
  if (!header) return std::nullopt;

  std::vector<TNormalisedText> parts(2);
  Widths first, second;
  auto later = std::async(std::launch::async, [&] {
    TUtf8Check check;
    return run(Part{aBytes.substr(cut), aDelimiter, nome, delim, *header}, checkUtf8 ? &check : nullptr,
               parts[1].text, &parts[1].layout, &second);
  });
  TUtf8Check check;
  const bool firstOk =
      run(Part{aBytes.substr(0, cut), aDelimiter, nome, delim}, checkUtf8 ? &check : nullptr, parts[0].text,
          &parts[0].layout, &first);
  const bool secondOk = later.get();
  // Rows of other widths are padded to the widest of the whole text, which
  // neither half knows: such a text is taken whole.
  if (!firstOk || !secondOk || first.rows == 0 || second.rows == 0 || first.narrowest != first.widest ||
      second.narrowest != second.widest || second.widest != first.widest)
    return std::nullopt;
  return parts;
}

std::optional<std::string> TCsvNormaliser::headerLine(std::string_view line, std::string_view aDelimiter,
                                                     std::string_view nome, char delim, bool checkUtf8,
                                                     std::size_t* width) {
  TUtf8Check check;
  std::string alone;
  Widths widths;
  if (!run(Part{line, aDelimiter, nome, delim}, checkUtf8 ? &check : nullptr, alone, nullptr, &widths))
    return std::nullopt;
  if (width) *width = widths.widest;
  // Past "##name" CR LF, before "##/" CR LF.
  const std::size_t b = 2 + tableMarkerName(nome).size() + 2, e = alone.size() - 5;
  if (e <= b) return std::nullopt;
  return alone.substr(b, e - b);
}

std::string TCsvNormaliser::normalise(std::string_view aTexto, std::string_view aDelimiter, std::string_view nome,
                                     TTextLayout* layout) {
  std::string result;
  run(Part{aTexto, aDelimiter, nome}, nullptr, result, layout);
  return result;
}

std::optional<std::string> TCsvNormaliser::normaliseUtf8(std::string_view aBytes, std::string_view aDelimiter,
                                                        std::string_view nome, TTextLayout* layout) {
  TUtf8Check check;
  std::string result;
  if (!run(Part{aBytes, aDelimiter, nome}, &check, result, layout)) return std::nullopt;
  return result;
}

bool TCsvNormaliser::run(const Part& part, TUtf8Check* check, std::string& result, TTextLayout* layout,
                        Widths* widths) {
  const std::string_view aTexto = part.text, aDelimiter = part.delimiter;
  const std::string nome = tableMarkerName(part.nome);
  const char delim = part.delim ? part.delim : detectDelimiter(aTexto, aDelimiter.empty() ? ';' : aDelimiter.front());
  if (layout) *layout = TTextLayout{};

  // Room for an eighth more than the text; most texts come out about as long.
  const std::size_t fixed = nome.size() + part.header.size() + 64;
  TTextBuilder out(std::move(result), aTexto.size() + aTexto.size() / 8 + fixed, aTexto.size() + fixed);
  out.append("##");
  out.append(nome);
  out.append("\r\n");

  const std::size_t headerBegin = out.size();
  if (!part.header.empty()) out.append(part.header);
  std::size_t headerEnd = out.size();
  std::size_t rowCount = 0;
  std::size_t width = 0;
  std::size_t narrowest = static_cast<std::size_t>(-1);

  const char* p = aTexto.data();
  const char* const end = p + aTexto.size();

  std::size_t rowFields = 0;
  std::size_t fieldStart = out.size();  // where the field's opening quote goes
  bool fieldRaw = false;                // the field received any byte (before trimming)
  out.push('"');                        // placeholder for the opening quote
  bool inQuotes = false;

  auto endField = [&]() __attribute__((always_inline)) {
    // Trim the value in place and quote it, or drop it when nothing is left.
    char* base = out.data();
    std::size_t b = fieldStart + 1, e = out.size();
    while (b < e && text::isBlank(base[b])) ++b;
    while (e > b && text::isBlank(base[e - 1])) --e;
    if (b == e) {
      out.truncate(fieldStart);
    } else {
      if (b != fieldStart + 1) std::memmove(base + fieldStart + 1, base + b, e - b);
      std::size_t len = e - b;
      out.truncate(fieldStart + 1 + len);
      out.push('"');
    }
    ++rowFields;
    fieldRaw = false;
  };
  const bool oneByteDelimiter = aDelimiter.size() == 1;
  auto startField = [&](bool first) __attribute__((always_inline)) {
    if (!first) {
      if (oneByteDelimiter) out.push(aDelimiter[0]);
      else out.append(aDelimiter);
    }
    fieldStart = out.size();
    out.push('"');
  };
  bool atRowStart = true;
  auto closeRow = [&]() __attribute__((always_inline)) {
    ++rowCount;
    if (rowFields > width) width = rowFields;
    if (rowFields < narrowest) narrowest = rowFields;
    out.append("\r\n");
    if (rowCount == 1 && part.header.empty()) headerEnd = out.size();
    rowFields = 0;
    startField(true);
    atRowStart = true;
  };
  auto endRow = [&]() {
    endField();
    closeRow();
  };
  // A row already in normal form is copied whole, when the delimiter stays.
  const bool wholeRows =
      gTestSeam.wholeRows.load(std::memory_order_relaxed) && oneByteDelimiter && aDelimiter[0] == delim;

  const char* const begin = p;
  // The bytes between two special ones, mostly short: copied 32 at a time
  // while both sides have room for it, instead of through a call.
  auto copyIn = [&](const char* from, const char* to) __attribute__((always_inline)) {
    const std::size_t n = static_cast<std::size_t>(to - from);
#ifdef __SSE2__
    if (n <= 32 && end - from >= 32) {
      char* w = out.room(32);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(w), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(w + 16), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16)));
      out.advance(n);
      return;
    }
#endif
    out.append(std::string_view(from, n));
  };
  TByteScanner specials(aTexto, delim, '"', '\r', '\n');
  // The UTF-8 check runs a little ahead of the scan, on bytes about to be read.
  constexpr std::size_t kSlice = 64u << 10;
  const char* checked = check ? begin : end;
  auto checkAhead = [&](const char* upto) {
    while (checked < end && checked < upto + 2 * kSlice) {
      std::size_t n = std::min<std::size_t>(kSlice, static_cast<std::size_t>(end - checked));
      check->feed(std::string_view(checked, n));
      checked += n;
    }
    return check->ok();
  };
  // Where the delimiter changes, a row's simple fields are written one by
  // one without the byte-wise parse: an empty one, a quoted value with no
  // quote, break or blank at either end inside, or a bare value with no
  // quote or break and no blank at either end, which gets its quotes.
  const bool simpleFields = gTestSeam.wholeRows.load(std::memory_order_relaxed) && oneByteDelimiter && !wholeRows;
  const char outDelim = aDelimiter.empty() ? ';' : aDelimiter[0];
  // The byte-wise parse takes over at field f of the row, `fields` fields in.
  auto resumeAt = [&](const char* f, std::size_t fields) {
    rowFields = fields;
    p = f;
    fieldStart = out.size();
    out.push('"');
  };
  while (p < end) {
    if (p + kSlice >= checked && checked < end && !checkAhead(p)) return false;
    if (simpleFields && atRowStart) {
      atRowStart = false;
      out.truncate(fieldStart);  // the placeholder quote: each field brings its own
      const char* f = p;         // the field being looked at
      std::size_t fields = 0, breakLength = 0;
      for (;;) {
        const std::size_t mark = out.size();
        const char* e;  // just past the field
        if (f < end && *f == '"') {
          e = normalQuotedField(f, end);
          if (!e) break;
          copyIn(f, e);
        } else {
          e = begin + specials.next(static_cast<std::size_t>(f - begin));
          if (e == end || *e == '"') break;
          if (e != f) {
            if (text::isBlank(*f) || text::isBlank(e[-1])) break;
            out.push('"');
            copyIn(f, e);
            out.push('"');
          }
        }
        if (e < end && *e == delim) {
          out.push(outDelim);
          ++fields;
          f = e + 1;
          continue;
        }
        if (e < end && *e == '\n') breakLength = 1;
        else if (e + 1 < end && *e == '\r' && e[1] == '\n') breakLength = 2;
        // A lone CR, the text's end, bytes after a closing quote, or a row
        // that is one empty field: the parse knows what to make of them.
        if (!breakLength || (fields == 0 && e == f)) {
          out.truncate(mark);
          breakLength = 0;
          break;
        }
        ++fields;
        p = e + breakLength;
        break;
      }
      if (breakLength) {
        rowFields = fields;
        closeRow();
        continue;
      }
      // The byte-wise parse goes on from the start of the field that is not simple.
      resumeAt(f, fields);
    }
    if (wholeRows && atRowStart) {
      atRowStart = false;
      std::size_t fields = 0, breakLength = 0, prefix = 0;
      if (const std::size_t n = normalRow(p, end, delim, fields, breakLength, prefix)) {
        out.truncate(fieldStart);  // the placeholder quote: the row brings its own
        out.append(std::string_view(p, n));
        rowFields = fields;
        p += n + breakLength;
        closeRow();
        continue;
      }
      if (prefix) {
        // The fields before the first that is not in normal form are taken
        // as they are; the byte-wise parse goes on from that field's start.
        out.truncate(fieldStart);
        out.append(std::string_view(p, prefix));
        resumeAt(p + prefix, fields);
      }
    }
    if (!inQuotes) {
      const char* q = begin + specials.next(static_cast<std::size_t>(p - begin));
      if (q != p) {
        copyIn(p, q);
        fieldRaw = true;
        p = q;
      }
      if (p >= end) break;
      char c = *p++;
      if (c == '"') {
        inQuotes = true;
      } else if (c == delim) {
        endField();
        startField(false);
      } else {  // CR, LF or CR LF
        if (c == '\r' && p < end && *p == '\n') ++p;
        endRow();
      }
    } else {
      // Inside quotes the delimiter is an ordinary byte: step over its hits.
      const char* q = begin + specials.next(static_cast<std::size_t>(p - begin));
      while (q < end && *q == delim) q = begin + specials.next(static_cast<std::size_t>(q - begin) + 1);
      if (q != p) {
        copyIn(p, q);
        fieldRaw = true;
        p = q;
      }
      if (p >= end) break;
      char c = *p++;
      if (c == '"') {
        if (p < end && *p == '"') {
          ++p;
          out.append("\"\"");  // a quote in the value, written doubled
          fieldRaw = true;
        } else {
          inQuotes = false;
        }
      } else {
        if (c == '\r' && p < end && *p == '\n') ++p;
        out.append("/#13");
        fieldRaw = true;
      }
    }
  }
  if (fieldRaw || rowFields > 0) {
    endRow();
  }
  // Drop the placeholder of the field that never started.
  out.truncate(fieldStart);
  if (widths) *widths = Widths{rowCount, width, rowCount ? narrowest : 0};

  if (rowCount && narrowest < width) {
    // Some rows are narrower than the widest: pad them with empty fields.
    // Rare, so the rows are found again in the output rather than tracked.
    std::string_view body = out.view();
    TTextBuilder padded(body.size() + rowCount * aDelimiter.size() + 16);
    text::TLineReader lines(body);
    std::string_view line;
    lines.next(line);  // the opening marker
    padded.append(body.substr(0, lines.position()));
    headerEnd = headerBegin;
    while (lines.next(line)) {
      padded.append(line);
      for (std::size_t k = countFields(line, aDelimiter); k < width; ++k) padded.append(aDelimiter);
      padded.append("\r\n");
      if (headerEnd == headerBegin) headerEnd = padded.size();
    }
    out = std::move(padded);
  }
  if (check && (!checkAhead(end) || !check->finish())) return false;
  // Readers of the layout cut rows at ";", so it is told only for that delimiter.
  if (layout && aDelimiter == ";") {
    const std::size_t rows = rowCount + (part.header.empty() ? 0 : 1);
    layout->known = true;
    layout->headerBegin = headerBegin;
    layout->headerEnd = rows ? headerEnd : headerBegin;
    layout->bodyEnd = out.size();
    layout->rows = rows;
    layout->uniform = rows > 0;  // padded, if need be, to the widest row
  }
  out.append("##/\r\n");
  result = out.take();
  return true;
}

}  // namespace qm

namespace qm {

namespace {

// What a scan of the rows of a text finds: whether every row has `width`
// fields, and how many rows there are.
struct RowWidths {
  bool ok = true;
  std::size_t width = 0;
  std::size_t rows = 0;
};

// Bit i of each mask: byte i of a block of 64 is that byte.
struct BlockMasks {
  std::uint64_t quote = 0, delim = 0, cr = 0, lf = 0;
};

BlockMasks masksOf(const char* p, std::size_t len, char delim) {
  BlockMasks m;
#ifdef __SSE2__
  if (len == 64) {
    const __m128i vq = _mm_set1_epi8('"'), vd = _mm_set1_epi8(delim), vcr = _mm_set1_epi8('\r'),
                  vlf = _mm_set1_epi8('\n');
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      auto bits = [&](__m128i want) {
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, want))))
               << (16 * k);
      };
      m.quote |= bits(vq);
      m.delim |= bits(vd);
      m.cr |= bits(vcr);
      m.lf |= bits(vlf);
    }
    return m;
  }
#endif
  for (std::size_t i = 0; i < len; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (p[i] == '"') m.quote |= bit;
    else if (p[i] == delim) m.delim |= bit;
    else if (p[i] == '\r') m.cr |= bit;
    else if (p[i] == '\n') m.lf |= bit;
  }
  return m;
}

// Bit i: an odd number of the bits 0..i of x are set.
std::uint64_t prefixXor(std::uint64_t x) {
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  x ^= x << 32;
  return x;
}

// The rows of `bytes` from `from`, an offset where a row starts outside
// quotes, to its end. `width`: the number of fields every row must have, 0
// to take the first row's. `last`: the end of `bytes` is the end of the text,
// where a last row without a line break counts.
//
// Every quote flips inside and outside, as the parse reads them (a doubled
// one inside a value flips out and back in), so a block of 64 bytes is read
// at once: which bytes lie inside quotes follows from the parity of the
// quotes before them, and the fields of a row are the delimiters outside
// quotes before its break, counted a block at a time.
RowWidths scanRows(std::string_view bytes, std::size_t from, char delim, std::size_t width, bool last) {
  RowWidths r;
  r.width = width;
  const std::size_t n = bytes.size();
  std::size_t fields = 1;  // of the row being read
  std::size_t rowStart = from;
  bool inside = false;
  bool crBefore = false;  // the block before ended with a CR outside quotes
  for (std::size_t at = from; at < n; at += 64) {
    const std::size_t len = std::min<std::size_t>(64, n - at);
    const BlockMasks m = masksOf(bytes.data() + at, len, delim);
    const std::uint64_t in = prefixXor(m.quote) ^ (inside ? ~std::uint64_t{0} : 0);
    inside = (static_cast<unsigned>(__builtin_popcountll(m.quote)) & 1u) != inside;
    const std::uint64_t delims = m.delim & ~in;
    const std::uint64_t crs = m.cr & ~in;
    // An LF right after a CR outside quotes ends the same row.
    const std::uint64_t lfs = m.lf & ~in & ~((crs << 1) | (crBefore ? 1u : 0u));
    std::uint64_t breaks = crs | lfs;
    std::uint64_t counted = 0;  // bits whose delimiters are counted in already
    while (breaks) {
      const unsigned b = static_cast<unsigned>(__builtin_ctzll(breaks));
      const std::uint64_t upto = b == 63 ? ~std::uint64_t{0} >> 1 : (std::uint64_t{1} << b) - 1;
      fields += static_cast<std::size_t>(__builtin_popcountll(delims & upto & ~counted));
      counted = b == 63 ? ~std::uint64_t{0} : (std::uint64_t{2} << b) - 1;
      ++r.rows;
      if (r.width == 0) r.width = fields;
      else if (fields != r.width) {
        r.ok = false;
        return r;
      }
      fields = 1;
      const std::size_t pos = at + b;
      rowStart = pos + 1 + ((m.cr >> b & 1u) && pos + 1 < n && bytes[pos + 1] == '\n' ? 1 : 0);
      breaks &= breaks - 1;
    }
    fields += static_cast<std::size_t>(__builtin_popcountll(delims & ~counted));
    crBefore = len == 64 && (crs >> 63 & 1u);
  }
  if (last) {
    // A last row without a line break counts when it holds anything but quotes.
    bool content = fields > 1;
    for (std::size_t k = rowStart; k < n && !content; ++k) content = bytes[k] != '"';
    if (content) {
      ++r.rows;
      if (r.width == 0) r.width = fields;
      else if (fields != r.width) r.ok = false;
    }
  }
  return r;
}

bool isUtf8(std::string_view bytes) {
  TUtf8Check check;
  return check.feed(bytes) && check.finish();
}

}  // namespace

bool TCsvNormaliser::segmentable(std::string_view aBytes, std::string_view aDelimiter, bool checkUtf8,
                                std::size_t minimum) {
  const char delim = detectDelimiter(aBytes, aDelimiter.empty() ? ';' : aDelimiter.front());
  const std::size_t n = aBytes.size();
  // The halves meet at a row break after the middle: the quotes before it
  // tell where rows break, as they tell the segments. A line break is never
  // part of a UTF-8 sequence, so each half is checked on its own.
  const std::size_t headerEnd = n >= minimum && std::thread::hardware_concurrency() >= 2
                                    ? rowBreakAfter(aBytes, 0)
                                    : std::string_view::npos;
  const std::size_t cut = headerEnd != std::string_view::npos ? rowBreakAfter(aBytes, std::max(n / 2, headerEnd))
                                                              : std::string_view::npos;
  if (cut != std::string_view::npos && cut < n) {
    const std::size_t width = scanRows(aBytes.substr(0, headerEnd), 0, delim, 0, false).width;
    // The header and at least one row lie before the cut, so the second
    // half may hold no row at all.
    auto second = [&] {
      return scanRows(aBytes, cut, delim, width, true).ok && (!checkUtf8 || isUtf8(aBytes.substr(cut)));
    };
    std::future<bool> later;
    try {
      later = std::async(std::launch::async, second);
    } catch (const std::system_error&) {
      // No thread to spare: the whole text on this one.
    }
    if (later.valid()) {
      const RowWidths first = scanRows(aBytes.substr(0, cut), 0, delim, width, false);
      const bool firstOk = first.ok && first.rows >= 2 && (!checkUtf8 || isUtf8(aBytes.substr(0, cut)));
      const bool secondOk = later.get();
      return firstOk && secondOk;
    }
  }
  const RowWidths all = scanRows(aBytes, 0, delim, 0, true);
  if (!all.ok || all.rows < 2 || all.width == 0) return false;
  return !checkUtf8 || isUtf8(aBytes);
}

}  // namespace qm
