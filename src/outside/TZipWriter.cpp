#include "outside/TZipWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "outside/TDeflateStream.h"

namespace qm {

namespace {
constexpr std::uint64_t kZipLimit = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t kFlushAt = 1 << 18;
// 1980-01-01 00:00, the earliest time a zip entry holds: a package made
// twice from the same data is the same package.
constexpr unsigned kDosTime = 0, kDosDate = (0u << 9) | (1u << 5) | 1u;
constexpr unsigned kUtf8Names = 1u << 11;
constexpr unsigned kVersion = 20;  // deflate
}  // namespace

void TZipWriter::fail(std::string_view reason) const {
  throw std::runtime_error("\"" + FWhat + "\": " + std::string(reason));
}

void TZipWriter::put16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

void TZipWriter::put32(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

TZipWriter::TZipWriter(const std::filesystem::path& path, std::string what)
    : FPath(path), FWhat(what.empty() ? path.string() : std::move(what)) {
  // A name of our own beside the path rather than mkstemp, so the package
  // gets the usual permissions (0666 less the umask) instead of 0600.
  for (int attempt = 0; attempt < 100 && FFd < 0; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%d-%d.zip-part", static_cast<int>(::getpid()), attempt);
    std::string cand = path.string() + suffix;
    FFd = ::open(cand.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (FFd >= 0) FTemp = std::move(cand);
    else if (errno != EEXIST) fail(std::strerror(errno));
  }
  if (FFd < 0) fail(std::strerror(EEXIST));
  FBuf.reserve(kFlushAt + 4096);
}

TZipWriter::~TZipWriter() {
  FPart.reset();  // the deflater may still be writing
  if (FFd >= 0) ::close(FFd);
  if (!FTemp.empty()) ::unlink(FTemp.c_str());
}

void TZipWriter::emit(std::string_view bytes) {
  FBuf.append(bytes);
  FWritten += bytes.size();
  if (FBuf.size() >= kFlushAt) flush();
}

void TZipWriter::flush() {
  const char* p = FBuf.data();
  std::size_t n = FBuf.size();
  while (n > 0) {
    const ssize_t w = ::write(FFd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      FBuf.clear();
      fail(std::strerror(e));
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  FBuf.clear();
}

void TZipWriter::add(std::string_view name, std::string_view bytes) {
  beginPart(name);
  write(bytes);
  endPart();
}

void TZipWriter::beginPart(std::string_view name, int level) {
  if (FFd < 0) fail("the package is already closed");
  if (FPart) fail("a part is begun before the one before it ended");
  if (name.empty() || name.size() > 0xFFFF) fail("a part's name must be 1 to 65535 bytes");
  if (FWritten > kZipLimit) fail("the package would pass 4 GB");
  TEntry e;
  e.name = std::string(name);
  e.offset = FWritten;
  // Sizes and CRC follow the data in a descriptor: the part is written as it is made.
  std::string h;
  put32(h, 0x04034b50);
  put16(h, kVersion);
  put16(h, kUtf8Names | (1u << 3));
  put16(h, 8);
  put16(h, kDosTime);
  put16(h, kDosDate);
  put32(h, 0);
  put32(h, 0);
  put32(h, 0);
  put16(h, static_cast<unsigned>(name.size()));
  put16(h, 0);
  h.append(name);
  emit(h);
  FEntries.push_back(std::move(e));
  FPart = std::make_unique<TDeflateStream>(level, [this](std::string_view deflated) { emit(deflated); });
}

void TZipWriter::write(std::string_view bytes) {
  if (!FPart) fail("no part is begun");
  FPart->write(bytes);
  if (FPart->inSize() > kZipLimit) fail("a part would pass 4 GB");
}

void TZipWriter::endPart() {
  if (!FPart) fail("no part is begun");
  FPart->finish();
  TEntry& e = FEntries.back();
  e.crc = FPart->crc();
  e.size = FPart->inSize();
  e.packed = FPart->outSize();
  FPart.reset();
  if (e.size > kZipLimit || e.packed > kZipLimit) fail("a part would pass 4 GB");
  std::string d;
  put32(d, 0x08074b50);
  put32(d, e.crc);
  put32(d, e.packed);
  put32(d, e.size);
  emit(d);
}

void TZipWriter::close() {
  if (FFd < 0) return;
  if (FPart) fail("the package is closed with a part not ended");
  if (FEntries.size() > 0xFFFF) fail("the package has too many parts");
  const std::uint64_t start = FWritten;
  std::string dir;
  for (const TEntry& e : FEntries) {
    put32(dir, 0x02014b50);
    put16(dir, (3u << 8) | kVersion);  // made on Unix
    put16(dir, kVersion);
    put16(dir, kUtf8Names | (1u << 3));
    put16(dir, 8);
    put16(dir, kDosTime);
    put16(dir, kDosDate);
    put32(dir, e.crc);
    put32(dir, e.packed);
    put32(dir, e.size);
    put16(dir, static_cast<unsigned>(e.name.size()));
    put16(dir, 0);  // extra field
    put16(dir, 0);  // comment
    put16(dir, 0);  // disk
    put16(dir, 0);  // internal attributes
    put32(dir, static_cast<std::uint64_t>(0100644) << 16);  // a regular file, rw-r--r--
    put32(dir, e.offset);
    dir += e.name;
  }
  const std::uint64_t dirSize = dir.size();
  if (start + dirSize > kZipLimit) fail("the package would pass 4 GB");
  put32(dir, 0x06054b50);
  put16(dir, 0);
  put16(dir, 0);
  put16(dir, static_cast<unsigned>(FEntries.size()));
  put16(dir, static_cast<unsigned>(FEntries.size()));
  put32(dir, dirSize);
  put32(dir, start);
  put16(dir, 0);
  emit(dir);
  flush();
  const int fd = FFd;
  FFd = -1;
  if (::close(fd) != 0) fail(std::strerror(errno));
  if (::rename(FTemp.c_str(), FPath.c_str()) != 0) fail(std::strerror(errno));
  FTemp.clear();
}

}  // namespace qm
