#pragma once
#include <string>

namespace qm {

// What a run keeps of each source: its path, its lower-case extension and,
// for a run that writes each source on its own, its content as multi-table
// CSV text. A run that merges leaves the texts to the engine's reading of
// its sources, which hands them to the merge.
struct TArquivos {
  std::string arquivo;
  std::string tipo;
  std::string dados;
};

}  // namespace qm
