#pragma once
// A write transaction that takes the database's write lock when it begins
// (BEGIN IMMEDIATE) and is rolled back unless committed.
struct sqlite3;

namespace qm::store {

class TWriteTransaction {
 public:
  // Waits for the write lock as long as the connection's busy timeout allows;
  // throws std::runtime_error with sqlite's message when it cannot be had.
  explicit TWriteTransaction(sqlite3* db);
  ~TWriteTransaction();
  TWriteTransaction(const TWriteTransaction&) = delete;
  TWriteTransaction& operator=(const TWriteTransaction&) = delete;

  // Throws when sqlite refuses; the destructor then rolls back.
  void commit();

 private:
  sqlite3* FDB;
  bool FDone = false;
};

}  // namespace qm::store
