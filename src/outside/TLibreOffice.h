#pragma once
#include <atomic>
#include <filesystem>
#include <string_view>

namespace qm {

// LibreOffice started headless for one conversion, with a user profile and
// a temporary folder of its own inside the caller's work folder, so that a
// LibreOffice the user has open neither takes the job over nor is disturbed
// by it, and nothing it writes is left outside that folder.
class TLibreOffice {
 public:
  // Converts `source` into a folder made inside `workFolder` (which the
  // caller owns and removes), as `format` ("docx:MS Word 2007 XML", ...),
  // and gives the file written. A stop request kills LibreOffice and gives
  // an empty path. Throws std::runtime_error naming the source when
  // LibreOffice cannot be started, fails, or writes nothing. `inputFilter`,
  // when given, is the only import filter tried ("MS Excel 97", ...): without
  // it a file no other filter takes is imported as plain text.
  static std::filesystem::path convert(const std::filesystem::path& source, std::string_view format,
                                       const std::filesystem::path& workFolder,
                                       const std::atomic<bool>* stop = nullptr, std::string_view inputFilter = {});

  // A local path as a file URL, every byte outside the unreserved set escaped.
  static std::string fileUrl(const std::filesystem::path& path);
};

}  // namespace qm
