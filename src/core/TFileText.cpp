#include "core/TFileText.h"

#include "core/Prefault.h"
#include "core/TIdiomaCaptions.h"
#include "core/TTestSeam.h"
#include "core/TUtf8Check.h"
#include "core/TextUtils.h"

#include <cerrno>
#include <memory>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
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

namespace {

std::runtime_error notRegular(const std::filesystem::path& path) {
  return std::runtime_error(t("O arquivo ") + path.string() + t(" não é um arquivo comum"));
}

std::runtime_error changedWhileRead(const std::filesystem::path& path) {
  return std::runtime_error(t("O arquivo ") + path.string() + t(" mudou durante a leitura"));
}

std::runtime_error cannotRead(const std::filesystem::path& path, int err) {
  return std::runtime_error("Cannot read file \"" + path.string() + "\": " + std::strerror(err));
}

struct TFd {
  int fd;
  ~TFd() { ::close(fd); }
};

// A read of up to n bytes that goes on after a signal; 0 at the end of the file.
std::size_t readSome(int fd, char* p, std::size_t n, const std::filesystem::path& path) {
  for (;;) {
    const ssize_t got = ::read(fd, p, n);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) throw cannotRead(path, errno);
  }
}

// Reads a file whole into the room `room(size)` gives for its size. Only a
// regular file has an end: a device or a pipe could be read for ever, and
// opening one may wait or act, so it is refused beforehand. The bytes are
// copied, not mapped: a file cut short while a map of it is read faults the
// process; a copy only comes out short, and that is told.
template <class Room>
void readWhole(const std::filesystem::path& path, Room room) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) throw notRegular(path);
  // Not blocking: should a pipe have taken the file's place since, opening it does not wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) throw std::runtime_error("Cannot open file \"" + path.string() + "\": " + std::strerror(errno));
  const TFd closer{fd};
  struct stat before {};
  if (::fstat(fd, &before) != 0) throw cannotRead(path, errno);
  if (!S_ISREG(before.st_mode)) throw notRegular(path);
  if (const TTestSeam::TFileOpened hook = gTestSeam.fileOpened.load()) hook(path);

  const auto size = static_cast<std::size_t>(before.st_size);
  char* const data = room(size);
  std::size_t got = 0;
  while (got < size) {
    const std::size_t n = readSome(fd, data + got, size - got, path);
    if (n == 0) throw changedWhileRead(path);  // cut short
    got += n;
  }
  char more;
  if (readSome(fd, &more, 1, path) != 0) throw changedWhileRead(path);  // grown
  // Written over in place while it was read: the copy may mix old and new bytes.
  struct stat after {};
  if (::fstat(fd, &after) != 0) throw cannotRead(path, errno);
  if (after.st_size != before.st_size || after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
      after.st_mtim.tv_nsec != before.st_mtim.tv_nsec)
    throw changedWhileRead(path);
}

}  // namespace

std::string TFileText::ReadAllBytes(const std::filesystem::path& path) {
  std::string data;
  readWhole(path, [&](std::size_t size) {
    data.resize(size);
    return data.data();
  });
  return data;
}

TLoadedText TFileText::Load(bool checkUtf8) const {
  // A block of its own, not a string: a string would be cleared first, one
  // more pass over every byte of the file.
  std::unique_ptr<char[]> block;
  std::size_t size = 0;
  readWhole(FFileName, [&](std::size_t n) {
    block = std::make_unique_for_overwrite<char[]>(n + TLoadedText::kPadding);
    prefault(block.get(), n);  // one call rather than a trap a page
    std::memset(block.get() + n, 0, TLoadedText::kPadding);
    size = n;
    return block.get();
  });
  const std::string_view b(block.get(), size);
  if (!checkUtf8 && !(b.size() >= 3 && b.substr(0, 3) == "\xEF\xBB\xBF") &&
      !(b.size() >= 2 && (b.substr(0, 2) == "\xFF\xFE" || b.substr(0, 2) == "\xFE\xFF"))) {
    TLoadedText unchecked(std::move(block), size, 0, TLoadedText::kPadding);
    unchecked.setUnverifiedUtf8(true);
    return unchecked;
  }
  const TTextEncoding enc = DetectEncoding(b);
  if (enc == TTextEncoding::Utf8) return TLoadedText(std::move(block), size, 0, TLoadedText::kPadding);
  if (enc == TTextEncoding::Utf8Bom) return TLoadedText(std::move(block), size, 3, TLoadedText::kPadding);
  return TLoadedText(ToUtf8(std::string(b), enc));
}

std::string TFileText::LoadContent() const {
  std::string bytes = ReadAllBytes(FFileName);
  TTextEncoding enc = DetectEncoding(bytes);
  return ToUtf8(std::move(bytes), enc);
}

std::string TFileText::LoadTrimmed() const {
  std::string texto = LoadContent();
  std::size_t b = 0, e = texto.size();
  while (b < e && static_cast<unsigned char>(texto[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(texto[e - 1]) <= ' ') --e;
  if (b) std::memmove(texto.data(), texto.data() + b, e - b);
  texto.resize(e - b);
  return texto;
}

}  // namespace qm
