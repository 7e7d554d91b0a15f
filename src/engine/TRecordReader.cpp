/*
 * Cuts the multi-table text into records and fields with FMarks, which jumps straight to the next
 * quote, semicolon or line break. Each field skips its leading blanks, follows a quoted part to
 * its closing quote, then ends at the next separator or line break. Fields holding doubled quotes
 * are rebuilt in scratch strings reused record after record.
 */
#include "engine/TRecordReader.h"

#include "core/TextUtils.h"
#include "engine/MultiTableText.h"

namespace qm {

bool TRecordReader::next(std::vector<std::string_view>& fields) {
  const char* d = FText.data();
  const std::size_t n = FText.size();
  if (FPos >= n) return false;
  fields.clear();
  // Scratch strings are written over from the first, so fields of the previous record stop being
  // valid here.
  FScratchUsed = 0;
  FStart = FPos;
  for (;;) {
    const std::size_t fs = FPos;
    std::size_t q = FPos;
    while (q < n && text::isBlank(d[q]) && d[q] != '\r' && d[q] != '\n') ++q;
    bool doubled = false;
    if (q < n && d[q] == '"') {
      std::size_t k = q + 1;
      for (;;) {
        std::size_t c = FMarks.next(k);
        while (c < n && d[c] == ';') c = FMarks.next(c + 1);
        if (c >= n || d[c] != '"') {  // the line ends inside the quotes
          q = c;
          break;
        }
        if (c + 1 < n && d[c + 1] == '"') {
          doubled = true;
          k = c + 2;
          continue;
        }
        q = c + 1;
        break;
      }
    }
    std::size_t sep = FMarks.next(q);
    while (sep < n && d[sep] == '"') sep = FMarks.next(sep + 1);
    std::string_view t = text::trim(std::string_view(d + fs, sep - fs));
    fields.push_back(doubled ? undouble(t) : unquote(t));
    if (sep < n && d[sep] == ';') {
      FPos = sep + 1;
      continue;
    }
    // CR LF is consumed as one line break; a lone CR or LF takes one byte.
    FPos = sep >= n ? n : (d[sep] == '\r' && sep + 1 < n && d[sep + 1] == '\n') ? sep + 2 : sep + 1;
    return true;
  }
}

std::string_view TRecordReader::undouble(std::string_view t) {
  if (FScratchUsed == FScratch.size()) FScratch.emplace_back();
  std::string& s = FScratch[FScratchUsed++];
  undoubleQuotes(t, s);
  return unquote(std::string_view(s));
}

}  // namespace qm
