#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/TNormalisedText.h"
#include "engine/TTextLayout.h"
#include "engine/readers/TSegmentable.h"

namespace qm {

// What a run keeps of each source: its path, its lower-case extension and
// its content as multi-table CSV text.
struct TArquivos {
  std::string arquivo;
  std::string tipo;
  std::string dados;
  TTextLayout layout;  // where the parts of `dados` lie, when its reader knows
  // Read for a merge, a large source may go on in further tables under the
  // same header, to be merged right after `dados`.
  std::vector<TNormalisedText> continuacao;
  // Or, for a merge that takes it a segment at a time, its loaded bytes
  // (and no `dados`).
  std::unique_ptr<TSegmentable> segmentavel;
};

}  // namespace qm
