#include "core/TFileText.h"

#include "core/TUtf8Check.h"
#include "core/TextUtils.h"

#include <cerrno>
#include <cstdint>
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

bool TFileText::IsValidUtf8(std::string_view bytes) {
  TUtf8Check check;
  return check.feed(bytes) && check.finish();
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

TLoadedText TFileText::Load(bool checkUtf8) const {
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
  if (!checkUtf8 && !(len >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") &&
      !(len >= 2 && (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF"))) {
    TLoadedText unchecked(map, len, bytes);
    unchecked.setUnverifiedUtf8(true);
    return unchecked;
  }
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
