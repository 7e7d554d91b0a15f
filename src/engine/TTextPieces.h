#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// A multi-table text held in pieces that read as if joined by line breaks.
// Big texts travel this way between merge and writers, so none of them is
// ever concatenated into one more copy.
using TTextViews = std::vector<std::string_view>;

// The one text the pieces stand for.
inline std::string joinPieces(const TTextViews& pieces) {
  std::size_t n = 0;
  for (auto p : pieces) n += p.size() + 2;
  std::string s;
  s.reserve(n);
  for (auto p : pieces) {
    s.append(p);
    if (!p.empty() && p.back() != '\n' && p.back() != '\r') s.append("\r\n");
  }
  return s;
}

}  // namespace qm
