#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

class TDeflateStream;
class TZipReader;

// A zip package written part by part into a sink (an output file's
// writes), in order, and completed by close(): the sink decides where the
// bytes go and when the file takes its name, so a package lands as every
// other output does. A part is written whole by add(), in pieces as it is
// made (beginPart, write, endPart), never held whole in memory, or copied
// from another package as it is stored there (copyPart). Packages stay
// below 4 GB (no zip64): a larger part is an error naming the package.
class TZipWriter {
 public:
  // Takes the package's bytes in order; what it throws ends the package and
  // reaches the caller unchanged, at the call that comes next when it was
  // thrown on the deflater's thread.
  using TSink = std::function<void(std::string_view)>;

  // `what` names the package in the errors of its own.
  TZipWriter(TSink sink, std::string what);
  // A package made whole at a path, for small packages made at once: it is
  // held until close() writes it there (replacing a file there), so that a
  // package dropped before close() leaves nothing at the path.
  explicit TZipWriter(const std::filesystem::path& path, std::string what = {});
  ~TZipWriter();
  TZipWriter(const TZipWriter&) = delete;
  TZipWriter& operator=(const TZipWriter&) = delete;

  // Parts are stored in the order they are added, deflated.
  void add(std::string_view name, std::string_view bytes);
  // `level` is zlib's: a large part made while the package is written is
  // better served by a fast one.
  void beginPart(std::string_view name, int level = kSmallest);
  void write(std::string_view bytes);
  void endPart();
  // The part `name` of `from`, stored under `as` (its own name when empty)
  // with the bytes it has there, neither inflated nor deflated again; a part
  // stored with a method other than deflate or none is inflated and deflated
  // anew. Throws naming the source package and part when it cannot be read.
  void copyPart(const TZipReader& from, std::string_view name, std::string_view as = {});
  // Writes the directory; the package is complete once the sink has it.
  // Throws naming the package when it cannot.
  void close();

  static constexpr int kSmallest = 6;  // zlib's default: small parts, any reader
  static constexpr int kFast = 1;

 private:
  struct TEntry {
    std::string name;
    std::uint64_t offset = 0;
    std::uint32_t crc = 0;
    std::uint64_t packed = 0, size = 0;
    unsigned method = 8;
    bool descriptor = true;  // sizes and CRC follow the data
  };
  [[noreturn]] void fail(std::string_view reason) const;
  void emit(std::string_view bytes);
  void startEntry(std::string_view name);
  void localHeader(const TEntry& e);
  static void put16(std::string& out, unsigned v);
  static void put32(std::string& out, std::uint64_t v);

  TSink FSink;
  std::string FWhat;
  std::filesystem::path FPath;  // a package made whole at a path: written there at close()
  std::string FHeld;            // its bytes until then
  bool FClosed = false;
  std::uint64_t FWritten = 0;   // bytes of the package so far
  std::vector<TEntry> FEntries;
  std::unique_ptr<TDeflateStream> FPart;
};

}  // namespace qm
