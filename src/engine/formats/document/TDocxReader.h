#pragma once
#include "engine/readers/TSourceReader.h"

namespace qm {

// Word documents: the body's paragraphs as lines, each table as a block
// "##table" and its number where it stood.
class TDocxReader : public TSourceReader {
 public:
  // It reports progress and writes its errors to the log.
  bool concurrent() const override { return false; }
  TNormalisedText read(const std::string& path, TReadContext& ctx) const override;
};

}  // namespace qm
