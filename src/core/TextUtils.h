#pragma once
// Byte-level helpers shared by every reader and writer. Texts are UTF-8 in
// std::string; these helpers never copy unless they must build a new text.
#include <cstddef>
#include <string>
#include <string_view>

#include "core/TByteScanner.h"

namespace qm::text {

// Blank and control characters: everything with a code of 32 or less.
inline bool isBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

inline std::string_view trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && isBlank(s[b])) ++b;
  while (e > b && isBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Appends one code point in UTF-8.
void appendUtf8(std::string& out, char32_t cp);

// Walks a text line by line; a line ends at CR LF, a lone CR or a lone LF,
// and a final line break does not make an extra empty line.
class TLineReader {
 public:
  explicit TLineReader(std::string_view text) : FText(text), FBreaks(text, '\n', '\r', '\n', '\r') {}
  bool next(std::string_view& line);
  // Offset just past the line break of the line last returned.
  std::size_t position() const { return FPos; }
  // Continues from an offset that starts a line.
  void seek(std::size_t pos) { FPos = pos; }

 private:
  std::string_view FText;
  std::size_t FPos = 0;
  TByteScanner FBreaks;
};

// Lines of a text as the reader cuts them.
std::size_t countLines(std::string_view text);

// Up to n lines from the start of a text, as the reader cuts them, counted
// 64 bytes at a time: where the last of them ends (past its break) and how
// many there were (fewer than n only when the text runs out).
struct TSkippedLines {
  std::size_t offset = 0;
  std::size_t lines = 0;
};
TSkippedLines skipLines(std::string_view text, std::size_t n);

std::string lowerAscii(std::string_view s);
void appendReplacing(std::string& out, std::string_view s, std::string_view from, std::string_view to);
std::string replaceAll(std::string_view s, std::string_view from, std::string_view to);
bool equalsIgnoreCaseAscii(std::string_view a, std::string_view b);

// Locale-aware lower-casing of file extensions; UTF-8 in, UTF-8 out.
std::string lowerUtf8(std::string_view s);

// Number of characters (code points) in a UTF-8 text, and its first n characters.
std::size_t utf8Length(std::string_view s);
std::string_view utf8Prefix(std::string_view s, std::size_t n);

// A path component as bytes, and the last component of a path given as text.
std::string_view lastComponent(std::string_view path);

}  // namespace qm::text
