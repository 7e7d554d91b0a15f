/*
 * Reads an old binary document's text through TWordText::readConverted; the other result fields
 * keep their defaults.
 */
#include "engine/formats/document/TDocReader.h"

#include "engine/formats/document/TWordText.h"

namespace qm {

TNormalisedText TDocReader::read(const std::string& path, TReadContext& ctx) const {
  TNormalisedText out;
  out.text = TWordText::readConverted(path, ctx);
  return out;
}

}  // namespace qm
