#pragma once
#include <deque>
#include <filesystem>
#include <string>
#include <string_view>

struct zip;

namespace qm {

// A zip package written part by part and completed by close(): until then
// nothing stands at the path, so an error leaves no half-written package.
class TZipWriter {
 public:
  // Throws std::runtime_error naming the file when it cannot be created.
  explicit TZipWriter(const std::filesystem::path& path);
  ~TZipWriter();
  TZipWriter(const TZipWriter&) = delete;
  TZipWriter& operator=(const TZipWriter&) = delete;

  // Parts are stored in the order they are added, deflated.
  void add(std::string_view name, std::string bytes);
  // Writes the package; throws naming the file when it cannot.
  void close();

 private:
  std::filesystem::path FPath;
  zip* FZip = nullptr;
  std::deque<std::string> FParts;  // libzip reads the bytes only at close
};

}  // namespace qm
