/*
 * Produces the expected reader output for an HTML page with PCRE2 regular expressions, so tests
 * can compare the real reader against it. Pattern owns one compiled expression and offers two
 * operations: a global literal substitution, and the list of one group's text for each match.
 * tableToCsv turns a single table's rows and cells into quoted lines separated by ";". tablesToCsv
 * replaces every table in the page with a numbered block. getText runs the table step first, then
 * the fixed sequence of tag, reference and blank-line substitutions. Every pattern is a
 * function-local static, compiled on first use and shared by all later calls.
 */
#pragma once
// A plain reading of the HTML page conversion, step by step, to compare the
// reader with: every pattern is run as a global substitution over the whole
// text, and every table text is replaced in the whole current text, one
// table after the other, from the last to the first. Slow on large pages (it
// rescans the text per table), so it is for small inputs only.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/TextUtils.h"
#include "engine/readers/THtmlEntityDecoder.h"

namespace qmtest::htmlref {

class Pattern {
 public:
  Pattern(const char* pattern, bool notEmpty, bool multiLine = false) : FNotEmpty(notEmpty) {
    pcre2_compile_context* ctx = pcre2_compile_context_create(nullptr);
    // With ANYCRLF, CR, LF and CRLF all count as line ends, which matters for ^ and $ in the
    // multi-line blank-line pattern.
    pcre2_set_newline(ctx, PCRE2_NEWLINE_ANYCRLF);
    int err = 0;
    PCRE2_SIZE at = 0;
    FCode = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                          multiLine ? PCRE2_MULTILINE : 0u, &err, &at, ctx);
    pcre2_compile_context_free(ctx);
    // A pattern that does not compile throws with its own text as the message; because the
    // patterns are statics, this happens on the first call that needs them.
    if (!FCode) throw std::logic_error(pattern);
  }
  ~Pattern() { pcre2_code_free(FCode); }
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;

  std::string substitute(std::string_view s, std::string_view by) const {
    // The first buffer is the input length plus the replacement length plus 64 bytes; if that is
    // too small, the loop below grows it.
    std::string out(s.size() + by.size() + 64, '\0');
    for (;;) {
      PCRE2_SIZE len = out.size();
      // LITERAL takes the replacement exactly as given, with no group references; OVERFLOW_LENGTH
      // makes a short buffer report the size it needs instead of failing outright.
      const int rc = pcre2_substitute(
          FCode, reinterpret_cast<PCRE2_SPTR>(s.data()), s.size(), 0,
          PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_LITERAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH |
              (FNotEmpty ? PCRE2_NOTEMPTY : 0u),
          nullptr, nullptr, reinterpret_cast<PCRE2_SPTR>(by.data()), by.size(),
          reinterpret_cast<PCRE2_UCHAR*>(out.data()), &len);
      // On NOMEMORY, `len` holds the required size, so a single resize and retry is enough.
      if (rc == PCRE2_ERROR_NOMEMORY) {
        out.resize(len);
        continue;
      }
      if (rc < 0) throw std::runtime_error("substitute failed");
      out.resize(len);
      return out;
    }
  }

  // Every match from left to right: group `g`'s text.
  std::vector<std::string> matches(std::string_view s, int g) const {
    std::vector<std::string> r;
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(FCode, nullptr);
    PCRE2_SIZE from = 0;
    // `from` may equal s.size(), so a match at the very end of the text is still tried.
    while (from <= s.size() &&
           pcre2_match(FCode, reinterpret_cast<PCRE2_SPTR>(s.data()), s.size(), from,
                       FNotEmpty ? PCRE2_NOTEMPTY : 0u, md, nullptr) > 0) {
      const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
      r.emplace_back(s.substr(ov[2 * g], ov[2 * g + 1] - ov[2 * g]));
      // After an empty match, the search restarts one past it so the same spot is not matched
      // forever; with NOTEMPTY set, the normal step is to the end of the match.
      from = ov[1] > ov[0] ? ov[1] : ov[0] + 1;
    }
    pcre2_match_data_free(md);
    return r;
  }

 private:
  pcre2_code* FCode = nullptr;
  bool FNotEmpty;
};

// Searches lowercased copies but cuts from the original. The positions line up because lowerAscii
// changes only ASCII letters and keeps the length.
inline std::string replaceAllIgnoringCase(const std::string& s, const std::string& from, const std::string& to) {
  const std::string ls = qm::text::lowerAscii(s), lf = qm::text::lowerAscii(from);
  std::string out;
  std::size_t pos = 0;
  // Example: s "x<TD>y", from "<td>", to "#": the match is at 1, out becomes "x#", pos moves to 5,
  // and the result is "x#y".
  for (std::size_t at; (at = ls.find(lf, pos)) != std::string::npos; pos = at + from.size())
    out += s.substr(pos, at - pos) + to;
  return out + s.substr(pos);
}

// Decodes only this fixed set of references inside a cell, before the cell is trimmed; any other
// reference is left for the page-wide decode in getText.
inline std::string decodeCell(std::string s) {
  const std::pair<const char*, const char*> refs[] = {
      {"&aacute;", "á"}, {"&eacute;", "é"}, {"&iacute;", "í"}, {"&oacute;", "ó"}, {"&uacute;", "ú"},
      {"&agrave;", "à"}, {"&egrave;", "è"}, {"&igrave;", "ì"}, {"&ograve;", "ò"}, {"&ugrave;", "ù"},
      {"&acirc;", "â"},  {"&ecirc;", "ê"},  {"&icirc;", "î"},  {"&ocirc;", "ô"},  {"&ucirc;", "û"},
      {"&atilde;", "ã"}, {"&otilde;", "õ"}, {"&ccedil;", "ç"}, {"&Aacute;", "Á"}, {"&Eacute;", "É"},
      {"&Iacute;", "Í"}, {"&Oacute;", "Ó"}, {"&Uacute;", "Ú"}, {"&Ccedil;", "Ç"}, {"&nbsp;", " "}};
  // "&nbsp;" becomes a plain space here, so a cell holding only it trims to empty.
  for (const auto& [ref, by] : refs) s = qm::text::replaceAll(s, ref, by);
  return s;
}

inline std::string tableToCsv(const std::string& table) {
  // Both patterns use (?is) so tags match in any case and `.*?` can cross line breaks; the lazy
  // match stops at the first closing tag.
  static const Pattern row("(?is)<tr[^>]*>(.*?)</tr>", true);
  static const Pattern cell("(?is)<t[dh][^>]*>(.*?)</t[dh]>", true);
  std::string out;
  for (const std::string& r : row.matches(table, 1)) {
    std::string line;
    int i = 0;
    for (const std::string& c : cell.matches(r, 1)) {
      // `i` counts cells so that ";" goes before every cell except the first. Example: cells "a",
      // "" and "b" give "a";;"b", because an empty cell adds only its separator.
      if (i++ > 0) line += ";";
      const std::string v(qm::text::trim(decodeCell(c)));
      // A value is quoted as it stands; quotes inside it are not doubled.
      if (!v.empty()) line += "\"" + v + "\"";
    }
    // A row with no cells, or with a single empty cell, gives no line; a row of three empty cells
    // still gives ";;".
    if (!line.empty()) out += line + "\r\n";
  }
  return out;
}

inline std::string tablesToCsv(const std::string& page) {
  // Tables are matched on the original page, so a nested table's first "</table>" ends the outer
  // match.
  static const Pattern table("(?is)<table[^>]*>.*?</table>", true);
  const std::vector<std::string> found = table.matches(page, 0);
  std::string text = page;
  int n = 1;
  // `n` starts at 1 on the last match, so the first table in the page gets the highest number.
  // Each replacement covers every case-blind copy of that table text, so equal tables end up with
  // the number of the one met later in this loop.
  for (auto it = found.rbegin(); it != found.rend(); ++it, ++n)
    text = replaceAllIgnoringCase(text, *it, "\r\n##table" + std::to_string(n) + "\r\n" + tableToCsv(*it) + "\r\n##/\r\n");
  return text;
}

inline std::string getText(const std::string& page) {
  // "blank" is the only multi-line pattern: it removes lines of white space together with the
  // breaks that follow them. "breaks" turns any run of two or more break characters into one CRLF.
  static const Pattern br("(?i)<br\\s*/?>", true), endP("(?i)</p>", true),
      script("(?is)<script[^>]*>.*?</script>", true), style("(?is)<style[^>]*>.*?</style>", true),
      tag("<[^>]+>", true), blank("^\\s+$[\\r\\n]*", false, true), breaks("([\\r\\n]){2,}", true);
  // Tables are converted before any tag is stripped, because the row and cell patterns need the
  // markup.
  std::string text = tablesToCsv(page);
  text = br.substitute(text, "\r\n");
  text = endP.substitute(text, "\r\n");
  text = script.substitute(text, "");
  text = style.substitute(text, "");
  text = tag.substitute(text, "");
  // Decoding comes after tag stripping, so "&lt;b&gt;" ends as the text "<b>" instead of being
  // removed as a tag. The second argument makes no-break references plain spaces.
  text = qm::THtmlEntityDecoder::decode(text, true);
  text = blank.substitute(text, "");
  text = breaks.substitute(text, "\r\n");
  // Trimming last removes the breaks that the block markers add at the start and end of the page.
  return std::string(qm::text::trim(text));
}

}  // namespace qmtest::htmlref
