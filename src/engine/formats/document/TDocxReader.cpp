/*
 * Reads a Word document through TWordText and returns only its text.
 */
#include "engine/formats/document/TDocxReader.h"

#include "engine/formats/document/TWordText.h"

namespace qm {

TNormalisedText TDocxReader::read(const std::string& path, TReadContext& ctx) const {
  TNormalisedText out;
  out.text = TWordText::read(path, ctx);
  return out;
}

}  // namespace qm
