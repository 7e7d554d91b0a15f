#pragma once
#include <string>

namespace qm {

// One row of tbprojetos, as the project list shows it.
struct TProjetoRow {
  long long id_projeto = 0;
  std::string data_cadastro;
  std::string nome;
  std::string descricao;
};

}  // namespace qm
