#pragma once
#include <string>

#include "engine/TTextLayout.h"

namespace qm {

// What a run keeps of each source: its path, its lower-case extension and
// its content as multi-table CSV text.
struct TArquivos {
  std::string arquivo;
  std::string tipo;
  std::string dados;
  TTextLayout layout;  // where the parts of `dados` lie, when its reader knows
};

}  // namespace qm
