#pragma once
#include "engine/readers/TSourceReader.h"

namespace qm {

// CSV and TXT sources of any delimiter and encoding, as one table named
// after the file (its last path component, extension included).
class TDelimitedTextReader : public TSourceReader {
 public:
  bool concurrent() const override { return true; }
  TNormalisedText read(const std::string& path, TReadContext& ctx) const override;
  // A large text is normalised in two halves at once, on two cores.
  std::vector<TNormalisedText> readSegments(const std::string& path, TReadContext& ctx) const override;
  std::unique_ptr<TSegmentable> readForSegments(const std::string& path, TReadContext& ctx,
                                                std::vector<TNormalisedText>& read) const override;
  // Texts at least this large are read in halves, or a segment at a time (tests lower it).
  static std::size_t gMinimoSegmentos;
};

}  // namespace qm
