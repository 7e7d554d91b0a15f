/*
 * Wraps the sqlite3 C API so that failed prepares, binds, steps and execs throw std::runtime_error
 * carrying sqlite's message, or a translated "not open" text when there is no connection. A
 * TSqlStatement is prepared in its constructor, bound, then stepped; its column readers read the
 * current row, so they are used only after step returns true. The destructor finalizes the
 * statement. execSql runs parameterless SQL, and tryExecSql returns the message instead of
 * throwing.
 */
#include "store/SqlStatement.h"

#include <cstdlib>
#include <stdexcept>

#include <sqlite3.h>

#include "core/TIdiomaCaptions.h"
#include "core/TextUtils.h"

namespace qm::store {

namespace {

// Without a connection there is no sqlite message to read, so the translated "not open" text is
// used instead.
std::runtime_error sqliteError(sqlite3* db) {
  return std::runtime_error(db ? sqlite3_errmsg(db) : t("Banco de dados não está aberto"));
}

}  // namespace

TSqlStatement::TSqlStatement(sqlite3* db, std::string_view sql) : FDB(db) {
  if (!db) throw sqliteError(nullptr);
  // A throwing constructor never reaches the destructor, so whatever handle sqlite left behind is
  // finalized here before throwing.
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &FStmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(FStmt);
    FStmt = nullptr;
    throw sqliteError(db);
  }
}

TSqlStatement::~TSqlStatement() { sqlite3_finalize(FStmt); }

void TSqlStatement::fail() const { throw sqliteError(FDB); }

void TSqlStatement::bind(int index, std::string_view text) {
  // A null data pointer would bind SQL NULL; an empty text must stay a text.
  const char* p = text.data() ? text.data() : "";
  // SQLITE_TRANSIENT makes sqlite copy the bytes, so the caller's string may end as soon as bind
  // returns.
  if (sqlite3_bind_text(FStmt, index, p, static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK) fail();
}

void TSqlStatement::bind(int index, long long value) {
  if (sqlite3_bind_int64(FStmt, index, value) != SQLITE_OK) fail();
}

int TSqlStatement::parameterIndex(const char* name) const {
  // Parameter indexes start at 1, and sqlite returns 0 for a name the statement does not hold.
  const int i = sqlite3_bind_parameter_index(FStmt, name);
  if (i == 0) throw std::runtime_error(t("Parâmetro não encontrado: ") + name);
  return i;
}

void TSqlStatement::bind(const char* name, std::string_view text) { bind(parameterIndex(name), text); }
void TSqlStatement::bind(const char* name, long long value) { bind(parameterIndex(name), value); }

bool TSqlStatement::step() {
  const int rc = sqlite3_step(FStmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Any other code throws; fail is noreturn, so no value is needed after it.
  fail();
}

void TSqlStatement::run() {
  while (step()) {
  }
}

int TSqlStatement::columnCount() const { return sqlite3_column_count(FStmt); }

int TSqlStatement::columnIndex(std::string_view name) const {
  const int n = columnCount();
  // A linear scan, so with duplicate column names the first one wins.
  for (int i = 0; i < n; ++i) {
    const char* c = sqlite3_column_name(FStmt, i);
    if (c && text::equalsIgnoreCaseAscii(c, name)) return i;
  }
  return -1;
}

bool TSqlStatement::isNull(int col) const { return sqlite3_column_type(FStmt, col) == SQLITE_NULL; }

std::string TSqlStatement::text(int col) const {
  // sqlite3_column_text converts from the file's UTF-16 on the fly; the byte
  // count must be asked for afterwards, as the conversion changes it.
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, col));
  if (!p) return {};
  return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(FStmt, col)));
}

long long TSqlStatement::int64(int col) const { return sqlite3_column_int64(FStmt, col); }

// Text is trimmed, then "true" in any case is true; otherwise it must begin with a non-zero
// number: " 1 " and "2.5" are true, while "0", "false" and "yes" are false. NULL and blobs are
// false.
bool TSqlStatement::flag(int col) const {
  switch (sqlite3_column_type(FStmt, col)) {
    case SQLITE_INTEGER:
      return sqlite3_column_int64(FStmt, col) != 0;
    case SQLITE_FLOAT:
      return sqlite3_column_double(FStmt, col) != 0.0;
    case SQLITE_TEXT: {
      const std::string v(text::trim(text(col)));
      if (text::equalsIgnoreCaseAscii(v, "true")) return true;
      char* end = nullptr;
      const double d = std::strtod(v.c_str(), &end);
      return end != v.c_str() && d != 0.0;
    }
    default:
      return false;
  }
}

void execSql(sqlite3* db, const char* sql) {
  if (!db) throw sqliteError(nullptr);
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw sqliteError(db);
}

std::string tryExecSql(sqlite3* db, const char* sql) {
  try {
    execSql(db, sql);
    return {};
  } catch (const std::runtime_error& e) {
    return e.what();
  }
}

}  // namespace qm::store
