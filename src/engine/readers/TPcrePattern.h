#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct pcre2_real_code_8;

namespace qm {

// Where one match, or one capturing group of it, lies in the subject.
struct TPcreSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t size() const { return end - begin; }
};

// One PCRE2 pattern, compiled once (with JIT where the library has it) and
// then shared read-only; the matching state is kept per thread.
//
// Patterns work on the bytes of UTF-8 text, not in UTF mode: every character
// the patterns name is ASCII, so a match never splits a character, and a text
// with a malformed sequence cannot make a match fail. Any of CR, LF and CR LF
// ends a line for "^" and "$", as the multi-table text treats them alike.
class TPcrePattern {
 public:
  enum : unsigned { kNaoVazio = 1, kMultiLinha = 2 };

  // Throws std::logic_error when the pattern does not compile.
  TPcrePattern(std::string_view pattern, unsigned opcoes);
  ~TPcrePattern();
  TPcrePattern(const TPcrePattern&) = delete;
  TPcrePattern& operator=(const TPcrePattern&) = delete;

  // The first match that starts between `from` and `lastStart` (both
  // included) and ends within `subject`; `groups[0]` gets the match and
  // groups[1..n-1] the capturing groups (an unset group is empty at 0).
  // Limiting the start keeps a search that cannot succeed beyond a point
  // from walking the rest of the subject for each candidate start there.
  bool find(std::string_view subject, std::size_t from, TPcreSpan* groups, int n,
            std::size_t lastStart = static_cast<std::size_t>(-1)) const;

  // The subject with every match, from left to right, replaced by `by`.
  std::string replaceAll(std::string_view subject, std::string_view by) const;

 private:
  pcre2_real_code_8* FCode = nullptr;
  std::uint32_t FMatchOptions = 0;
  std::string FPattern;
};

}  // namespace qm
