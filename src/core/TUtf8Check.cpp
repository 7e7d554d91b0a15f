#include "core/TUtf8Check.h"

#include "core/TTestSeam.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QM_UTF8_AVX2 1
#endif

namespace qm {

namespace {

// Whether `c` may follow `before` where it must be a continuation: the first
// continuation after E0h, EDh, F0h and F4h has a narrower range, which keeps
// out the longer forms of shorter sequences, the surrogates and what lies
// above U+10FFFF.
inline bool continues(unsigned char before, unsigned char c) {
  switch (before) {
    case 0xE0: return c >= 0xA0 && c <= 0xBF;
    case 0xED: return c >= 0x80 && c <= 0x9F;
    case 0xF0: return c >= 0x90 && c <= 0xBF;
    case 0xF4: return c >= 0x80 && c <= 0x8F;
    default: return (c & 0xC0) == 0x80;
  }
}

#ifdef __SSE2__
// Bit i set where byte i of the 64, read as a signed number, is above `limit`.
inline std::uint64_t aboveMask(const __m128i v[4], signed char limit) {
  const __m128i l = _mm_set1_epi8(limit);
  std::uint64_t r = 0;
  for (int k = 0; k < 4; ++k)
    r |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(v[k], l)))) << (16 * k);
  return r;
}
inline std::uint64_t equalMask(const __m128i v[4], unsigned char c) {
  const __m128i l = _mm_set1_epi8(static_cast<char>(c));
  std::uint64_t r = 0;
  for (int k = 0; k < 4; ++k)
    r |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v[k], l)))) << (16 * k);
  return r;
}
inline std::uint64_t highMask(const __m128i v[4]) {
  std::uint64_t r = 0;
  for (int k = 0; k < 4; ++k) r |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v[k]))) << (16 * k);
  return r;
}
#endif

#ifdef QM_UTF8_AVX2
// What can be wrong with a byte and the one before it, as bits; a pair is
// wrong where the bits of the first byte's high half, its low half and the
// second byte's high half have one in common.
enum : std::uint8_t {
  kTooShort = 0x01,     // a lead byte, then no continuation
  kTooLong = 0x02,      // a byte below 80h, then a continuation
  kOverlong3 = 0x04,    // E0h, then 80h..9Fh
  kTooLarge = 0x08,     // F4h, then 90h..BFh; F5h..FFh, then 90h..BFh
  kSurrogate = 0x10,    // EDh, then A0h..BFh
  kOverlong2 = 0x20,    // C0h or C1h, then a continuation
  kFirst80To8F = 0x40,  // F0h, or F5h..FFh, then 80h..8Fh
  kTwoConts = 0x80,     // two continuations: right only as third or fourth byte
};
constexpr std::uint8_t kAnyLow = kTooShort | kTooLong | kTwoConts;  // decided by the high halves alone
constexpr std::uint8_t kAbove = kTooLarge | kFirst80To8F;

// 32 bytes at a time, all in vector registers: every pair of neighbouring
// bytes is looked up in three tables, and a byte must be a continuation
// exactly where the byte two back is E0h+ or the byte three back F0h+ (and
// then the pair it ends is two continuations, nothing else). `tail` holds
// the three bytes before the text, so the answer does not depend on the
// slicing. On return `carry` holds the continuations the last bytes still owe.
__attribute__((target("avx2"))) const unsigned char* checkWide(const unsigned char* p, const unsigned char* end,
                                                                std::uint32_t tail, std::uint64_t& carry, bool& ok) {
  if (end - p < 32) return p;
  auto u8 = [](int v) { return static_cast<char>(v); };
  const __m256i firstHigh = _mm256_setr_epi8(
      kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, u8(kTwoConts), u8(kTwoConts),
      u8(kTwoConts), u8(kTwoConts), kTooShort | kOverlong2, kTooShort, kTooShort | kOverlong3 | kSurrogate,
      kTooShort | kAbove, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
      u8(kTwoConts), u8(kTwoConts), u8(kTwoConts), u8(kTwoConts), kTooShort | kOverlong2, kTooShort,
      kTooShort | kOverlong3 | kSurrogate, kTooShort | kAbove);
  const __m256i firstLow = _mm256_setr_epi8(
      u8(kAnyLow | kOverlong2 | kOverlong3 | kFirst80To8F), u8(kAnyLow | kOverlong2), u8(kAnyLow), u8(kAnyLow),
      u8(kAnyLow | kTooLarge), u8(kAnyLow | kAbove), u8(kAnyLow | kAbove), u8(kAnyLow | kAbove), u8(kAnyLow | kAbove),
      u8(kAnyLow | kAbove), u8(kAnyLow | kAbove), u8(kAnyLow | kAbove), u8(kAnyLow | kAbove),
      u8(kAnyLow | kAbove | kSurrogate), u8(kAnyLow | kAbove), u8(kAnyLow | kAbove),
      u8(kAnyLow | kOverlong2 | kOverlong3 | kFirst80To8F), u8(kAnyLow | kOverlong2), u8(kAnyLow), u8(kAnyLow),
      u8(kAnyLow | kTooLarge), u8(kAnyLow | kAbove), u8(kAnyLow | kAbove), u8(kAnyLow | kAbove), u8(kAnyLow | kAbove),
      u8(kAnyLow | kAbove), u8(kAnyLow | kAbove), u8(kAnyLow | kAbove), u8(kAnyLow | kAbove),
      u8(kAnyLow | kAbove | kSurrogate), u8(kAnyLow | kAbove), u8(kAnyLow | kAbove));
  constexpr int k8x = kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kFirst80To8F;
  constexpr int k9x = kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge;
  constexpr int kABx = kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge;
  const __m256i secondHigh = _mm256_setr_epi8(
      kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, u8(k8x), u8(k9x),
      u8(kABx), u8(kABx), kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
      kTooShort, kTooShort, kTooShort, kTooShort, u8(k8x), u8(k9x), u8(kABx), u8(kABx), kTooShort, kTooShort,
      kTooShort, kTooShort);
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i third = _mm256_set1_epi8(u8(0xE0 - 0x80)), fourth = _mm256_set1_epi8(u8(0xF0 - 0x80));
  const __m256i top = _mm256_set1_epi8(u8(0x80));
  // Above zero in the last three places where the bytes there still owe a continuation.
  const __m256i lastOwe = _mm256_setr_epi8(u8(0xFF), u8(0xFF), u8(0xFF), u8(0xFF), u8(0xFF), u8(0xFF), u8(0xFF),
                                           u8(0xFF), u8(0xFF), u8(0xFF), u8(0xFF), u8(0xFF), u8(0xFF), u8(0xFF),
                                           u8(0xFF), u8(0xFF), u8(0xFF), u8(0xFF), u8(0xFF), u8(0xFF), u8(0xFF),
                                           u8(0xFF), u8(0xFF), u8(0xFF), u8(0xFF), u8(0xFF), u8(0xFF), u8(0xFF),
                                           u8(0xFF), u8(0xF0 - 1), u8(0xE0 - 1), u8(0xC0 - 1));
  __m256i prev = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                  0, u8(static_cast<int>(tail >> 16) & 0xFF), u8(static_cast<int>(tail >> 8) & 0xFF),
                                  u8(static_cast<int>(tail) & 0xFF));
  __m256i owing = _mm256_subs_epu8(prev, lastOwe);
  __m256i err = _mm256_setzero_si256();
  for (; end - p >= 32; p += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    if (_mm256_movemask_epi8(v) == 0) {
      // Bytes below 80h only: right unless the bytes before still owe one.
      err = _mm256_or_si256(err, owing);
      owing = _mm256_setzero_si256();
      prev = v;
      continue;
    }
    // The 32 bytes before each byte's position, one, two and three back.
    const __m256i joined = _mm256_permute2x128_si256(prev, v, 0x21);
    const __m256i back1 = _mm256_alignr_epi8(v, joined, 15);
    const __m256i back2 = _mm256_alignr_epi8(v, joined, 14);
    const __m256i back3 = _mm256_alignr_epi8(v, joined, 13);
    const __m256i pair = _mm256_and_si256(
        _mm256_and_si256(_mm256_shuffle_epi8(firstHigh, _mm256_and_si256(_mm256_srli_epi16(back1, 4), nibble)),
                         _mm256_shuffle_epi8(firstLow, _mm256_and_si256(back1, nibble))),
        _mm256_shuffle_epi8(secondHigh, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble)));
    // 80h where the byte is the third of a sequence or the fourth.
    const __m256i later = _mm256_and_si256(_mm256_or_si256(_mm256_subs_epu8(back2, third), _mm256_subs_epu8(back3, fourth)), top);
    err = _mm256_or_si256(err, _mm256_xor_si256(pair, later));
    owing = _mm256_subs_epu8(v, lastOwe);
    prev = v;
  }
  if (!_mm256_testz_si256(err, err)) ok = false;
  // The last byte was looked at only as the second of a pair: one that is
  // never part of UTF-8 is caught here.
  if (p[-1] == 0xC0 || p[-1] == 0xC1 || p[-1] >= 0xF5) ok = false;
  // What the last three bytes still owe to the bytes after them.
  auto lead = [](unsigned char c) { return c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0; };
  const std::uint64_t l1 = static_cast<std::uint64_t>(lead(p[-1])), l2 = static_cast<std::uint64_t>(lead(p[-2]));
  const std::uint64_t l3 = static_cast<std::uint64_t>(lead(p[-3]));
  carry = ((std::uint64_t{1} << l1) - 1) | (l2 > 1 ? (std::uint64_t{1} << (l2 - 1)) - 1 : 0) | (l3 > 2 ? 1 : 0);
  return p;
}

bool wideVectors() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has && gTestSeam.wideVectors.load(std::memory_order_relaxed);
}
#endif

}  // namespace

bool TUtf8Check::feed(std::string_view bytes) {
  if (!FOk) return false;
  const auto* const start = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* p = start;
  const auto* end = p + bytes.size();
  // The three bytes before this slice, and after it for the next one.
  const std::uint32_t tail = FTail;
  for (const auto* q = end - (bytes.size() < 3 ? bytes.size() : 3); q < end; ++q)
    FTail = ((FTail << 8) | *q) & 0xFFFFFF;
  auto byteBefore = [&](const unsigned char* q) { return q > start ? q[-1] : static_cast<unsigned char>(tail); };
#ifdef QM_UTF8_AVX2
  if (wideVectors()) {
    p = checkWide(p, end, tail, FCarry, FOk);
    if (!FOk) return false;
  }
#endif
#ifdef __SSE2__
  // 64 bytes at a time: a byte must be a continuation exactly where a lead
  // byte before it asks for one, no byte may be C0h, C1h or F5h and above,
  // and the byte after E0h, EDh, F0h and F4h must lie in its narrower range.
  std::uint64_t carry = FCarry;
  unsigned char before = byteBefore(p);
  while (end - p >= 64) {
    __m128i v[4];
    for (int k = 0; k < 4; ++k) v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    __m128i any = _mm_or_si128(_mm_or_si128(v[0], v[1]), _mm_or_si128(v[2], v[3]));
    if (_mm_movemask_epi8(any) == 0) {
      if (carry) return FOk = false;
      p += 64;
      before = 0;
      continue;
    }
    // Byte classes from thresholds: as signed numbers the bytes from 80h up
    // are negative, so C0h, C2h, E0h, F0h and F5h and up are "above" -65,
    // -63, -33, -17 and -12.
    const std::uint64_t high = highMask(v);
    const std::uint64_t geC0 = aboveMask(v, -65) & high, geC2 = aboveMask(v, -63) & high;
    const std::uint64_t geE0 = aboveMask(v, -33) & high, geF0 = aboveMask(v, -17) & high;
    const std::uint64_t geF5 = aboveMask(v, -12) & high;
    if (geF5 | (geC0 & ~geC2)) return FOk = false;
    const std::uint64_t cont = high & ~geC0;
    const std::uint64_t lead2 = geC0 & ~geE0;
    const std::uint64_t lead3 = geE0 & ~geF0;
    const std::uint64_t lead4 = geF0;
    const std::uint64_t l234 = lead2 | lead3 | lead4, l34 = lead3 | lead4;
    const std::uint64_t owed = (l234 << 1) | (l34 << 2) | (lead4 << 3) | carry;
    if (owed != cont) return FOk = false;
    if (geE0 || before >= 0xE0) {
      // The first continuations after E0h, EDh, F0h and F4h, here or just
      // before, against 90h and A0h.
      const std::uint64_t afterE0 = (equalMask(v, 0xE0) << 1) | (before == 0xE0);
      const std::uint64_t afterED = (equalMask(v, 0xED) << 1) | (before == 0xED);
      const std::uint64_t afterF0 = (equalMask(v, 0xF0) << 1) | (before == 0xF0);
      const std::uint64_t afterF4 = (equalMask(v, 0xF4) << 1) | (before == 0xF4);
      const std::uint64_t ge90 = aboveMask(v, -113) & high, geA0 = aboveMask(v, -97) & high;
      if ((afterE0 & ~geA0) | (afterED & geA0) | (afterF0 & ~ge90) | (afterF4 & ge90)) return FOk = false;
    }
    carry = (l234 >> 63) | (l34 >> 62) | (lead4 >> 61);
    before = p[63];
    p += 64;
  }
  FCarry = carry;
#endif
  // The last bytes, one at a time, starting with the continuations still owed.
  for (; FCarry && p < end; FCarry >>= 1, ++p)
    if (!continues(byteBefore(p), *p)) return FOk = false;
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int len;
    if (c < 0xC2) return FOk = false;  // a continuation, or the longer form of a byte below 80h
    if (c < 0xE0) len = 2;
    else if (c < 0xF0) len = 3;
    else if (c < 0xF5) len = 4;
    else return FOk = false;
    ++p;
    for (int k = 1; k < len; ++k, ++p) {
      if (p >= end) {
        // The sequence goes on past these bytes: what it still needs is owed.
        FCarry = (std::uint64_t{1} << (len - k)) - 1;
        return true;
      }
      if (!continues(p[-1], *p)) return FOk = false;
    }
  }
  return true;
}

}  // namespace qm
