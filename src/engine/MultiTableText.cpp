#include "engine/MultiTableText.h"

#include <cstring>

#include "core/TextUtils.h"

namespace qm {

TClassifiedLine classifyLine(std::string_view rawLine) {
  std::string_view s = text::trim(rawLine);
  if (s.size() >= 2 && s[0] == '#' && s[1] == '#') {
    if (s.size() == 3 && s[2] == '/') return {TLineKind::Close, s, {}};
    return {TLineKind::Open, s, text::trim(s.substr(2))};
  }
  return {TLineKind::Row, s, {}};
}

const std::vector<std::string_view>& TQuoteAwareSplitter::split(std::string_view row) {
  FFields.clear();
  FScratchUsed = 0;
  const char* p = row.data();
  const char* end = p + row.size();
  for (;;) {
    const char* fs = p;
    const char* q = p;
    while (q < end && text::isBlank(*q)) ++q;
    bool doubled = false;
    if (q < end && *q == '"') {
      // Quoted start: run to the closing quote, noting doubled quotes.
      ++q;
      for (;;) {
        const char* c = text::findEither(q, end, '"', '"');
        if (c == end) {
          q = end;
          break;
        }
        if (c + 1 < end && c[1] == '"') {
          doubled = true;
          q = c + 2;
          continue;
        }
        q = c + 1;
        break;
      }
    }
    const char* fe = text::findEither(q, end, ';', ';');
    const char* sep = fe == end ? nullptr : fe;
    std::string_view raw(fs, static_cast<std::size_t>(fe - fs));
    if (!doubled) {
      FFields.push_back(unquote(text::trim(raw)));
    } else {
      if (FScratchUsed == FScratch.size()) FScratch.emplace_back();
      std::string& s = FScratch[FScratchUsed++];
      s.clear();
      // Undo the doubling inside the quoted part only; the enclosing quotes stay for now.
      std::string_view t = text::trim(raw);
      std::size_t open = t.find('"');
      s.append(t.substr(0, open + 1));
      std::size_t i = open + 1;
      bool inQuotes = true;
      for (; i < t.size(); ++i) {
        char ch = t[i];
        if (inQuotes && ch == '"') {
          if (i + 1 < t.size() && t[i + 1] == '"') {
            s += '"';
            ++i;
            continue;
          }
          inQuotes = false;
        }
        s += ch;
      }
      FFields.push_back(unquote(std::string_view(s)));
    }
    if (!sep) break;
    p = sep + 1;
  }
  return FFields;
}

void splitPlain(std::string_view row, std::vector<std::string_view>& out) {
  out.clear();
  std::size_t pos = 0;
  for (;;) {
    std::size_t sep = row.find(';', pos);
    std::string_view piece = row.substr(pos, sep == std::string_view::npos ? std::string_view::npos : sep - pos);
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
    out.push_back(text::trim(unquote(piece)));
    if (sep == std::string_view::npos) break;
    pos = sep + 1;
  }
}

}  // namespace qm
