#include "engine/TEmailScanner.h"

namespace qm {

namespace {

inline bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isDomainChar(char c) { return isLetter(c) || isDigit(c) || c == '.' || c == '-'; }
inline bool isNameChar(char c) { return isDomainChar(c) || c == '_' || c == '%' || c == '+'; }

}  // namespace

bool TEmailScanner::next(std::string_view& address) {
  const std::string_view t = FText;
  const std::size_t n = t.size();
  while (FPos < n) {
    while (FPos < n && !isNameChar(t[FPos])) ++FPos;
    if (FPos >= n) break;
    // A match starting anywhere in this run of name characters needs the
    // whole run before its "@", so one look decides for the whole run.
    const std::size_t start = FPos;
    std::size_t at = start;
    while (at < n && isNameChar(t[at])) ++at;
    FPos = at;
    if (at >= n || t[at] != '@') continue;
    const std::size_t domain = at + 1;
    std::size_t domainEnd = domain;
    while (domainEnd < n && isDomainChar(t[domainEnd])) ++domainEnd;
    // The last dot with at least one domain character before it and two
    // letters after it; the letters then run as far as they go.
    for (std::size_t q = domainEnd >= domain + 4 ? domainEnd - 3 : domain; q > domain; --q) {
      if (t[q] == '.' && isLetter(t[q + 1]) && isLetter(t[q + 2])) {
        std::size_t end = q + 3;
        while (end < n && isLetter(t[end])) ++end;
        address = t.substr(start, end - start);
        FPos = end;
        return true;
      }
    }
  }
  return false;
}

std::string TEmailScanner::ExtractEmails(std::string_view text) {
  std::string out;
  TEmailScanner scan(text);
  std::string_view a;
  while (scan.next(a)) {
    out.append(a);
    out += "\r\n";
  }
  return out;
}

}  // namespace qm
