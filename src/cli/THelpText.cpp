/*
 * Word-wraps help text at blanks for the commands' usage screens.
 */
#include "cli/THelpText.h"

namespace qm {

std::string THelpText::wrapped(std::string_view text, std::size_t indent, std::size_t width, std::size_t start) {
  std::string out;
  std::size_t lineLength = start;
  bool lineEmpty = true;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t blank = text.find(' ', from);
    if (blank == std::string_view::npos) blank = text.size();
    const std::string_view word = text.substr(from, blank - from);
    from = blank + 1;
    // Runs of blanks give empty words, which are dropped, so several blanks print as one.
    if (word.empty()) continue;
    // Only a line that already holds a word is broken, so an overlong word stands alone beyond
    // width.
    if (!lineEmpty && lineLength + 1 + word.size() > width) {
      out += '\n';
      out.append(indent, ' ');
      lineLength = indent;
      lineEmpty = true;
    }
    if (!lineEmpty) {
      out += ' ';
      ++lineLength;
    }
    out += word;
    lineLength += word.size();
    lineEmpty = false;
  }
  out += '\n';
  return out;
}

}  // namespace qm
