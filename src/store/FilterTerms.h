#pragma once
// How a user's free-text filter becomes search terms and LIKE patterns.
#include <string>
#include <string_view>
#include <vector>

namespace qm::store {

// Splits a filter into terms: commas and blanks separate terms, and a term in double quotes may hold commas and
// blanks ("" inside it stands for one quote; a missing closing quote takes
// the rest). Terms are trimmed and empty ones dropped.
std::vector<std::string> splitFilterTerms(std::string_view filtro);

// "%term%" with %, _ and the escape character escaped, for "LIKE ? ESCAPE '\'",
// so the term matches literally as a substring.
std::string likeContainsPattern(std::string_view term);

}  // namespace qm::store
