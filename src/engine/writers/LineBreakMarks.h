#pragma once
#include <string_view>

#include "engine/TOutputFile.h"

namespace qm {

// Writes a line of the multi-table text with each "/#13" mark turned back
// into the line break it stands for, then the line's own CR LF.
inline void writeLineRestoringBreaks(TOutputFile& out, std::string_view line) {
  std::size_t pos = 0;
  for (std::size_t m; (m = line.find("/#13", pos)) != std::string_view::npos; pos = m + 4) {
    out.write(line.substr(pos, m - pos));
    out.write("\r\n");
  }
  out.write(line.substr(pos));
  out.write("\r\n");
}

}  // namespace qm
