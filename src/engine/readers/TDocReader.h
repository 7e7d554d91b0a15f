#pragma once
#include "engine/readers/TSourceReader.h"

namespace qm {

// Word documents of the old binary format, converted by LibreOffice and then
// read as a .docx is.
class TDocReader : public TSourceReader {
 public:
  std::vector<std::string> extensions() const override { return {".doc"}; }
  // The unsupported-type message names the Word format once, as .docx.
  std::vector<std::string> namedExtensions() const override { return {}; }
  bool concurrent() const override { return false; }
  TNormalisedText read(const std::string& path, TReadContext& ctx) const override;
};

}  // namespace qm
