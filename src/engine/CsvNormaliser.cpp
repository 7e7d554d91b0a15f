#include "engine/CsvNormaliser.h"

#include <algorithm>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/ByteScanner.h"
#include "core/TUtf8Check.h"
#include "core/TextUtils.h"
#include "engine/TextBuilder.h"

namespace qm {

char CsvNormaliser::detectDelimiter(std::string_view aTexto, char fallback) {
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

}  // namespace

std::string CsvNormaliser::normalise(std::string_view aTexto, std::string_view aDelimiter, std::string_view nome,
                                     TTextLayout* layout) {
  std::string result;
  run(aTexto, aDelimiter, nome, nullptr, result, layout);
  return result;
}

std::optional<std::string> CsvNormaliser::normaliseUtf8(std::string_view aBytes, std::string_view aDelimiter,
                                                        std::string_view nome, TTextLayout* layout) {
  TUtf8Check check;
  std::string result;
  if (!run(aBytes, aDelimiter, nome, &check, result, layout)) return std::nullopt;
  return result;
}

bool CsvNormaliser::run(std::string_view aTexto, std::string_view aDelimiter, std::string_view nome, TUtf8Check* check,
                        std::string& result, TTextLayout* layout) {
  const char delim = detectDelimiter(aTexto, aDelimiter.empty() ? ';' : aDelimiter.front());
  if (layout) *layout = TTextLayout{};


  TextBuilder out(aTexto.size() + aTexto.size() / 8 + nome.size() + 64);
  out.append("##");
  out.append(nome);
  out.append("\r\n");

  const std::size_t headerBegin = out.size();
  std::size_t headerEnd = headerBegin;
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
  auto endRow = [&]() {
    endField();
    ++rowCount;
    if (rowFields > width) width = rowFields;
    if (rowFields < narrowest) narrowest = rowFields;
    out.append("\r\n");
    if (rowCount == 1) headerEnd = out.size();
    rowFields = 0;
    startField(true);
  };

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
  ByteScanner specials(aTexto, delim, '"', '\r', '\n');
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
  while (p < end) {
    if (p + kSlice >= checked && checked < end && !checkAhead(p)) return false;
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

  if (rowCount && narrowest < width) {
    // Some rows are narrower than the widest: pad them with empty fields.
    // Rare, so the rows are found again in the output rather than tracked.
    std::string_view body = out.view();
    TextBuilder padded(body.size() + rowCount * aDelimiter.size() + 16);
    text::LineReader lines(body);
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
  // Readers of the layout cut rows at ";", so it is told only for that
  // delimiter, and only when the name keeps the marker on one line.
  if (layout && aDelimiter == ";" && nome.find_first_of("\r\n") == std::string_view::npos) {
    layout->known = true;
    layout->headerBegin = headerBegin;
    layout->headerEnd = rowCount ? headerEnd : headerBegin;
    layout->bodyEnd = out.size();
    layout->rows = rowCount;
    layout->uniform = rowCount > 0;  // padded, if need be, to the widest row
  }
  out.append("##/\r\n");
  result = out.take();
  return true;
}

}  // namespace qm
