#include "engine/readers/TColumnNames.h"

#include "core/TextUtils.h"

namespace qm {

// The exact spelling is tried first. On a miss, the lower-case form gets the next column number if
// new. Example: "Nome" then "NOME" gives column 0, with exact false.
TColumnNames::TMatch TColumnNames::find(std::string_view name) {
  auto it = FBySpelling.find(name);
  if (it != FBySpelling.end()) return it->second;
  auto [at, isNew] = FByLower.try_emplace(text::lowerUtf8(name), static_cast<std::uint32_t>(FNames.size()));
  if (isNew) FNames.emplace_back(name);
  const TMatch m{at->second, FNames[at->second] == name};
  FBySpelling.emplace(std::string(name), m);
  return m;
}

}  // namespace qm
