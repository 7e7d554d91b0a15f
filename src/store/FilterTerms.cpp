#include "store/FilterTerms.h"

#include "core/TextUtils.h"

namespace qm::store {

namespace {

// The quoted term starting at s[i] == '"'; i ends just past the closing quote.
std::string readQuoted(std::string_view s, std::size_t& i) {
  std::string r;
  ++i;
  while (i < s.size()) {
    if (s[i] == '"') {
      if (i + 1 < s.size() && s[i + 1] == '"') {
        r += '"';
        i += 2;
        continue;
      }
      ++i;
      return r;
    }
    r += s[i++];
  }
  return r;
}

}  // namespace

std::vector<std::string> splitFilterTerms(std::string_view filtro) {
  std::vector<std::string> terms;
  std::size_t i = 0;
  const std::size_t n = filtro.size();
  auto skipBlanks = [&] {
    while (i < n && text::isBlank(filtro[i])) ++i;
  };
  skipBlanks();
  while (i < n) {
    std::string term;
    if (filtro[i] == '"') {
      term = readQuoted(filtro, i);
    } else {
      // An unquoted term ends at a blank or comma; a quote inside it is kept.
      const std::size_t b = i;
      while (i < n && !text::isBlank(filtro[i]) && filtro[i] != ',') ++i;
      term.assign(filtro.substr(b, i - b));
    }
    const std::string_view trimmed = text::trim(term);
    if (!trimmed.empty()) terms.emplace_back(trimmed);
    skipBlanks();
    if (i < n && filtro[i] == ',') {
      ++i;
      skipBlanks();
    }
  }
  return terms;
}

std::string likeContainsPattern(std::string_view term) {
  std::string p = "%";
  p.reserve(term.size() + 2);
  for (char c : term) {
    if (c == '%' || c == '_' || c == '\\') p += '\\';
    p += c;
  }
  p += '%';
  return p;
}

}  // namespace qm::store
