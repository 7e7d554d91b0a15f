#include "core/TFileText.h"

#include "core/TextUtils.h"

#include <cerrno>
#include <cstdint>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

namespace {

// Windows-1252 bytes 80h..9Fh; the rest of the upper half is Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string fromUtf16(std::string_view b, bool bigEndian) {
  std::string out;
  out.reserve(b.size());
  auto unit = [&](std::size_t i) -> char16_t {
    unsigned char x = static_cast<unsigned char>(b[i]), y = static_cast<unsigned char>(b[i + 1]);
    return static_cast<char16_t>(bigEndian ? (x << 8) | y : (y << 8) | x);
  };
  std::size_t n = b.size() & ~std::size_t{1};
  for (std::size_t i = 0; i < n; i += 2) {
    char32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < n) {
      char32_t lo = unit(i + 2);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        text::appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        i += 2;
        continue;
      }
    }
    if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;  // a lone surrogate cannot be written as UTF-8
    text::appendUtf8(out, u);
  }
  return out;
}

}  // namespace

namespace {

// Walks one position at a time; used for the last bytes of the data.
bool validUtf8Tail(const unsigned char* p, const unsigned char* end) {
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
    else return false;
    if (end - p < len) return false;
    for (int k = 1; k < len; ++k)
      if ((p[k] & 0xC0) != 0x80) return false;
    p += len;
  }
  return true;
}

#ifdef __SSE2__
// Bit i set where byte i of the 64 has (byte & mask) == value.
inline std::uint64_t classMask(const __m128i v[4], int mask, int value) {
  const __m128i m = _mm_set1_epi8(static_cast<char>(mask)), want = _mm_set1_epi8(static_cast<char>(value));
  std::uint64_t r = 0;
  for (int k = 0; k < 4; ++k)
    r |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v[k], m), want))))
         << (16 * k);
  return r;
}
#endif

}  // namespace

bool TFileText::IsValidUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
#ifdef __SSE2__
  // 64 bytes at a time: a byte must be a continuation exactly where a lead
  // byte before it asks for one, and no byte may be F8h or above.
  std::uint64_t carry = 0;  // continuations still owed to the next block
  while (end - p >= 64) {
    __m128i v[4];
    for (int k = 0; k < 4; ++k) v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    __m128i any = _mm_or_si128(_mm_or_si128(v[0], v[1]), _mm_or_si128(v[2], v[3]));
    if (_mm_movemask_epi8(any) == 0) {
      if (carry) return false;
      p += 64;
      continue;
    }
    const std::uint64_t cont = classMask(v, 0xC0, 0x80);
    const std::uint64_t lead2 = classMask(v, 0xE0, 0xC0);
    const std::uint64_t lead3 = classMask(v, 0xF0, 0xE0);
    const std::uint64_t lead4 = classMask(v, 0xF8, 0xF0);
    const std::uint64_t bad = classMask(v, 0xF8, 0xF8);
    if (bad) return false;
    const std::uint64_t l234 = lead2 | lead3 | lead4, l34 = lead3 | lead4;
    const std::uint64_t owed = (l234 << 1) | (l34 << 2) | (lead4 << 3) | carry;
    if (owed != cont) return false;
    carry = (l234 >> 63) | (l34 >> 62) | (lead4 >> 61);
    p += 64;
  }
  // The owed continuations must open the tail.
  for (int k = 0; carry; ++k, carry >>= 1) {
    if (!(carry & 1)) continue;
    if (p + k >= end || (p[k] & 0xC0) != 0x80) return false;
    if (carry == 1) {
      p += k + 1;
      carry = 0;
      break;
    }
  }
#endif
  return validUtf8Tail(p, end);
}

TTextEncoding TFileText::DetectEncoding(std::string_view b) {
  if (b.size() >= 3 && b.substr(0, 3) == "\xEF\xBB\xBF") return TTextEncoding::Utf8Bom;
  if (b.size() >= 2 && b.substr(0, 2) == "\xFF\xFE") return TTextEncoding::Utf16LE;
  if (b.size() >= 2 && b.substr(0, 2) == "\xFE\xFF") return TTextEncoding::Utf16BE;
  if (IsValidUtf8(b)) return TTextEncoding::Utf8;
  return TTextEncoding::Windows1252;
}

std::string TFileText::ToUtf8(std::string&& bytes, TTextEncoding enc) {
  switch (enc) {
    case TTextEncoding::Utf8:
      return std::move(bytes);
    case TTextEncoding::Utf8Bom:
      bytes.erase(0, 3);
      return std::move(bytes);
    case TTextEncoding::Utf16LE:
      return fromUtf16(std::string_view(bytes).substr(2), false);
    case TTextEncoding::Utf16BE:
      return fromUtf16(std::string_view(bytes).substr(2), true);
    case TTextEncoding::Windows1252: {
      std::string out;
      out.reserve(bytes.size() + bytes.size() / 8);
      for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) out += ch;
        else text::appendUtf8(out, c < 0xA0 ? kCp1252High[c - 0x80] : c);
      }
      return out;
    }
  }
  return std::move(bytes);
}

std::string TFileText::ReadAllBytes(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("Cannot open file \"" + path.string() + "\": " + std::strerror(errno));
  struct stat st {};
  ::fstat(fd, &st);
  std::string data;
  data.resize(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0));
  std::size_t got = 0;
  for (;;) {
    if (got == data.size()) data.resize(data.size() + 65536);
    ssize_t n = ::read(fd, data.data() + got, data.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      throw std::runtime_error("Cannot read file \"" + path.string() + "\": " + std::strerror(e));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  data.resize(got);
  return data;
}

TLoadedText TFileText::Load() const {
  int fd = ::open(FFileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("Cannot open file \"" + FFileName.string() + "\": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
    // Not a plain file (a pipe, say) or empty: read it the ordinary way.
    ::close(fd);
    return TLoadedText(LoadContent());
  }
  std::size_t len = static_cast<std::size_t>(st.st_size);
  void* map = ::mmap(nullptr, len, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) return TLoadedText(LoadContent());
  std::string_view bytes(static_cast<const char*>(map), len);
  TTextEncoding enc = DetectEncoding(bytes);
  if (enc == TTextEncoding::Utf8) return TLoadedText(map, len, bytes);
  if (enc == TTextEncoding::Utf8Bom) return TLoadedText(map, len, bytes.substr(3));
  std::string converted = ToUtf8(std::string(bytes), enc);
  ::munmap(map, len);
  return TLoadedText(std::move(converted));
}

std::string TFileText::LoadContent() const {
  std::string bytes = ReadAllBytes(FFileName);
  TTextEncoding enc = DetectEncoding(bytes);
  return ToUtf8(std::move(bytes), enc);
}

}  // namespace qm
