#pragma once
#include <atomic>
#include <filesystem>
#include <string_view>

namespace qm {

// LibreOffice started headless for one conversion, with a user profile of
// its own, so that a LibreOffice the user has open neither takes the job
// over nor is disturbed by it.
class TLibreOffice {
 public:
  // Converts `source` into a folder made inside `workFolder` (which the
  // caller owns and removes), as `format` ("docx:MS Word 2007 XML", ...),
  // and gives the file written. A stop request kills LibreOffice and gives
  // an empty path. Throws std::runtime_error naming the source when
  // LibreOffice cannot be started, fails, or writes nothing.
  static std::filesystem::path convert(const std::filesystem::path& source, std::string_view format,
                                       const std::filesystem::path& workFolder,
                                       const std::atomic<bool>* stop = nullptr);

  // A local path as a file URL, every byte outside the unreserved set escaped.
  static std::string fileUrl(const std::filesystem::path& path);
};

}  // namespace qm
