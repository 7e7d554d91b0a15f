#include "core/TUtf8Check.h"

#include <atomic>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QM_UTF8_AVX2 1
#endif

namespace qm {

namespace {

#ifdef QM_UTF8_AVX2
std::atomic<bool> gWideAllowed{true};
#endif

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

#ifdef QM_UTF8_AVX2
// 32 bytes at a time, all in vector registers: a byte must be a continuation
// exactly where one of the three bytes before it is a lead byte that reaches
// it, and no byte may be F8h or above. The three bytes before the text come
// from the continuations owed, so the answer does not depend on the slicing.
__attribute__((target("avx2"))) const unsigned char* checkWide(const unsigned char* p, const unsigned char* end,
                                                                std::uint64_t& carry, bool& ok) {
  if (end - p < 32) return p;
  // A lead byte that owes as many continuations as `carry` holds, placed last.
  const char owedBy = carry == 0 ? 0 : carry == 1 ? static_cast<char>(0xC0) : carry == 3 ? static_cast<char>(0xE0)
                                                                                           : static_cast<char>(0xF0);
  __m256i prev = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                  0, 0, 0, owedBy);
  const __m256i from2 = _mm256_set1_epi8(static_cast<char>(0xC0 - 1));
  const __m256i from3 = _mm256_set1_epi8(static_cast<char>(0xE0 - 1));
  const __m256i from4 = _mm256_set1_epi8(static_cast<char>(0xF0 - 1));
  const __m256i tooHigh = _mm256_set1_epi8(static_cast<char>(0xF8 - 1));
  const __m256i contLimit = _mm256_set1_epi8(-64);
  const __m256i zero = _mm256_setzero_si256();
  __m256i err = zero;
  for (; end - p >= 32; p += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    // The 32 bytes before each byte's position, one, two and three back.
    const __m256i joined = _mm256_permute2x128_si256(prev, v, 0x21);
    const __m256i back1 = _mm256_alignr_epi8(v, joined, 15);
    const __m256i back2 = _mm256_alignr_epi8(v, joined, 14);
    const __m256i back3 = _mm256_alignr_epi8(v, joined, 13);
    // Above zero where the byte one back is C0h+, two back E0h+, three back F0h+.
    const __m256i reach = _mm256_or_si256(_mm256_or_si256(_mm256_subs_epu8(back1, from2), _mm256_subs_epu8(back2, from3)),
                                          _mm256_subs_epu8(back3, from4));
    const __m256i owed = _mm256_cmpgt_epi8(reach, zero);
    // Continuations 80h..BFh are, as signed numbers, below -64.
    const __m256i cont = _mm256_cmpgt_epi8(contLimit, v);
    err = _mm256_or_si256(err, _mm256_or_si256(_mm256_xor_si256(owed, cont), _mm256_subs_epu8(v, tooHigh)));
    prev = v;
  }
  if (!_mm256_testz_si256(err, err)) ok = false;
  // What the last three bytes still owe to the bytes after them.
  auto lead = [](unsigned char c) { return c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0; };
  const std::uint64_t l1 = static_cast<std::uint64_t>(lead(p[-1])), l2 = static_cast<std::uint64_t>(lead(p[-2]));
  const std::uint64_t l3 = static_cast<std::uint64_t>(lead(p[-3]));
  carry = ((std::uint64_t{1} << l1) - 1) | (l2 > 1 ? (std::uint64_t{1} << (l2 - 1)) - 1 : 0) | (l3 > 2 ? 1 : 0);
  return p;
}

bool wideVectors() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has && gWideAllowed.load(std::memory_order_relaxed);
}
#endif

}  // namespace

void TUtf8Check::allowWideVectors(bool allow) {
#ifdef QM_UTF8_AVX2
  gWideAllowed = allow;
#else
  (void)allow;
#endif
}

bool TUtf8Check::feed(std::string_view bytes) {
  if (!FOk) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
#ifdef QM_UTF8_AVX2
  if (wideVectors()) {
    p = checkWide(p, end, FCarry, FOk);
    if (!FOk) return false;
  }
#endif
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
