#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "core/TLoadedText.h"

namespace qm {

enum class TTextEncoding { Utf8, Utf8Bom, Utf16LE, Utf16BE, Windows1252 };

// Loads a whole text file as UTF-8, choosing the encoding from its bytes:
// a byte-order mark, else valid UTF-8, else Windows-1252. Only regular files
// are read (after links are followed), and a file that changes while it is
// read is refused, each with an error that names it.
class TFileText {
 public:
  explicit TFileText(std::filesystem::path AFileName) : FFileName(std::move(AFileName)) {}
  std::string LoadContent() const;
  // The same without the blanks and line breaks (bytes up to 32) at its
  // ends, cut off where the text was read rather than in a copy.
  std::string LoadTrimmed() const;
  // The same text without a second copy of a file that is UTF-8 already.
  // With `checkUtf8` false, bytes without a byte-order mark come back
  // unchecked (marked so), for a reader that checks them as it goes.
  TLoadedText Load(bool checkUtf8 = true) const;

  static TTextEncoding DetectEncoding(std::string_view bytes);
  static bool IsValidUtf8(std::string_view bytes);
  // Converts bytes of the given encoding to UTF-8, dropping a matching byte-order mark.
  static std::string ToUtf8(std::string&& bytes, TTextEncoding enc);
  static std::string ReadAllBytes(const std::filesystem::path& path);

 private:
  std::filesystem::path FFileName;
};

}  // namespace qm
