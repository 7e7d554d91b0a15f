/*
 * Parses lines of the multi-table text: classifyLine sorts a trimmed line into opening marker,
 * closing marker or row, and the splitters cut a row into fields at ';'. TQuoteAwareSplitter skips
 * ';' inside quoted fields and hands rows holding a line break to its record reader; splitPlain
 * and splitPlainUnquoteFirst cut at every ';'.
 */
#include "engine/MultiTableText.h"

#include <cstring>

#include "core/TextUtils.h"

namespace qm {

TClassifiedLine classifyLine(std::string_view rawLine) {
  std::string_view s = text::trim(rawLine);
  if (s.size() >= 2 && s[0] == '#' && s[1] == '#') {
    // Only "##/" exactly closes; "##/x" opens a table named "/x".
    if (s.size() == 3 && s[2] == '/') return {TLineKind::Close, s, {}};
    return {TLineKind::Open, s, text::trim(s.substr(2))};
  }
  return {TLineKind::Row, s, {}};
}

std::string tableMarkerName(std::string_view name) {
  std::string r;
  r.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '\r' || c == '\n') {
      // CR LF becomes one blank: "a\r\nb\rc" gives "a b c".
      if (c == '\r' && i + 1 < name.size() && name[i + 1] == '\n') ++i;
      r += ' ';
    } else {
      r += c;
    }
  }
  return r;
}

const std::vector<std::string_view>& TQuoteAwareSplitter::split(std::string_view row) {
  // A row is one record: its own line, without a break. One holding a break
  // is left to the record reader, which ends the record there.
  if (row.find_first_of("\r\n") != std::string_view::npos) {
    FReader.reset(row);
    // If the reader yields no record, the result is one empty field.
    if (!FReader.next(FFields)) FFields.assign(1, std::string_view{});
    return FFields;
  }
  // Rows are short: a scan with memchr costs less than setting up the block scanner for each.
  FFields.clear();
  FScratchUsed = 0;
  const std::size_t n = row.size();
  std::size_t pos = 0;
  for (;;) {
    std::size_t q = pos;
    while (q < n && text::isBlank(row[q])) ++q;
    bool doubled = false;
    if (q < n && row[q] == '"') {
      std::size_t k = q + 1;
      for (;;) {
        const std::size_t c = row.find('"', k);
        if (c == std::string_view::npos) {  // unclosed: runs to the end
          q = n;
          break;
        }
        if (c + 1 < n && row[c + 1] == '"') {
          doubled = true;
          k = c + 2;
          continue;
        }
        q = c + 1;
        break;
      }
    }
    // A ';' is looked for only after the quoted part, so text after a closing quote stays in the
    // field; an unclosed quote leaves no further fields.
    const std::size_t sep = q >= n ? std::string_view::npos : row.find(';', q);
    const std::string_view t = text::trim(row.substr(pos, sep == std::string_view::npos ? n - pos : sep - pos));
    if (doubled) {
      // Scratch strings are reused across calls, and the deque keeps earlier ones in place while
      // it grows: "x""y";z gives x"y and z.
      if (FScratchUsed == FScratch.size()) FScratch.emplace_back();
      std::string& s = FScratch[FScratchUsed++];
      undoubleQuotes(t, s);
      FFields.push_back(unquote(std::string_view(s)));
    } else {
      FFields.push_back(unquote(t));
    }
    if (sep == std::string_view::npos) return FFields;
    pos = sep + 1;
  }
}

void undoubleQuotes(std::string_view t, std::string& s) {
  s.clear();
  // Copies through the opening quote, then each quote up to a lone one, skipping the second of
  // each pair: "x""y" becomes "x"y".
  std::size_t i = t.find('"') + 1;
  s.append(t.substr(0, i));
  for (;;) {
    std::size_t c = t.find('"', i);
    if (c == std::string_view::npos) {
      s.append(t.substr(i));
      return;
    }
    s.append(t.substr(i, c - i + 1));
    if (c + 1 < t.size() && t[c + 1] == '"') {
      i = c + 2;
      continue;
    }
    s.append(t.substr(c + 1));
    return;
  }
}

void splitPlain(std::string_view row, std::vector<std::string_view>& out) {
  out.clear();
  std::size_t pos = 0;
  for (;;) {
    std::size_t sep = row.find(';', pos);
    std::string_view piece = row.substr(pos, sep == std::string_view::npos ? std::string_view::npos : sep - pos);
    // Every ';' cuts, even inside quotes; an empty row gives one empty field.
    out.push_back(unquote(text::trim(piece)));
    if (sep == std::string_view::npos) break;
    pos = sep + 1;
  }
}

void splitPlainUnquoteFirst(std::string_view row, std::vector<std::string_view>& out) {
  out.clear();
  std::size_t pos = 0;
  for (;;) {
    std::size_t sep = row.find(';', pos);
    std::string_view piece = row.substr(pos, sep == std::string_view::npos ? std::string_view::npos : sep - pos);
    // Unquoting first means a piece with blanks around "a" keeps its quotes, which splitPlain
    // would remove.
    out.push_back(text::trim(unquote(piece)));
    if (sep == std::string_view::npos) break;
    pos = sep + 1;
  }
}

}  // namespace qm
