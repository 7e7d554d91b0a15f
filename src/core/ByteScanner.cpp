/*
 * Builds a 64-bit hit mask for one 64-byte block and walks from block to block. maskAt uses SSE2
 * when the whole block lies inside the text and tests byte by byte otherwise. nextSlow caches the
 * block holding `from`, clears bits below it, and moves forward until a bit is set.
 */
#include "core/ByteScanner.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace qm {

ByteScanner::ByteScanner(std::string_view text, char a, char b, char c, char d)
    : FData(text.data()), FSize(text.size()), FA(a), FB(b), FC(c), FD(d) {}

std::uint64_t ByteScanner::maskAt(std::size_t block) const {
  const char* p = FData + block;
  std::uint64_t m = 0;
#ifdef __SSE2__
  // Only a full block is loaded 16 bytes at a time, so no load reads past the text end.
  if (block + 64 <= FSize) {
    const __m128i va = _mm_set1_epi8(FA), vb = _mm_set1_epi8(FB), vc = _mm_set1_epi8(FC), vd = _mm_set1_epi8(FD);
    for (int k = 0; k < 4; ++k) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)),
                                 _mm_or_si128(_mm_cmpeq_epi8(v, vc), _mm_cmpeq_epi8(v, vd)));
      m |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hit))) << (16 * k);
    }
    return m;
  }
#endif
  std::size_t len = FSize - block < 64 ? FSize - block : 64;
  for (std::size_t i = 0; i < len; ++i) {
    char ch = p[i];
    if (ch == FA || ch == FB || ch == FC || ch == FD) m |= std::uint64_t{1} << i;
  }
  return m;
}

std::size_t ByteScanner::nextSlow(std::size_t from) {
  if (from >= FSize) return FSize;
  // Example: from 130 gives block 128, and the shift clears bits 0 and 1.
  std::size_t block = from & ~std::size_t{63};
  if (block != FBlock) {
    FBlock = block;
    FMask = maskAt(block);
  }
  std::uint64_t m = FMask & (~std::uint64_t{0} << (from - block));
  while (m == 0) {
    block += 64;
    if (block >= FSize) return FSize;
    FBlock = block;
    FMask = m = maskAt(block);
  }
  // The lowest set bit is the first hit; ctz needs m nonzero, which the loop ensures.
  return block + static_cast<std::size_t>(__builtin_ctzll(m));
}

}  // namespace qm
