#pragma once
#include <string_view>

namespace qm {

// A multi-table text handed over piece by piece, each piece whole lines that
// read as if joined by line breaks. A piece stays valid until the next call,
// so a writer can start on a text that is still being made.
class TTextSource {
 public:
  virtual ~TTextSource() = default;
  virtual bool next(std::string_view& piece) = 0;
};

}  // namespace qm
