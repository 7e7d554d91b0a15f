/*
 * Finds wanted bytes block by block, with the four comparison vectors built once in the
 * constructor. maskAt hands whole blocks to maskFull, and nextSlow keeps FBlock and FMask current
 * so the inline next() can reuse them.
 */
#include "core/TByteScanner.h"


namespace qm {

TByteScanner::TByteScanner(std::string_view text, char a, char b, char c, char d)
    : FData(text.data()), FSize(text.size()), FA(a), FB(b), FC(c), FD(d) {
#ifdef __SSE2__
  FVa = _mm_set1_epi8(a);
  FVb = _mm_set1_epi8(b);
  FVc = _mm_set1_epi8(c);
  FVd = _mm_set1_epi8(d);
#endif
}

std::uint64_t TByteScanner::maskAt(std::size_t block) const {
  const char* p = FData + block;
  std::uint64_t m = 0;
#ifdef __SSE2__
  if (block + 64 <= FSize) return maskFull(p);
#endif
  // A tail shorter than 64 bytes is tested byte by byte, so nothing past the text end is read.
  std::size_t len = FSize - block < 64 ? FSize - block : 64;
  for (std::size_t i = 0; i < len; ++i) {
    char ch = p[i];
    if (ch == FA || ch == FB || ch == FC || ch == FD) m |= std::uint64_t{1} << i;
  }
  return m;
}

std::size_t TByteScanner::nextSlow(std::size_t from) {
  if (from >= FSize) return FSize;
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
  return block + static_cast<std::size_t>(__builtin_ctzll(m));
}

}  // namespace qm
