#include "core/TUtf8Check.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace qm {

namespace {

#ifdef __SSE2__
// Bit i set where byte i of the 64, read as a signed number, is above `limit`.
inline std::uint64_t aboveMask(const __m128i v[4], signed char limit) {
  const __m128i l = _mm_set1_epi8(limit);
  std::uint64_t r = 0;
  for (int k = 0; k < 4; ++k)
    r |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(v[k], l)))) << (16 * k);
  return r;
}
inline std::uint64_t highMask(const __m128i v[4]) {
  std::uint64_t r = 0;
  for (int k = 0; k < 4; ++k) r |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v[k]))) << (16 * k);
  return r;
}
#endif

}  // namespace

bool TUtf8Check::feed(std::string_view bytes) {
  if (!FOk) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
#ifdef __SSE2__
  // 64 bytes at a time: a byte must be a continuation exactly where a lead
  // byte before it asks for one, and no byte may be F8h or above.
  std::uint64_t carry = FCarry;
  while (end - p >= 64) {
    __m128i v[4];
    for (int k = 0; k < 4; ++k) v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    __m128i any = _mm_or_si128(_mm_or_si128(v[0], v[1]), _mm_or_si128(v[2], v[3]));
    if (_mm_movemask_epi8(any) == 0) {
      if (carry) return FOk = false;
      p += 64;
      continue;
    }
    // Byte classes from thresholds: as signed numbers the bytes from 80h up
    // are negative, so C0h, E0h, F0h and F8h and up are "above" -65, -33, -17, -9.
    const std::uint64_t high = highMask(v);
    const std::uint64_t geC0 = aboveMask(v, -65) & high, geE0 = aboveMask(v, -33) & high;
    const std::uint64_t geF0 = aboveMask(v, -17) & high, geF8 = aboveMask(v, -9) & high;
    if (geF8) return FOk = false;
    const std::uint64_t cont = high & ~geC0;
    const std::uint64_t lead2 = geC0 & ~geE0;
    const std::uint64_t lead3 = geE0 & ~geF0;
    const std::uint64_t lead4 = geF0;
    const std::uint64_t l234 = lead2 | lead3 | lead4, l34 = lead3 | lead4;
    const std::uint64_t owed = (l234 << 1) | (l34 << 2) | (lead4 << 3) | carry;
    if (owed != cont) return FOk = false;
    carry = (l234 >> 63) | (l34 >> 62) | (lead4 >> 61);
    p += 64;
  }
  FCarry = carry;
#endif
  // The last bytes, one at a time, starting with the continuations still owed.
  for (; FCarry && p < end; FCarry >>= 1, ++p)
    if ((*p & 0xC0) != 0x80) return FOk = false;
  while (p < end) {
    unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int len;
    if ((c & 0xE0) == 0xC0) len = 2;
    else if ((c & 0xF0) == 0xE0) len = 3;
    else if ((c & 0xF8) == 0xF0) len = 4;
    else return FOk = false;
    ++p;
    for (int k = 1; k < len; ++k, ++p) {
      if (p >= end) {
        // The sequence goes on past these bytes: what it still needs is owed.
        FCarry = (std::uint64_t{1} << (len - k)) - 1;
        return true;
      }
      if ((*p & 0xC0) != 0x80) return FOk = false;
    }
  }
  return true;
}

}  // namespace qm
