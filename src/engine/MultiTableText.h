#pragma once
// The grammar of the multi-table CSV text: line kinds and the two ways of
// cutting a row into fields. Everything here works on views into the text.
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "engine/TRecordReader.h"

namespace qm {

enum class TLineKind { Open, Close, Row };

struct TClassifiedLine {
  TLineKind kind;
  std::string_view text;  // the trimmed line
  std::string_view name;  // table name of an opening marker, trimmed
};

TClassifiedLine classifyLine(std::string_view rawLine);

// A table name as it may stand in an opening marker: the marker is one line,
// so each line break in the name (CR LF, a lone CR or a lone LF) becomes a
// blank. A name taken from a file name would otherwise end the marker early
// and put the rest of it into the text as rows.
std::string tableMarkerName(std::string_view name);

// Cuts at each ";" outside double quotes; a field that begins with a quote
// runs to its closing quote, two quotes inside standing for one. Each field
// is trimmed and loses one enclosing pair of quotes. The views stay valid
// until the next call.
class TQuoteAwareSplitter {
 public:
  const std::vector<std::string_view>& split(std::string_view row);

 private:
  std::vector<std::string_view> FFields;
  TRecordReader FReader;
  std::deque<std::string> FScratch;  // fields whose doubled quotes had to be undone
  std::size_t FScratchUsed = 0;
};

// Cuts at every ";"; each piece trimmed, then one enclosing pair of quotes removed.
void splitPlain(std::string_view row, std::vector<std::string_view>& out);
// The same with the unquoting before the trimming (HTML and JSON writers).
void splitPlainUnquoteFirst(std::string_view row, std::vector<std::string_view>& out);

// A trimmed field that starts with a quote and holds doubled quotes inside
// its quoted part: `out` gets it with each doubled quote made one; the
// enclosing quotes stay. After the closing quote every quote is literal.
void undoubleQuotes(std::string_view field, std::string& out);

// One enclosing pair of double quotes removed from a piece longer than one character.
inline std::string_view unquote(std::string_view s) {
  if (s.size() > 1 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  return s;
}

}  // namespace qm
