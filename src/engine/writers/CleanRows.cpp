#include "engine/writers/CleanRows.h"

#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace qm {

namespace {

struct Masks {
  std::uint64_t lf = 0, cr = 0, hash = 0;
};

Masks masksOf(const char* p) {
  Masks m;
#ifdef __SSE2__
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), hash = _mm_set1_epi8('#');
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const int s = 16 * k;
    m.lf |= std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)))) << s;
    m.cr |= std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)))) << s;
    m.hash |= std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, hash)))) << s;
  }
#else
  for (int i = 0; i < 64; ++i) {
    const std::uint64_t b = std::uint64_t{1} << i;
    if (p[i] == '\n') m.lf |= b;
    if (p[i] == '\r') m.cr |= b;
    if (p[i] == '#') m.hash |= b;
  }
#endif
  return m;
}

inline bool blank(char c) { return static_cast<unsigned char>(c) <= 32; }

}  // namespace

text::TSkippedLines cleanRows(std::string_view text, std::size_t from, std::vector<std::size_t>* marks,
                             std::size_t window) {
  const char* const base = text.data() + from;
  const std::size_t size = text.size() - from;
  std::size_t lines = 0;
  std::size_t runEnd = 0;  // past the last LF of a clean line
  const std::size_t marksBefore = marks ? marks->size() : 0;
  auto done = [&]() -> text::TSkippedLines {
    // Marks found past the run's end belong to lines left to the caller.
    if (marks)
      while (marks->size() > marksBefore && marks->back() >= runEnd) marks->pop_back();
    return {runEnd, lines};
  };
  // Line breaks and '#' are found 64 bytes at a time; the few bytes around
  // each break and each '#' are then looked at one by one.
  for (std::size_t i = 0; i + 64 <= size; i += 64) {
    if (i >= window && lines) break;
    const Masks m = masksOf(base + i);
    // Every CR is the first half of a CR LF, and every LF the second.
    const std::uint64_t lfNext = (m.lf >> 1) | (std::uint64_t(i + 64 < size && base[i + 64] == '\n') << 63);
    std::uint64_t bad = m.cr & ~lfNext;
    for (std::uint64_t h = m.hash; h; h &= h - 1) {
      const std::size_t j = i + static_cast<std::size_t>(__builtin_ctzll(h));
      if (j > 0 && base[j - 1] == '/') {
        // A "/#13" mark, when the caller takes them; anything else after "/#" is left to it.
        if (marks && j + 2 < size && base[j + 1] == '1' && base[j + 2] == '3') marks->push_back(j - 1);
        else bad |= std::uint64_t{1} << (j - i);
      } else if ((j == 0 || base[j - 1] == '\n') && j + 1 < size && base[j + 1] == '#') {
        bad |= std::uint64_t{1} << (j - i);  // a line that starts with "##"
      }
    }
    std::uint64_t lf = m.lf;
    if (bad) lf &= (std::uint64_t{1} << __builtin_ctzll(bad)) - 1;  // the LFs before the first fault
    for (; lf; lf &= lf - 1) {
      const std::size_t j = i + static_cast<std::size_t>(__builtin_ctzll(lf));
      const std::size_t start = runEnd;  // this line starts where the run so far ends
      // A whole line: CR LF at its end, no blank at either end, not empty.
      if (j < start + 2 || base[j - 1] != '\r' || blank(base[start]) || blank(base[j - 2])) return done();
      ++lines;
      runEnd = j + 1;
    }
    if (bad) break;
  }
  return done();
}

}  // namespace qm
