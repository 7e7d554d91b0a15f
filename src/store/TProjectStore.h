#pragma once
// Projects: a name, a description and the date they were registered; each
// one gets its own output folder.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/TProjetoRow.h"

namespace qm {

class TDatabase;

class TProjectStore {
 public:
  explicit TProjectStore(TDatabase& db) : FDB(db) {}

  // Inserts a project and returns the id of that very row, even while other
  // programs insert projects at the same time. A blank name becomes
  // "projeto <local date and time>". Throws std::runtime_error naming the
  // database file on failure (a read-only file, a busy one past the wait).
  long long salvarProjeto(std::string_view nome, std::string_view descricao,
                          std::chrono::system_clock::time_point dataCadastro = std::chrono::system_clock::now());

  // Sets columns of one project: each pair is a column name and its value,
  // stored as given. Names that are not columns of the project table are
  // skipped; false when none is left (nothing is written then). Throws when
  // sqlite refuses the update.
  bool editarProjeto(long long id_projeto, const std::vector<std::pair<std::string, std::string>>& campos);

  // The row of one project; nothing when there is no such project.
  std::optional<TProjetoRow> carregarProjeto(long long id_projeto);

  // Removes the row of one project (its folder is the caller's business).
  // False when there was no such row. Throws when sqlite refuses.
  bool excluirProjeto(long long id_projeto);

  // <data folder>/out/<id>/, not created here.
  static std::filesystem::path pastaProjeto(long long id);

 private:
  TDatabase& FDB;
};

}  // namespace qm
