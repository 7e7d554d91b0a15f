#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace qm {

// Help texts of the commands, whose lists of formats come from the format catalogue.
class THelpText {
 public:
  // `text` cut at blanks into lines of at most `width` characters (a longer
  // word stands alone), every line after the first indented by `indent`
  // blanks; each line ends with a line break. `start`: the column the text
  // begins at, after what precedes it on its first line.
  static std::string wrapped(std::string_view text, std::size_t indent = 0, std::size_t width = 80,
                             std::size_t start = 0);
};

}  // namespace qm
