#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

class TDeflateStream;

// A zip package written part by part and completed by close(): until then
// the parts go to a file of its own beside the path, so an error or a drop
// leaves nothing at the path but what was there. A part is written whole by
// add(), or in pieces as it is made (beginPart, write, endPart), never held
// whole in memory. Packages stay below 4 GB (no zip64): a larger part is an
// error naming the file.
class TZipWriter {
 public:
  // `what` names the package in error messages (the path when empty).
  // Throws std::runtime_error naming it when the file cannot be created.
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
  // Writes the directory and gives the package its path; throws naming the
  // file when it cannot.
  void close();

  static constexpr int kSmallest = 6;  // zlib's default: small parts, any reader
  static constexpr int kFast = 1;

 private:
  struct TEntry {
    std::string name;
    std::uint64_t offset = 0;
    std::uint32_t crc = 0;
    std::uint64_t packed = 0, size = 0;
  };
  [[noreturn]] void fail(std::string_view reason) const;
  void emit(std::string_view bytes);
  void flush();
  void put16(std::string& out, unsigned v);
  void put32(std::string& out, std::uint64_t v);

  std::filesystem::path FPath;
  std::string FWhat;
  std::string FTemp;
  int FFd = -1;
  std::uint64_t FWritten = 0;  // bytes of the package so far, buffered ones included
  std::string FBuf;
  std::vector<TEntry> FEntries;
  std::unique_ptr<TDeflateStream> FPart;
};

}  // namespace qm
