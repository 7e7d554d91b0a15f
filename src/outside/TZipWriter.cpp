/*
 * Writes a zip package as a stream of bytes handed to a sink. Each part gets a local header, its
 * data and, when made on the fly, a data descriptor; close() then appends the central directory
 * built from the entries recorded on the way. startEntry records where each header starts,
 * localHeader and endPart write the per-part records, and FWritten tracks the running offset those
 * records depend on. Each size and offset is checked against kZipLimit before it is written, since
 * put32 keeps only the low four bytes.
 */
#include "outside/TZipWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "outside/TDeflateStream.h"
#include "outside/TZipReader.h"

namespace qm {

namespace {
// 4294967295, the largest value a 32-bit size or offset field holds.
constexpr std::uint64_t kZipLimit = std::numeric_limits<std::uint32_t>::max();
// 1980-01-01 00:00, the earliest time a zip entry holds: a package made
// twice from the same data is the same package.
constexpr unsigned kDosTime = 0, kDosDate = (0u << 9) | (1u << 5) | 1u;
// General-purpose flag bit 11: entry names are UTF-8.
constexpr unsigned kUtf8Names = 1u << 11;
// Flag bit 3: the CRC and sizes are zero in the local header and come in a descriptor after the
// data.
constexpr unsigned kDescriptor = 1u << 3;
constexpr unsigned kVersion = 20;  // deflate
constexpr unsigned kStored = 0, kDeflated = 8;
}  // namespace

// Every error is prefixed with the package's name, e.g. "\"out.xlsx\": the package has too many
// parts".
void TZipWriter::fail(std::string_view reason) const {
  throw std::runtime_error("\"" + FWhat + "\": " + std::string(reason));
}

// Little-endian, as zip requires: 0x1234 appends 0x34 then 0x12.
void TZipWriter::put16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

void TZipWriter::put32(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

TZipWriter::TZipWriter(TSink sink, std::string what) : FSink(std::move(sink)), FWhat(std::move(what)) {}

TZipWriter::TZipWriter(const std::filesystem::path& path, std::string what)
    : FWhat(what.empty() ? path.string() : std::move(what)), FPath(path) {
  // The sink holds `this`, so the whole package collects in FHeld until close().
  FSink = [this](std::string_view bytes) { FHeld.append(bytes); };
}

TZipWriter::~TZipWriter() {
  FPart.reset();  // the deflater may still be handing bytes to the sink
}

// FWritten grows only after the sink returns, so bytes a throwing sink refused are not counted.
void TZipWriter::emit(std::string_view bytes) {
  if (bytes.empty()) return;
  FSink(bytes);  // what it throws names its own file and reaches the caller as it is
  FWritten += bytes.size();
}

void TZipWriter::add(std::string_view name, std::string_view bytes) {
  beginPart(name);
  write(bytes);
  endPart();
}

void TZipWriter::startEntry(std::string_view name) {
  if (FClosed) fail("the package is already closed");
  if (FPart) fail("a part is begun before the one before it ended");
  // The name's length goes in a 16-bit field.
  if (name.empty() || name.size() > 0xFFFF) fail("a part's name must be 1 to 65535 bytes");
  // The entry's offset must fit the directory's 32-bit field.
  if (FWritten > kZipLimit) fail("the package would pass 4 GB");
  TEntry& e = FEntries.emplace_back();
  e.name = std::string(name);
  // The directory written at close() points back at this offset.
  e.offset = FWritten;
}

void TZipWriter::localHeader(const TEntry& e) {
  std::string h;
  put32(h, 0x04034b50);
  put16(h, kVersion);
  put16(h, kUtf8Names | (e.descriptor ? kDescriptor : 0u));
  // Deflate (8) unless copyPart set the source's method.
  put16(h, e.method);
  put16(h, kDosTime);
  put16(h, kDosDate);
  // With a descriptor, sizes and CRC follow the data: the part is written as it is made.
  put32(h, e.descriptor ? 0 : e.crc);
  put32(h, e.descriptor ? 0 : e.packed);
  put32(h, e.descriptor ? 0 : e.size);
  put16(h, static_cast<unsigned>(e.name.size()));
  put16(h, 0);
  h.append(e.name);
  emit(h);
}

void TZipWriter::beginPart(std::string_view name, int level) {
  startEntry(name);
  localHeader(FEntries.back());
  // Deflated bytes go straight to emit as the deflater makes them, so a part is never held whole.
  FPart = std::make_unique<TDeflateStream>(level, [this](std::string_view deflated) { emit(deflated); });
}

void TZipWriter::write(std::string_view bytes) {
  if (!FPart) fail("no part is begun");
  FPart->write(bytes);
  if (FPart->inSize() > kZipLimit) fail("a part would pass 4 GB");
}

void TZipWriter::endPart() {
  if (!FPart) fail("no part is begun");
  // Flushes the deflater's last bytes through emit before its totals are read.
  FPart->finish();
  TEntry& e = FEntries.back();
  e.crc = FPart->crc();
  e.size = FPart->inSize();
  e.packed = FPart->outSize();
  // The part is closed before the size check, so a failure leaves no part open.
  FPart.reset();
  if (e.size > kZipLimit || e.packed > kZipLimit) fail("a part would pass 4 GB");
  std::string d;
  // The data descriptor, with its signature, carrying what the local header left as zero.
  put32(d, 0x08074b50);
  put32(d, e.crc);
  put32(d, e.packed);
  put32(d, e.size);
  emit(d);
}

void TZipWriter::copyPart(const TZipReader& from, std::string_view name, std::string_view as) {
  const std::string_view target = as.empty() ? name : as;
  const TZipReader::TStoredPart stored = from.stored(name);
  if (stored.method != kStored && stored.method != kDeflated) {
    // A method Office does not write: the part is made again, deflated.
    beginPart(target);
    from.stream(name, [&](std::string_view bytes) { write(bytes); });
    endPart();
    return;
  }
  // Checked before any byte is written, since the source's sizes are known up front.
  if (stored.size > kZipLimit || stored.packed > kZipLimit) fail("a part would pass 4 GB");
  startEntry(target);
  TEntry& e = FEntries.back();
  e.method = stored.method;
  e.crc = stored.crc;
  e.size = stored.size;
  e.packed = stored.packed;
  // The CRC and sizes are known from the source, so they go in the local header and no descriptor
  // follows.
  e.descriptor = false;
  localHeader(e);
  // The bytes as they lie in the other package, as many as its directory says.
  std::uint64_t copied = 0;
  from.streamStored(name, [&](std::string_view bytes) {
    copied += bytes.size();
    emit(bytes);
  });
  // A raw copy is checked only by its length; its CRC is carried over, not computed again.
  if (copied != e.packed) fail("the part \"" + std::string(name) + "\" is shorter than its package says");
}

void TZipWriter::close() {
  if (FClosed) return;
  if (FPart) fail("the package is closed with a part not ended");
  // The directory's entry counts are 16-bit fields.
  if (FEntries.size() > 0xFFFF) fail("the package has too many parts");
  const std::uint64_t start = FWritten;
  std::string dir;
  for (const TEntry& e : FEntries) {
    put32(dir, 0x02014b50);
    put16(dir, (3u << 8) | kVersion);  // made on Unix
    put16(dir, kVersion);
    put16(dir, kUtf8Names | (e.descriptor ? kDescriptor : 0u));
    put16(dir, e.method);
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
    // External attributes: the Unix mode sits in the upper 16 bits.
    put32(dir, static_cast<std::uint64_t>(0100644) << 16);  // a regular file, rw-r--r--
    put32(dir, e.offset);
    dir += e.name;
  }
  const std::uint64_t dirSize = dir.size();
  // Both the directory's size and its offset go in 32-bit fields of the end record.
  if (start + dirSize > kZipLimit) fail("the package would pass 4 GB");
  // End of central directory: disk numbers 0, the entry count for this disk and in all, the
  // directory's size and offset, and no comment.
  put32(dir, 0x06054b50);
  put16(dir, 0);
  put16(dir, 0);
  put16(dir, static_cast<unsigned>(FEntries.size()));
  put16(dir, static_cast<unsigned>(FEntries.size()));
  put32(dir, dirSize);
  put32(dir, start);
  put16(dir, 0);
  emit(dir);
  // Marked closed before the file is written, so a second close() returns at once.
  FClosed = true;
  if (FPath.empty()) return;

  // A package made whole at a path: written there now, or not at all.
  const int fd = ::open(FPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) fail(std::strerror(errno));
  const char* p = FHeld.data();
  std::size_t n = FHeld.size();
  int err = 0;
  // Loops over partial writes and retries a write interrupted by a signal; any other error stops
  // the loop.
  while (n > 0 && err == 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno != EINTR) err = errno;
      continue;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  // A failure of close() is kept only when no write failed before it.
  if (::close(fd) != 0 && err == 0) err = errno;
  // Frees the held bytes whether or not the write succeeded.
  FHeld = std::string();
  if (err != 0) {
    ::unlink(FPath.c_str());
    fail(std::strerror(err));
  }
}

}  // namespace qm
