#pragma once
#include <string>

namespace qm {

// One row of tblistas, as the list grid shows it.
struct TListaRow {
  long long id_lista = 0;
  std::string data_cadastro;
  std::string nome_lista;
  bool ativa = false;
  std::string descricao;
  std::string dados;
};

}  // namespace qm
