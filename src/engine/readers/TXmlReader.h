#pragma once
#include "engine/readers/TSourceReader.h"

namespace qm {

// XML sources: the whole document read by TXMLParser into one table "XML",
// by the run's XML node when it names one.
// It reports its steps on the run's progress row and in the log.
class TXmlReader : public TSourceReader {
 public:
  bool concurrent() const override { return false; }
  TNormalisedText read(const std::string& path, TReadContext& ctx) const override;
};

}  // namespace qm
