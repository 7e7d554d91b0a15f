#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace qm {

// Finds, in order, the positions of up to four given byte values in a text.
// It tests 64 bytes at a time into a bit mask and hands out the set bits, so
// the cost per byte stays tiny however short the lines or fields are.
class TByteScanner {
 public:
  TByteScanner(std::string_view text, char a, char b, char c, char d);

  // Position of the first wanted byte at or after `from`; text size when none.
  std::size_t next(std::size_t from) {
    // Hot path, inline: the answer lies in the block already tested, or the next one.
    if ((from & ~std::size_t{63}) == FBlock) {
      std::uint64_t m = FMask & (~std::uint64_t{0} << (from & 63));
      if (m) return FBlock + static_cast<std::size_t>(__builtin_ctzll(m));
#ifdef __SSE2__
      if (FBlock + 128 <= FSize) {
        FBlock += 64;
        FMask = maskFull(FData + FBlock);
        if (FMask) return FBlock + static_cast<std::size_t>(__builtin_ctzll(FMask));
      }
#endif
    }
    return nextSlow(from);
  }

 private:
  std::size_t nextSlow(std::size_t from);
  std::uint64_t maskAt(std::size_t block) const;
#ifdef __SSE2__
  std::uint64_t maskFull(const char* p) const {
    std::uint64_t m = 0;
    for (int k = 0; k < 4; ++k) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, FVa), _mm_cmpeq_epi8(v, FVb)),
                                 _mm_or_si128(_mm_cmpeq_epi8(v, FVc), _mm_cmpeq_epi8(v, FVd)));
      m |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hit))) << (16 * k);
    }
    return m;
  }
  __m128i FVa, FVb, FVc, FVd;
#endif

  const char* FData;
  std::size_t FSize;
  char FA, FB, FC, FD;
  std::size_t FBlock = static_cast<std::size_t>(-1);
  std::uint64_t FMask = 0;  // wanted bytes of the current block
};

}  // namespace qm
