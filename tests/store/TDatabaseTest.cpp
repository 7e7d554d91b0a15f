/*
 * Exercises TDatabase against a real file: first creation, reopening, sharing the file between
 * connections, keeping an older file as found, upgrading or reporting a broken schema, addField's
 * checks, the last inserted id, compacting, and read-only files or folders. Each test gets its own
 * ScopedDataHome, so quillmar.bd starts absent or pre-built by the test. Checks go through
 * StoreTestUtil's raw sqlite3 calls on fdConnection or on a separate RawConnection, so they do not
 * depend on TDatabase's own queries.
 */
#include "store/TDatabase.h"

#include <algorithm>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "store/StoreTestUtil.h"
#include "store/TProjectStore.h"
#include "support/ReadOnlyPath.h"
#include "support/TestSupport.h"

namespace {

using qmtest::columnRaw;
using qmtest::execRaw;
using qmtest::valueRaw;

// The eight tables a complete file holds, in the case-insensitive order tableNames returns.
const std::vector<std::string> kTables = {"tbconfig", "tbContas",   "tbcontatos", "tbemailsinvalidos",
                                          "tblistas", "tbmemo",     "tbprojetos", "tbregras"};

std::vector<std::string> tableNames(sqlite3* db) {
  // NOCASE puts "tbContas" among the lower-case names, as kTables lists it.
  return columnRaw(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name COLLATE NOCASE");
}

std::string columnType(sqlite3* db, const std::string& table, const std::string& column) {
  // Table and column names are pasted into the SQL text, so this is only called with fixed names.
  return valueRaw(db, "SELECT type FROM pragma_table_info('" + table + "') WHERE name = '" + column + "'");
}

// A new file is created in the scoped data folder as UTF-16le, with normal locking so other
// connections can still open it.
TEST(TDatabase, FirstOpenCreatesUtf16FileWithAllTables) {
  qmtest::ScopedDataHome home;
  qm::TDatabase db;
  db.abrirBD();

  ASSERT_TRUE(db.aberto());
  EXPECT_TRUE(std::filesystem::is_regular_file(home.dataFolder() / "quillmar.bd"));
  EXPECT_EQ(qm::TDatabase::arquivoBD(), home.dataFolder() / "quillmar.bd");
  EXPECT_EQ(tableNames(db.fdConnection()), kTables);
  EXPECT_EQ(valueRaw(db.fdConnection(), "PRAGMA encoding"), "UTF-16le");
  EXPECT_EQ(valueRaw(db.fdConnection(), "PRAGMA locking_mode"), "normal");
}

TEST(TDatabase, ReopeningKeepsDataAndSchema) {
  qmtest::ScopedDataHome home;
  qm::TDatabase db;
  db.abrirBD();
  const long long id = qm::TProjectStore(db).salvarProjeto("kept", "across opens");
  const auto columnsBefore = columnRaw(db.fdConnection(), "SELECT name FROM pragma_table_info('tbContas')");

  // Calling abrirBD on an already open object, and opening a second object, must leave the schema
  // and the saved row as they were.
  db.abrirBD();  // the same object again
  qm::TDatabase other;
  other.abrirBD();  // and a fresh one

  for (qm::TDatabase* d : {&db, &other}) {
    EXPECT_EQ(tableNames(d->fdConnection()), kTables);
    EXPECT_EQ(columnRaw(d->fdConnection(), "SELECT name FROM pragma_table_info('tbContas')"), columnsBefore);
    const auto rows = d->ApplyCustomFilterProjetos("");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id_projeto, id);
    EXPECT_EQ(rows[0].nome, "kept");
  }
}

TEST(TDatabase, WindowAndCommandLineShareTheFile) {
  qmtest::ScopedDataHome home;
  qm::TDatabase window, cli;
  window.abrirBD();
  // Both connections are open at once; each sees the other's insert, newest first.
  cli.abrirBD();  // while the other connection is open

  qm::TProjectStore(cli).salvarProjeto("from cli", "");
  qm::TProjectStore(window).salvarProjeto("from window", "");

  const auto seenByWindow = window.ApplyCustomFilterProjetos("");
  ASSERT_EQ(seenByWindow.size(), 2u);
  EXPECT_EQ(seenByWindow[0].nome, "from window");
  EXPECT_EQ(seenByWindow[1].nome, "from cli");
  EXPECT_EQ(cli.ApplyCustomFilterProjetos("").size(), 2u);
}

// This file is built outside TDatabase with UTF-8 encoding and a single table, and opening it must
// not convert it.
TEST(TDatabase, ExistingUtf8FileIsKeptAsItIs) {
  qmtest::ScopedDataHome home;
  {
    qmtest::RawConnection raw(home.dataFolder() / "quillmar.bd");
    execRaw(raw.get(), "CREATE TABLE tbprojetos(id_projeto INTEGER PRIMARY KEY, data_cadastro DATETIME, "
                       "nome VARCHAR, descricao VARCHAR)");
    execRaw(raw.get(), "INSERT INTO tbprojetos VALUES (7, '2020-01-02 03:04:05.006', 'Ação', 'ç')");
  }
  qm::TDatabase db;
  db.abrirBD();
  EXPECT_EQ(valueRaw(db.fdConnection(), "PRAGMA encoding"), "UTF-8");
  const auto rows = db.ApplyCustomFilterProjetos("AÇÃO");  // sqlite folds ASCII case only
  EXPECT_TRUE(rows.empty());
  const auto exact = db.ApplyCustomFilterProjetos("Ação");
  ASSERT_EQ(exact.size(), 1u);
  EXPECT_EQ(exact[0].id_projeto, 7);
  EXPECT_EQ(exact[0].data_cadastro, "2020-01-02 03:04:05.006");
}

// An older tbContas with only two columns gains last_uid and nome as VARCHAR. The existing row
// keeps its email and gets NULL in the new column.
TEST(TDatabase, OldAccountsTableGetsMissingColumns) {
  qmtest::ScopedDataHome home;
  {
    qmtest::RawConnection raw(home.dataFolder() / "quillmar.bd");
    execRaw(raw.get(), "CREATE TABLE tbContas (id_conta INTEGER PRIMARY KEY, email VARCHAR(250))");
    execRaw(raw.get(), "INSERT INTO tbContas (email) VALUES ('a@b.c')");
  }
  qm::TDatabase db;
  db.abrirBD();
  sqlite3* c = db.fdConnection();
  EXPECT_EQ(columnType(c, "tbContas", "last_uid"), "VARCHAR");
  EXPECT_EQ(columnType(c, "tbContas", "nome"), "VARCHAR");
  EXPECT_EQ(valueRaw(c, "SELECT email || '|' || IFNULL(last_uid, 'null') FROM tbContas"), "a@b.c|null");
}

TEST(TDatabase, ContactsTableFailureIsReportedAndOpeningGoesOn) {
  qmtest::ScopedDataHome home;
  {
    // An index named tbcontatos takes the name the contacts table needs, so creating that table
    // fails.
    qmtest::RawConnection raw(home.dataFolder() / "quillmar.bd");
    execRaw(raw.get(), "CREATE TABLE other(a)");
    execRaw(raw.get(), "CREATE INDEX tbcontatos ON other(a)");
  }
  qm::TDatabase db;
  std::vector<std::string> messages;
  // Schema problems that do not stop the open reach this callback; exactly one message is
  // expected, and it names the table.
  db.onSchemaMessage = [&](const std::string& m) { messages.push_back(m); };
  ASSERT_NO_THROW(db.abrirBD());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("tbcontatos"), std::string::npos) << messages[0];
  const auto tables = tableNames(db.fdConnection());
  EXPECT_NE(std::find(tables.begin(), tables.end(), "tbContas"), tables.end());
}

TEST(TDatabase, RequiredTableFailureStopsOpening) {
  qmtest::ScopedDataHome home;
  {
    qmtest::RawConnection raw(home.dataFolder() / "quillmar.bd");
    execRaw(raw.get(), "CREATE TABLE other(a)");
    // The same name clash on tbconfig is fatal: abrirBD throws a runtime_error naming the table
    // and leaves the database closed.
    execRaw(raw.get(), "CREATE INDEX tbconfig ON other(a)");
  }
  qm::TDatabase db;
  try {
    db.abrirBD();
    FAIL() << "expected an exception";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("tbconfig"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(db.aberto());
}

TEST(TDatabase, UnusableFileStopsOpening) {
  qmtest::ScopedDataHome home;
  // 4096 bytes that are not a database file make abrirBD throw, and the database stays closed.
  qmtest::writeFile(home.dataFolder() / "quillmar.bd", std::string(4096, 'x'));
  qm::TDatabase db;
  EXPECT_THROW(db.abrirBD(), std::runtime_error);
  EXPECT_FALSE(db.aberto());
}

struct AddFieldCase {
  const char* table;
  const char* column;
  const char* type;
  bool added;
};

void PrintTo(const AddFieldCase& c, std::ostream* os) {
  *os << "addField(" << c.table << ", " << c.column << ", " << c.type << ")";
}

class TDatabaseAddField : public ::testing::TestWithParam<AddFieldCase> {};

// tbContas's column count rises by one only when addField returns true. The unchanged table list
// shows no extra statement ran.
TEST_P(TDatabaseAddField, AddsOnlyNewColumnsOfPlainTypes) {
  const AddFieldCase& c = GetParam();
  qmtest::ScopedDataHome home;
  qm::TDatabase db;
  db.abrirBD();
  const auto before = columnRaw(db.fdConnection(), "SELECT name FROM pragma_table_info('tbContas')");

  EXPECT_EQ(db.addField(c.table, c.column, c.type), c.added);

  const auto after = columnRaw(db.fdConnection(), "SELECT name FROM pragma_table_info('tbContas')");
  EXPECT_EQ(after.size(), before.size() + (c.added ? 1 : 0));
  EXPECT_EQ(tableNames(db.fdConnection()), kTables);
}

// The table name is matched regardless of case, and a column name with quotes is accepted. An
// existing column in any case is refused. Types containing ";", DEFAULT, "--" or only blanks are
// refused, as are an unknown table and a table name carrying a quote.
INSTANTIATE_TEST_SUITE_P(
    Cases, TDatabaseAddField,
    ::testing::Values(AddFieldCase{"tbContas", "assinatura", "VARCHAR(250)", true},
                      AddFieldCase{"TBCONTAS", "limite", "DECIMAL(10, 2)", true},
                      AddFieldCase{"tbContas", "com \"aspas\"", "TEXT", true},
                      AddFieldCase{"tbContas", "email", "VARCHAR", false},
                      AddFieldCase{"tbContas", "EMAIL", "VARCHAR", false},
                      AddFieldCase{"tbContas", "x", "TEXT; DROP TABLE tbconfig", false},
                      AddFieldCase{"tbContas", "x", "TEXT DEFAULT 'a'", false},
                      AddFieldCase{"tbContas", "x", "INT--", false},
                      AddFieldCase{"tbContas", "x", "   ", false},
                      AddFieldCase{"tbnada", "x", "TEXT", false},
                      AddFieldCase{"tbContas\" ADD y TEXT; --", "x", "TEXT", false}));

TEST(TDatabase, AddedColumnHasTheGivenType) {
  qmtest::ScopedDataHome home;
  qm::TDatabase db;
  db.abrirBD();
  ASSERT_TRUE(db.addField("tbContas", "com \"aspas\"", "VARCHAR(20)"));
  // The declared type is stored exactly as given, parentheses included.
  EXPECT_EQ(columnType(db.fdConnection(), "tbContas", "com \"aspas\""), "VARCHAR(20)");
}

TEST(TDatabase, AddFieldOnClosedDatabaseIsFalse) {
  qm::TDatabase db;
  // On a database never opened, addField returns false rather than throwing.
  EXPECT_FALSE(db.addField("tbContas", "x", "TEXT"));
}

TEST(TDatabase, LastInsertedIdFollowsInserts) {
  qmtest::ScopedDataHome home;
  qm::TDatabase db;
  db.abrirBD();
  qm::TProjectStore store(db);
  const long long a = store.salvarProjeto("a", "");
  // getLasdInserdID follows the connection's latest insert, even a raw one with an explicit id of
  // 40.
  EXPECT_EQ(db.getLasdInserdID(), a);
  execRaw(db.fdConnection(), "INSERT INTO tblistas (id_lista, nome_lista) VALUES (40, 'x')");
  EXPECT_EQ(db.getLasdInserdID(), 40);
}

TEST(TDatabase, OpeningACompleteFileWritesNothing) {
  qmtest::ScopedDataHome home;
  {
    qm::TDatabase db;
    db.abrirBD();
    qm::TProjectStore(db).salvarProjeto("kept", "");
    // "WHERE 0" deletes nothing; the statement only runs a write that changes no rows before the
    // file is closed.
    execRaw(db.fdConnection(), "DELETE FROM tbprojetos WHERE 0");
  }
  const std::string before = qmtest::readFile(qm::TDatabase::arquivoBD());
  qm::TDatabase db;
  db.abrirBD();
  EXPECT_EQ(db.ApplyCustomFilterProjetos("").size(), 1u);
  db.fecharBD();
  // The second open and close must leave the file byte for byte as before.
  EXPECT_EQ(qmtest::readFile(qm::TDatabase::arquivoBD()), before) << "opening rewrote the file";
}

// Fills a file with projects and deletes most of them, leaving free pages.
void fillAndThin(qm::TDatabase& db) {
  // Inserts 2000 projects, each with 400 hex characters of random data; in a fresh file their ids
  // run from 1 to 2000.
  execRaw(db.fdConnection(),
          "INSERT INTO tbprojetos (data_cadastro, nome, descricao) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
          "SELECT i + 1 FROM n WHERE i < 2000) SELECT '2020-01-01', 'p' || i, hex(randomblob(200)) FROM n");
  // Keeps ids 1 to 10, freeing most of the pages.
  execRaw(db.fdConnection(), "DELETE FROM tbprojetos WHERE id_projeto > 10");
}

TEST(TDatabase, CompactingGivesBackTheSpaceOfDeletedRows) {
  qmtest::ScopedDataHome home;
  qm::TDatabase db;
  db.abrirBD();
  fillAndThin(db);
  const auto sizeBefore = std::filesystem::file_size(qm::TDatabase::arquivoBD());

  EXPECT_TRUE(db.compactar());

  // After compacting, the file is under a quarter of its size, and the rows, encoding and tables
  // are kept.
  EXPECT_LT(std::filesystem::file_size(qm::TDatabase::arquivoBD()), sizeBefore / 4);
  EXPECT_EQ(valueRaw(db.fdConnection(), "SELECT count(*) FROM tbprojetos"), "10");
  EXPECT_EQ(valueRaw(db.fdConnection(), "PRAGMA encoding"), "UTF-16le");
  EXPECT_EQ(tableNames(db.fdConnection()), kTables);
}

struct BusyCase {
  const char* name;
  // SQL run on another connection and left open: a read transaction, a reserved write, or an
  // exclusive lock.
  const char* hold;  // what another program does and keeps doing
};

void PrintTo(const BusyCase& c, std::ostream* os) { *os << c.name; }

class TDatabaseCompactBusy : public ::testing::TestWithParam<BusyCase> {};

TEST_P(TDatabaseCompactBusy, IsSkippedWhileAnotherProgramHoldsTheFile) {
  qmtest::ScopedDataHome home;
  qm::TDatabase db;
  db.abrirBD();
  fillAndThin(db);
  qmtest::RawConnection other(qm::TDatabase::arquivoBD());
  execRaw(other.get(), GetParam().hold);
  const std::string before = qmtest::readFile(qm::TDatabase::arquivoBD());

  bool compacted = true;
  // While another connection holds the file, compactar returns false without throwing and the
  // file's bytes stay unchanged.
  EXPECT_NO_THROW(compacted = db.compactar());
  EXPECT_FALSE(compacted);
  EXPECT_EQ(qmtest::readFile(qm::TDatabase::arquivoBD()), before);

  execRaw(other.get(), "COMMIT");
  // Once the other connection commits, the same call succeeds.
  EXPECT_TRUE(db.compactar()) << "the next start compacts";
  EXPECT_EQ(valueRaw(db.fdConnection(), "SELECT count(*) FROM tbprojetos"), "10");
}

INSTANTIATE_TEST_SUITE_P(
    Holds, TDatabaseCompactBusy,
    ::testing::Values(BusyCase{"Reading", "BEGIN; SELECT count(*) FROM tbprojetos;"},
                      BusyCase{"AboutToWrite", "BEGIN IMMEDIATE;"},
                      BusyCase{"WritingAlone", "BEGIN EXCLUSIVE;"}),
    [](const ::testing::TestParamInfo<BusyCase>& i) { return std::string(i.param.name); });

struct ReadOnlyCase {
  const char* name;
  bool wholeFolder;  // else only the database file
};

void PrintTo(const ReadOnlyCase& c, std::ostream* os) { *os << c.name; }

class TDatabaseReadOnly : public ::testing::TestWithParam<ReadOnlyCase> {};

TEST_P(TDatabaseReadOnly, ListsProjectsAndRefusesOnlyWrites) {
  qmtest::ScopedDataHome home;
  long long id = 0;
  {
    qm::TDatabase db;
    db.abrirBD();
    id = qm::TProjectStore(db).salvarProjeto("kept", "listed");
  }
  const std::filesystem::path file = qm::TDatabase::arquivoBD();
  // Either the file alone or the whole data folder is made read-only. The test is skipped where
  // that cannot be done.
  qmtest::ReadOnlyPath ro(GetParam().wholeFolder ? home.home() / "quillmar" : file);
  if (!ro.active) GTEST_SKIP() << "cannot make " << GetParam().name << " read-only here";
  const std::string before = qmtest::readFile(file);

  qm::TDatabase db;
  // Opening and listing still work when the file or its folder cannot be written.
  ASSERT_NO_THROW(db.abrirBD());
  const auto rows = db.ApplyCustomFilterProjetos("");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].id_projeto, id);
  EXPECT_EQ(rows[0].descricao, "listed");

  bool compacted = true;
  EXPECT_NO_THROW(compacted = db.compactar());
  EXPECT_FALSE(compacted);

  try {
    // A write is refused with a runtime_error whose message holds the file's path. The listing
    // stays at one row and the file bytes stay unchanged.
    qm::TProjectStore(db).salvarProjeto("new", "");
    FAIL() << "a project was recorded in a read-only database";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
  }
  EXPECT_EQ(db.ApplyCustomFilterProjetos("").size(), 1u);
  db.fecharBD();
  EXPECT_EQ(qmtest::readFile(file), before);
}

INSTANTIATE_TEST_SUITE_P(Paths, TDatabaseReadOnly,
                         ::testing::Values(ReadOnlyCase{"File", false}, ReadOnlyCase{"DataFolder", true}),
                         [](const ::testing::TestParamInfo<ReadOnlyCase>& i) { return std::string(i.param.name); });

// With the folder read-only and no file yet, abrirBD throws naming the path it could not create
// and leaves the database closed.
TEST(TDatabase, ANewFileInAReadOnlyFolderIsRefusedNamingIt) {
  qmtest::ScopedDataHome home;
  std::filesystem::create_directories(home.home() / "quillmar");
  qmtest::ReadOnlyPath ro(home.home() / "quillmar");
  if (!ro.active) GTEST_SKIP() << "cannot make the data folder read-only here";
  qm::TDatabase db;
  try {
    db.abrirBD();
    FAIL() << "expected an exception";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(qm::TDatabase::arquivoBD().string()), std::string::npos) << e.what();
  }
  EXPECT_FALSE(db.aberto());
}

}  // namespace
