#pragma once
#include <string>

#include "engine/TTextLayout.h"

namespace qm {

// A source read as one table of the multi-table text, with what its reader
// knows of where the parts lie.
struct TNormalisedText {
  std::string text;
  TTextLayout layout;
};

}  // namespace qm
