#pragma once
#include <cstddef>

namespace qm {

// Where the parts of a one-table multi-table text lie, as its maker knows
// them, so that a reader can go straight to them instead of finding them
// line by line. The text is "##name", the header line, the records, "##/",
// every line ended by CR LF, and no line break inside a line.
struct TTextLayout {
  bool known = false;           // false: nothing below may be relied on
  std::size_t headerBegin = 0;  // first byte of the header line
  std::size_t headerEnd = 0;    // just past the header line's break
  std::size_t bodyEnd = 0;      // just past the last record's break: the "##/" line
  std::size_t rows = 0;         // lines from the header to the last record
  // Every row, the header too, has the same number of fields, each either
  // empty or a whole quoted value: a row can be cut at its ";" outside quotes.
  bool uniform = false;
};

}  // namespace qm
