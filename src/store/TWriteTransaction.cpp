#include "store/TWriteTransaction.h"

#include <sqlite3.h>

#include "store/SqlStatement.h"

namespace qm::store {

// A deferred transaction that reads first and then wants to write can fail at
// once with SQLITE_BUSY, without the busy handler, when another connection
// writes meanwhile; taking the write lock up front makes every writer wait its
// turn instead.
TWriteTransaction::TWriteTransaction(sqlite3* db) : FDB(db) { execSql(db, "BEGIN IMMEDIATE"); }

TWriteTransaction::~TWriteTransaction() {
  // sqlite may already have rolled back on its own after some errors.
  if (!FDone && !sqlite3_get_autocommit(FDB)) sqlite3_exec(FDB, "ROLLBACK", nullptr, nullptr, nullptr);
}

void TWriteTransaction::commit() {
  execSql(FDB, "COMMIT");
  FDone = true;
}

}  // namespace qm::store
