#pragma once
#include "engine/readers/TSourceReader.h"

namespace qm {

// Word documents of the old binary format, converted by LibreOffice and then
// read as a .docx is.
class TDocReader : public TSourceReader {
 public:
  bool concurrent() const override { return false; }
  TNormalisedText read(const std::string& path, TReadContext& ctx) const override;
};

}  // namespace qm
