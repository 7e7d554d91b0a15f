#pragma once
#include <filesystem>
#include <string_view>

namespace qm {

// A private folder under the system's temporary folder (mode 0700), removed
// with everything in it when the object goes, whether the work in it ended
// well, failed or was stopped.
class TTempFolder {
 public:
  // Throws std::runtime_error when the folder cannot be made.
  explicit TTempFolder(std::string_view prefix = "quillmar");
  ~TTempFolder();
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  const std::filesystem::path& path() const { return FPath; }

 private:
  std::filesystem::path FPath;
};

}  // namespace qm
