#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace qm {

// Finds e-mail addresses as the pattern
//   ([a-zA-Z0-9._%+\-]+@[a-zA-Z0-9.\-]+\.[a-zA-Z]{2,})
// finds them with letter case ignored: left to right, without overlap, the
// domain running to its last dot that two letters follow. One pass over the
// text, where the pattern would go back over a long run of name characters
// once for every character of it. Letters are the ASCII ones.
class TEmailScanner {
 public:
  explicit TEmailScanner(std::string_view text) : FText(text) {}
  // The next address of the text; false when there is none left.
  bool next(std::string_view& address);

  // Every address of the text in order, repeats included, each followed by CR LF.
  static std::string ExtractEmails(std::string_view text);

 private:
  std::string_view FText;
  std::size_t FPos = 0;
};

}  // namespace qm
