#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qm {

// Column names gathered from records as they are read: a name makes a new
// column unless one equal to it ignoring case is there already, and the
// column keeps the spelling first met. Each spelling is folded to lower
// case once, so matching a member to its column costs one look-up.
class TColumnNames {
 public:
  struct TMatch {
    std::uint32_t column;
    bool exact;  // spelled as the column is
  };
  TMatch find(std::string_view name);
  const std::vector<std::string>& names() const { return FNames; }

 private:
  struct THash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, TMatch, THash, std::equal_to<>> FBySpelling;
  std::unordered_map<std::string, std::uint32_t> FByLower;
  std::vector<std::string> FNames;
};

}  // namespace qm
