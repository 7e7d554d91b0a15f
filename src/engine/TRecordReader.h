#pragma once
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "core/TByteScanner.h"

namespace qm {

// Reads whole lines of the multi-table text as records and cuts each into
// fields by quote-aware splitting: at each ";" outside quotes, a field that
// begins with a quote running to its closing quote (two quotes inside stand
// for one), every field trimmed and freed of one enclosing pair of quotes.
// One scan for quotes, separators and line breaks serves lines and fields.
class TRecordReader {
 public:
  explicit TRecordReader(std::string_view text = {}) : FText(text), FMarks(text, '"', ';', '\r', '\n') {}
  void reset(std::string_view text) {
    FText = text;
    FMarks = TByteScanner(text, '"', ';', '\r', '\n');
    FPos = FStart = 0;
  }

  // The fields of the next record, valid until the next call; false at the end.
  bool next(std::vector<std::string_view>& fields);
  // Bytes of the record last read, its line break included: no field of it is longer.
  std::size_t lastLength() const { return FPos - FStart; }

 private:
  std::string_view undouble(std::string_view field);

  std::string_view FText;
  TByteScanner FMarks;
  std::size_t FPos = 0;
  std::size_t FStart = 0;
  std::deque<std::string> FScratch;  // fields whose doubled quotes had to be undone
  std::size_t FScratchUsed = 0;
};

}  // namespace qm
