/*
 * Line cutting and small text helpers over byte views. TLineReader cuts one line per call at the
 * breaks its scanner finds, while skipLines counts breaks with SSE2 compares over 64-byte blocks
 * and finishes byte by byte; both take CR LF, a lone CR or a lone LF as one break. The UTF-8
 * helpers keep bytes they cannot decode as they are.
 */
#include "core/TextUtils.h"

#include <cstdint>
#include <cstring>
#include <cwctype>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace qm::text {

bool TLineReader::next(std::string_view& line) {
  const std::size_t n = FText.size();
  if (FPos >= n) return false;
  const char* base = FText.data();
  const char* p = base + FPos;
  const char* end = base + n;
  const char* q = base + FBreaks.next(FPos);
  line = std::string_view(p, static_cast<std::size_t>(q - p));
  if (q < end) {
    // CR LF is stepped over as one break; after a final break FPos equals the size, so no empty
    // line follows it.
    if (*q == '\r' && q + 1 < end && q[1] == '\n') ++q;
    ++q;
  }
  FPos = static_cast<std::size_t>(q - base);
  return true;
}

std::size_t countLines(std::string_view text) { return skipLines(text, static_cast<std::size_t>(-1)).lines; }

TSkippedLines skipLines(std::string_view text, std::size_t n) {
  const char* p = text.data();
  const std::size_t size = text.size();
  std::size_t i = 0, lines = 0;
  if (n == 0) return {};
#ifdef __SSE2__
  const __m128i vlf = _mm_set1_epi8('\n'), vcr = _mm_set1_epi8('\r');
  // Byte 64 of each block is read too: it tells whether a CR on byte 63 is
  // the first half of a CR LF.
  while (i + 65 <= size) {
    std::uint64_t lf = 0, cr = 0;
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16 * k));
      lf |= std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, vlf)))) << (16 * k);
      cr |= std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, vcr)))) << (16 * k);
    }
    // Bit j of lfAfter is set when byte j+1 is LF, so a CR counts only without an LF after it, and
    // CR LF counts once, at its LF.
    const std::uint64_t lfAfter = (lf >> 1) | (std::uint64_t(p[i + 64] == '\n') << 63);
    std::uint64_t breaks = lf | (cr & ~lfAfter);
    // Breaks are few in a block: clearing them one by one costs less than a
    // population count, which the baseline x86-64 has no instruction for.
    std::size_t here = 0;
    for (std::uint64_t b = breaks; b; b &= b - 1) ++here;
    if (lines + here >= n) {
      for (std::size_t k = n - lines; --k;) breaks &= breaks - 1;
      return {i + static_cast<std::size_t>(__builtin_ctzll(breaks)) + 1, n};
    }
    lines += here;
    i += 64;
  }
#endif
  for (; i < size; ++i) {
    const char c = p[i];
    // A CR on the last byte counts as a break here.
    if (c == '\n' || (c == '\r' && (i + 1 == size || p[i + 1] != '\n'))) {
      if (++lines == n) return {i + 1, n};
    }
  }
  // A last line without a break.
  if (size && p[size - 1] != '\n' && p[size - 1] != '\r') ++lines;
  // countLines asks for the largest size_t, so it always ends here.
  return {size, lines};
}

std::string lowerAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return r;
}

void appendReplacing(std::string& out, std::string_view s, std::string_view from, std::string_view to) {
  // An empty pattern would match everywhere, so the text is copied unchanged.
  if (from.empty()) {
    out.append(s);
    return;
  }
  std::size_t pos = 0;
  for (;;) {
    // Matches go left to right without overlap: "aaa" with "aa" replaced by "b" gives "ba".
    std::size_t f = s.find(from, pos);
    if (f == std::string_view::npos) break;
    out.append(s.substr(pos, f - pos));
    out.append(to);
    pos = f + from.size();
  }
  out.append(s.substr(pos));
}

std::string replaceAll(std::string_view s, std::string_view from, std::string_view to) {
  std::string r;
  r.reserve(s.size());
  appendReplacing(r, s, from, to);
  return r;
}

bool equalsIgnoreCaseAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

namespace {
// Decodes one code point; returns bytes consumed (at least 1).
std::size_t decodeUtf8(std::string_view s, std::size_t i, char32_t& cp) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  // A continuation byte, an unknown lead or a sequence cut off by the end counts as one byte;
  // continuation bytes are not checked.
  std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  if (i + len > s.size()) len = 1;
  if (len == 1) {
    cp = c;
    return 1;
  }
  // 0x7F >> len keeps the lead's payload bits: C3 A9 gives (3 << 6) | 0x29 = 0xE9.
  cp = c & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return len;
}

}  // namespace

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

namespace {
// Lower case of the letters met in office data, whatever the process locale;
// the locale's own rule for the rest.
char32_t foldCase(char32_t cp) {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
  // Ranges where small letters sit a fixed distance above capitals, then ranges that alternate in
  // pairs: 0x100 gives 0x101, 0x139 gives 0x13A.
  if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 0x20;
  if (cp >= 0x100 && cp <= 0x137 && cp % 2 == 0) return cp + 1;
  if (cp >= 0x139 && cp <= 0x148 && cp % 2 == 1) return cp + 1;
  if (cp >= 0x14A && cp <= 0x177 && cp % 2 == 0) return cp + 1;
  if (cp >= 0x391 && cp <= 0x3AB && cp != 0x3A2) return cp + 0x20;
  if (cp >= 0x410 && cp <= 0x42F) return cp + 0x20;
  if (cp >= 0x400 && cp <= 0x40F) return cp + 0x50;
  // Anything else follows the process locale.
  return static_cast<char32_t>(std::towlower(static_cast<wint_t>(cp)));
}
}  // namespace

std::string lowerUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp;
    std::size_t n = decodeUtf8(s, i, cp);
    // A lone byte of 80h or above could not be decoded and is kept unchanged.
    if (n == 1 && static_cast<unsigned char>(s[i]) >= 0x80) {
      out += s[i];  // not valid UTF-8 here: keep the byte
    } else {
      appendUtf8(out, foldCase(cp));
    }
    i += n;
  }
  return out;
}

std::size_t utf8Length(std::string_view s) {
  std::size_t n = 0;
  // Each byte that is not 10xxxxxx counts, so stray bytes of malformed text count too.
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

std::string_view utf8Prefix(std::string_view s, std::size_t n) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Stops at the lead of character n+1, keeping continuation bytes with their character.
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (count == n) return s.substr(0, i);
      ++count;
    }
  }
  return s;
}

std::string_view lastComponent(std::string_view path) {
  // Only '/' separates; a trailing '/' gives an empty component.
  std::size_t p = path.find_last_of('/');
  return p == std::string_view::npos ? path : path.substr(p + 1);
}

}  // namespace qm::text
