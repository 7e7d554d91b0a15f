/*
 * Wraps a compiled PCRE2 pattern with its match data. On top of it sit two reference routines: one
 * turns layout text into ";"-separated table blocks wherever a line holds a run of two or more
 * blanks, and the other lists e-mail addresses one per line. Tests run the readers' own scans
 * against these and expect the same output.
 */
#pragma once
// A compiled PCRE2 pattern for the differential tests: the hand scans of the
// readers must find exactly what the patterns they stand for find.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qmtest {

class PcrePattern {
 public:
  // A pattern that fails to compile throws, and its error code and offset are dropped. The match
  // data is sized from the compiled pattern, so it holds every group's offsets.
  PcrePattern(const char* pattern, uint32_t options, uint32_t matchOptions = 0) : FMatchOptions(matchOptions) {
    int err = 0;
    PCRE2_SIZE at = 0;
    FCode = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, options, &err, &at, nullptr);
    if (!FCode) throw std::runtime_error("pattern does not compile");
    FData = pcre2_match_data_create_from_pattern(FCode, nullptr);
  }
  // Both handles are owned here, and copying is deleted so no two objects free the same handles.
  ~PcrePattern() {
    pcre2_match_data_free(FData);
    pcre2_code_free(FCode);
  }
  PcrePattern(const PcrePattern&) = delete;
  PcrePattern& operator=(const PcrePattern&) = delete;

  // Every match, left to right, each search starting where the last match ended.
  std::vector<std::pair<std::size_t, std::size_t>> all(std::string_view s) const {
    std::vector<std::pair<std::size_t, std::size_t>> found;
    std::size_t from = 0;
    // The search may start at s.size() so that a match at the very end is still tried.
    while (from <= s.size()) {
      const int rc =
          pcre2_match(FCode, reinterpret_cast<PCRE2_SPTR>(s.data()), s.size(), from, FMatchOptions, FData, nullptr);
      if (rc == PCRE2_ERROR_NOMATCH) break;
      if (rc < 0) throw std::runtime_error("match failed");
      const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(FData);
      found.emplace_back(ov[0], ov[1]);
      // An empty match would leave from where it was and loop forever, so it throws. gap avoids
      // such matches through PCRE2_NOTEMPTY.
      if (ov[1] == ov[0]) throw std::runtime_error("empty match");
      from = ov[1];
    }
    return found;
  }

 private:
  pcre2_code* FCode = nullptr;
  pcre2_match_data* FData = nullptr;
  uint32_t FMatchOptions;
};

// The table step of the PDF reader written over the pattern "\s{2,}" itself.
inline std::string referenceLayoutToCsv(std::string_view layout) {
  // Static, so it is compiled once for all calls.
  static const PcrePattern gap("\\s{2,}", 0, PCRE2_NOTEMPTY);
  std::vector<std::string_view> lines;
  std::size_t start = 0, i = 0;
  // CR, LF and CR LF each end one line. A last line without a break is kept, and a text ending in
  // a break adds no empty line.
  while (i < layout.size()) {
    if (layout[i] == '\r' || layout[i] == '\n') {
      lines.push_back(layout.substr(start, i - start));
      i += (layout[i] == '\r' && i + 1 < layout.size() && layout[i + 1] == '\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < layout.size()) lines.push_back(layout.substr(start));
  // Bytes up to 32, the control characters and the space, are trimmed from both ends.
  auto trim = [](std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
    return s;
  };
  std::string out;
  bool open = false;
  int n = 0;
  for (std::string_view line : lines) {
    const auto matches = gap.all(line);
    if (!matches.empty()) {
      // Each run of lines with a gap forms one table, headed "##tableN" with N counting from 1; a
      // line without a gap closes it with "##/" and is copied as it is.
      if (!open) out += "##table" + std::to_string(++n) + "\r\n";
      open = true;
      std::size_t from = 0;
      std::string row;
      // k goes one past the last match to take the field after the final gap. For example, "a  b
      // c" gives "a";"b";"c", and "  a" gives ;"a", because an empty piece leaves its field empty.
      for (std::size_t k = 0; k <= matches.size(); ++k) {
        const std::size_t to = k < matches.size() ? matches[k].first : line.size();
        const std::string_view piece = trim(line.substr(from, to - from));
        if (k > 0) row += ';';
        if (!piece.empty()) row += "\"" + std::string(piece) + "\"";
        if (k < matches.size()) from = matches[k].second;
      }
      out += row + "\r\n";
    } else {
      if (open) out += "##/\r\n";
      open = false;
      out += std::string(line) + "\r\n";
    }
  }
  // A table still open at the end of the text is closed too.
  if (open) out += "##/\r\n";
  return out;
}

// E-mail extraction written over the address pattern itself.
inline std::string referenceExtractEmails(std::string_view text) {
  // Matches are taken left to right without overlap; each is written out followed by CR LF.
  static const PcrePattern pattern("([a-zA-Z0-9._%+\\-]+@[a-zA-Z0-9.\\-]+\\.[a-zA-Z]{2,})", PCRE2_CASELESS);
  std::string out;
  for (auto [b, e] : pattern.all(text)) {
    out.append(text.substr(b, e - b));
    out += "\r\n";
  }
  return out;
}

}  // namespace qmtest
