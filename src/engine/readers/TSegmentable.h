#pragma once
#include <string>

#include "core/TLoadedText.h"

namespace qm {

// A source loaded and proven to normalise a segment at a time exactly as it
// would whole: its bytes, to be normalised by the merge as it goes.
struct TSegmentable {
  TLoadedText bytes;
  std::string nome;  // the table's name
};

}  // namespace qm
