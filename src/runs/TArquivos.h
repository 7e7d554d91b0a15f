#pragma once
#include <string>
#include <vector>

#include "engine/TNormalisedText.h"
#include "engine/TTextLayout.h"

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
};

}  // namespace qm
