/*
 * Reads a .doc by passing the path and context to TWordText::readConverted, keeping only its text.
 */
#include "engine/readers/TDocReader.h"

#include "engine/office/TWordText.h"

namespace qm {

TNormalisedText TDocReader::read(const std::string& path, TReadContext& ctx) const {
  TNormalisedText out;
  out.text = TWordText::readConverted(path, ctx);
  return out;
}

}  // namespace qm
