#pragma once
// The program's SQLite database: the file "quillmar.bd" in the data folder,
// shared by the window and the command line.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "store/TListaRow.h"
#include "store/TProjetoRow.h"

struct sqlite3;

namespace qm {

class TDatabase {
 public:
  TDatabase() = default;
  ~TDatabase();
  TDatabase(const TDatabase&) = delete;
  TDatabase& operator=(const TDatabase&) = delete;

  // (Re)opens the database file, creating it and its tables when missing and
  // adding the columns a file lacks. A file that cannot be written is
  // opened for reading only; nothing is written when the schema is complete.
  // Throws std::runtime_error naming the file and giving sqlite's message
  // when the file cannot be used.
  void abrirBD();
  void fecharBD();
  bool aberto() const { return FConnection != nullptr; }
  // True when the file could only be opened for reading.
  bool somenteLeitura() const;
  sqlite3* fdConnection() const { return FConnection; }
  static std::filesystem::path arquivoBD();

  // Adds a column unless the table already has one of that name. False when
  // the column exists, the type is not a plain type name, or sqlite refuses.
  bool addField(const std::string& nomeTabela, const std::string& nomeCampo, const std::string& tipo);

  // Row id of the last insert made through this connection (0 when none);
  // another thread sharing the connection may have inserted since, so an
  // insert that needs its own row's id has its statement return it.
  long long getLasdInserdID();

  // Rebuilds the file to give back the space of deleted rows; meant to run
  // once when the window program starts. False, with nothing changed, when
  // another connection holds the file or it cannot be written; throws on
  // other failures.
  bool compactar();

  // Rows whose text columns contain any of the filter's terms (all rows for
  // a blank filter). Projects newest first; lists by name, descending.
  std::vector<TProjetoRow> ApplyCustomFilterProjetos(std::string_view filtro);
  std::vector<TListaRow> ApplyCustomFilterListas(std::string_view filtro);

  // Receives sqlite's text when the contacts table cannot be created; the
  // window shows it and opening goes on.
  std::function<void(const std::string&)> onSchemaMessage;

 private:
  void criarTabelas();
  bool temTabela(const char* nome);

  sqlite3* FConnection = nullptr;
};

}  // namespace qm
