#pragma once
// Projects: a name, a description and the date they were registered; each
// one gets its own output folder.
#include <chrono>
#include <filesystem>
#include <string_view>

namespace qm {

class TDatabase;

class TProjectStore {
 public:
  explicit TProjectStore(TDatabase& db) : FDB(db) {}

  // Inserts a project and returns its id. A blank name becomes
  // "projeto <local date and time>". Throws std::runtime_error on failure.
  long long salvarProjeto(std::string_view nome, std::string_view descricao,
                          std::chrono::system_clock::time_point dataCadastro = std::chrono::system_clock::now());

  // Applies "campo=valor" items separated by ";" or line breaks to one
  // project. Items naming no column of the project table are skipped; false
  // when no item was usable (nothing is written then). Throws when sqlite
  // refuses the update.
  bool editarProjeto(long long id_projeto, std::string_view campos);

  // <data folder>/out/<id>/, not created here.
  static std::filesystem::path pastaProjeto(long long id);

 private:
  TDatabase& FDB;
};

}  // namespace qm
