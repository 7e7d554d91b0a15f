#pragma once
#include <string>

namespace qm {

// What a run keeps of each source: its path, its lower-case extension and
// its content as multi-table CSV text.
struct TArquivos {
  std::string arquivo;
  std::string tipo;
  std::string dados;
};

}  // namespace qm
