/*
 * Appends strings to an output buffer with the characters XML would misread replaced by entity or
 * character references, under one set of rules for element text and another for attribute values.
 */
#include "engine/formats/document/TXmlText.h"

namespace qm {

// A literal CR would be read back as LF, so it is written as a reference; runs of plain characters
// are appended whole, starting from `from`.
void TXmlText::appendText(std::string& out, std::string_view s) {
  std::size_t from = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const char* rep = c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '\r' ? "&#13;" : nullptr;
    if (!rep) continue;
    out.append(s.substr(from, i - from));
    out += rep;
    from = i + 1;
  }
  out.append(s.substr(from));
}

// Parsers turn literal tabs, LFs and CRs inside attributes into spaces, so these also become
// references.
void TXmlText::appendAttribute(std::string& out, std::string_view s) {
  std::size_t from = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const char* rep = c == '&'    ? "&amp;"
                      : c == '<'  ? "&lt;"
                      : c == '"'  ? "&quot;"
                      : c == '\t' ? "&#9;"
                      : c == '\n' ? "&#10;"
                      : c == '\r' ? "&#13;"
                                  : nullptr;
    if (!rep) continue;
    out.append(s.substr(from, i - from));
    out += rep;
    from = i + 1;
  }
  out.append(s.substr(from));
}

}  // namespace qm
