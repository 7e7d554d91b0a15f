#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct zip;
struct zip_file;

namespace qm {

// A zip package opened for reading (the OOXML formats are zip packages).
// Entries are read by name; every read is bounded, because what a file
// declares about its own sizes cannot be trusted: a read that would pass the
// bound is refused with an error naming the file and the entry.
class TZipReader {
 public:
  // Entries larger than this are refused unless a reader asks for more.
  static constexpr std::uint64_t kDefaultLimit = 1ull << 30;

  // Throws std::runtime_error naming the file when it is not a zip package.
  explicit TZipReader(const std::filesystem::path& path);
  ~TZipReader();
  TZipReader(const TZipReader&) = delete;
  TZipReader& operator=(const TZipReader&) = delete;

  std::vector<std::string> names() const;
  // Entry names are matched exactly, else ignoring letter case and reading
  // a stored backslash as a slash, as Office itself accepts them.
  bool has(std::string_view name) const;
  std::string read(std::string_view name, std::uint64_t limit = kDefaultLimit) const;
  // Hands the entry's bytes over in pieces, as they are inflated.
  void stream(std::string_view name, const std::function<void(std::string_view)>& sink,
              std::uint64_t limit = kDefaultLimit) const;

  // How a part is stored: its compression method (0 none, 8 deflate), the
  // CRC-32 and size of its bytes, and the size they take in the package.
  struct TStoredPart {
    unsigned method = 0;
    std::uint32_t crc = 0;
    std::uint64_t size = 0, packed = 0;
  };
  // Throws naming the file and the part when there is no such part or it is
  // encrypted.
  TStoredPart stored(std::string_view name) const;
  // Hands the part's bytes over as they lie in the package, not inflated.
  void streamStored(std::string_view name, const std::function<void(std::string_view)>& sink) const;

 private:
  std::int64_t locate(std::string_view name) const;
  TStoredPart storedAt(std::int64_t index, std::string_view name) const;
  // Hands the bytes of an open part to `sink` a buffer at a time; past
  // `limit` bytes it throws `tooLong`, naming the part.
  void pump(zip_file* file, std::string_view name, std::uint64_t limit, const std::string& tooLong,
            const std::function<void(std::string_view)>& sink) const;

  std::filesystem::path FPath;
  zip* FZip = nullptr;
};

}  // namespace qm
