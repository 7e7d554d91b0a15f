#pragma once
// Plain sqlite3 access for the store tests, independent of the code under test.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <sqlite3.h>

namespace qmtest {

inline void execRaw(sqlite3* db, const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "sqlite error";
    sqlite3_free(err);
    throw std::runtime_error(msg + " in: " + sql);
  }
}

// First column of every row, as UTF-8 text ("<null>" for NULL).
inline std::vector<std::string> columnRaw(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string(sqlite3_errmsg(db)) + " in: " + sql);
  std::vector<std::string> r;
  while (sqlite3_step(st) == SQLITE_ROW) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    r.emplace_back(p ? p : "<null>");
  }
  sqlite3_finalize(st);
  return r;
}

inline std::string valueRaw(sqlite3* db, const std::string& sql) {
  const auto r = columnRaw(db, sql);
  if (r.size() != 1) throw std::runtime_error("expected one row from: " + sql);
  return r[0];
}

// A connection of its own to a database file, as another program would hold.
class RawConnection {
 public:
  explicit RawConnection(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    if (sqlite3_open(file.c_str(), &FDB) != SQLITE_OK) throw std::runtime_error("cannot open " + file.string());
  }
  ~RawConnection() { sqlite3_close(FDB); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;
  sqlite3* get() const { return FDB; }

 private:
  sqlite3* FDB = nullptr;
};

}  // namespace qmtest
