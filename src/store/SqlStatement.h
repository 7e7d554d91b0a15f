#pragma once
// Thin RAII layer over the sqlite3 C API used by the store classes: one
// prepared statement, with errors turned into std::runtime_error carrying
// sqlite's own message.
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace qm::store {

class TSqlStatement {
 public:
  TSqlStatement(sqlite3* db, std::string_view sql);
  ~TSqlStatement();
  TSqlStatement(const TSqlStatement&) = delete;
  TSqlStatement& operator=(const TSqlStatement&) = delete;

  // Positional parameters count from 1; named ones include their prefix (":nome").
  void bind(int index, std::string_view text);
  void bind(int index, long long value);
  void bind(const char* name, std::string_view text);
  void bind(const char* name, long long value);

  // True while a row is available; false once the statement is done.
  bool step();
  // Runs the statement to its end, ignoring any rows.
  void run();

  int columnCount() const;
  // Index of a result column by name (ASCII case ignored), -1 when absent.
  int columnIndex(std::string_view name) const;
  bool isNull(int col) const;
  // Text of a column as UTF-8 ("" for NULL), whatever the database encoding.
  std::string text(int col) const;
  long long int64(int col) const;
  // A stored flag: a non-zero number, or a text such as "true" or "1".
  bool flag(int col) const;

 private:
  int parameterIndex(const char* name) const;
  [[noreturn]] void fail() const;

  sqlite3* FDB;
  sqlite3_stmt* FStmt = nullptr;
};

// Runs one statement without parameters; throws with sqlite's message.
void execSql(sqlite3* db, const char* sql);
// Same, but reports failure by returning sqlite's message ("" on success).
std::string tryExecSql(sqlite3* db, const char* sql);

}  // namespace qm::store
