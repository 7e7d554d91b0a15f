/*
 * Tests the project store against a real database in a private data folder: saving with default
 * names and timestamps, editing columns from name/value lists, loading, deleting, and failures on
 * a closed or trigger-refused database. Members are built in declaration order, so home sets
 * XDG_DATA_HOME first and db exists before the store that is built from it. SetUp opens the
 * database before each test. Results are read back with raw SQL through field() rather than
 * through the store under test.
 */
#include "store/TProjectStore.h"

#include <chrono>
#include <ctime>
#include <ostream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "store/StoreTestUtil.h"
#include "store/TDatabase.h"
#include "support/TestSupport.h"

namespace {

using qmtest::valueRaw;
using Clock = std::chrono::system_clock;

// Formats a time as local wall-clock text in fixed-width fields, so two stamps compare in time
// order as plain strings. Flooring to whole seconds turns 12:00:00.900 into 12:00:00, which keeps
// the before and after readings in step with a seconds-only stamp.
std::string localStamp(Clock::time_point tp) {
  const std::time_t tt = Clock::to_time_t(std::chrono::floor<std::chrono::seconds>(tp));
  std::tm tmv{};
  localtime_r(&tt, &tmv);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tmv);
  return buf;
}

class TProjectStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { db.abrirBD(); }
  // The column text is pasted into the SQL, so an expression such as typeof(data_cadastro) works
  // too. IFNULL shows NULL as '<null>', which keeps a missing value apart from an empty string.
  std::string field(long long id, const std::string& column) {
    return valueRaw(db.fdConnection(),
                    "SELECT IFNULL(" + column + ", '<null>') FROM tbprojetos WHERE id_projeto = " + std::to_string(id));
  }

  qmtest::ScopedDataHome home;
  qm::TDatabase db;
  qm::TProjectStore store{db};
};

TEST_F(TProjectStoreTest, BlankNameBecomesProjetoAndLocalTime) {
  std::vector<long long> ids;
  // Empty, space-only and control-whitespace names are each expected to become 'projeto ' plus the
  // local time of the save. The stamp must fall between readings taken just before and just after
  // the call.
  for (const char* blank : {"", "   ", "\t\r\n"}) {
    const std::string before = localStamp(Clock::now());
    const long long id = store.salvarProjeto(blank, "d");
    const std::string after = localStamp(Clock::now());
    const std::string nome = field(id, "nome");
    ASSERT_EQ(nome.rfind("projeto ", 0), 0u) << nome;
    // Skips the 8 characters of "projeto ".
    const std::string stamp = nome.substr(8);
    EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << stamp;
    // Plain string comparison is valid here only because localStamp pads every field to a fixed
    // width.
    EXPECT_LE(before, stamp);
    EXPECT_LE(stamp, after);
    ids.push_back(id);
  }
  // Ids must rise in save order.
  EXPECT_LT(ids[0], ids[1]);
  EXPECT_LT(ids[1], ids[2]);
}

TEST_F(TProjectStoreTest, GivenNameAndDescriptionAreStoredAsTyped) {
  // Surrounding blanks, quotes, accented letters and CR LF must come back byte for byte, so given
  // names are not trimmed. The typeof check requires the date to be stored as SQLite text.
  const long long id = store.salvarProjeto(" Relatório 'Q1' ", "linha 1\r\nlinha \"2\"");
  EXPECT_EQ(field(id, "nome"), " Relatório 'Q1' ");
  EXPECT_EQ(field(id, "descricao"), "linha 1\r\nlinha \"2\"");
  EXPECT_EQ(field(id, "typeof(data_cadastro)"), "text");
}

TEST_F(TProjectStoreTest, RegistrationDateIsLocalTimeWithMilliseconds) {
  std::tm tmv{};
  tmv.tm_year = 2026 - 1900;
  tmv.tm_mon = 2;
  tmv.tm_mday = 4;
  tmv.tm_hour = 5;
  tmv.tm_min = 6;
  tmv.tm_sec = 7;
  tmv.tm_isdst = -1;
  // This is 2026-03-04 05:06:07 local time; tm_mon counts from 0, so 2 is March. With tm_isdst at
  // -1, mktime decides whether daylight saving applies, so the wall-clock reading survives the
  // round trip. The 123 ms give the '.123' suffix, and the whole-second save must be padded to
  // '.000'.
  const Clock::time_point when = Clock::from_time_t(std::mktime(&tmv)) + std::chrono::milliseconds(123);

  EXPECT_EQ(field(store.salvarProjeto("fixed", "", when), "data_cadastro"), "2026-03-04 05:06:07.123");
  EXPECT_EQ(field(store.salvarProjeto("whole second", "", Clock::from_time_t(std::mktime(&tmv))), "data_cadastro"),
            "2026-03-04 05:06:07.000");
  EXPECT_TRUE(std::regex_match(field(store.salvarProjeto("now", ""), "data_cadastro"),
                               std::regex(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}$)")));
}

TEST_F(TProjectStoreTest, SavingOnClosedDatabaseThrows) {
  // abrirBD is never called on this database, and both save and edit are expected to throw.
  qm::TDatabase closed;
  qm::TProjectStore s(closed);
  EXPECT_THROW(s.salvarProjeto("x", ""), std::runtime_error);
  EXPECT_THROW(s.editarProjeto(1, {{"nome", "x"}}), std::runtime_error);
}

TEST_F(TProjectStoreTest, ARefusedInsertReleasesTheFileForOthers) {
  // The trigger aborts any insert of a project named 'refused', which makes the store's insert
  // fail inside SQLite.
  qmtest::execRaw(db.fdConnection(),
                  "CREATE TRIGGER refuse AFTER INSERT ON tbprojetos WHEN NEW.nome = 'refused' "
                  "BEGIN SELECT RAISE(ABORT, 'refused by trigger'); END");
  try {
    store.salvarProjeto("refused", "");
    FAIL() << "expected an exception";
  } catch (const std::runtime_error& e) {
    // The message must carry both SQLite's error text and the database file's path.
    EXPECT_NE(std::string(e.what()).find("refused by trigger"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find(qm::TDatabase::arquivoBD().string()), std::string::npos) << e.what();
  }
  // sqlite3_get_autocommit returns nonzero only when no transaction is open. A write transaction
  // left open after the failed insert would hold a lock that the second connection below could not
  // get past.
  ASSERT_NE(sqlite3_get_autocommit(db.fdConnection()), 0) << "the write transaction was left open";

  // A second connection to the same file must be able to write. The count of 1 also shows that the
  // refused row was not kept.
  qm::TDatabase other;
  other.abrirBD();
  const long long id = qm::TProjectStore(other).salvarProjeto("after", "");
  EXPECT_EQ(field(id, "nome"), "after");
  EXPECT_EQ(valueRaw(db.fdConnection(), "SELECT count(*) FROM tbprojetos"), "1");
}

TEST_F(TProjectStoreTest, ProjectFolderIsUnderOutAndNotCreated) {
  // The expected path ends in an empty component, giving a trailing separator, e.g.
  // .../quillmar/out/42/. Asking for the path must not create the folder.
  const auto p = qm::TProjectStore::pastaProjeto(42);
  EXPECT_EQ(p, home.dataFolder() / "out" / "42" / "");
  EXPECT_FALSE(std::filesystem::exists(p));
}

using Campos = std::vector<std::pair<std::string, std::string>>;

// used is the expected return of editarProjeto; nome and descricao are the row's expected values
// afterwards.
struct EditCase {
  const char* name;
  Campos campos;
  bool used;
  const char* nome;  // expected afterwards
  const char* descricao;
};

// Gives gtest the case's name in failure messages instead of a dump of the struct's bytes.
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class TProjectStoreEdit : public TProjectStoreTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(TProjectStoreEdit, SetsOnlyKnownColumnsToTheirOwnValues) {
  const EditCase& c = GetParam();
  const long long id = store.salvarProjeto("orig", "desc");
  // An untouched second row, plus the final id list, checks that an edit changes only the target
  // row and adds, drops or renumbers nothing.
  const long long bystander = store.salvarProjeto("other", "untouched");

  EXPECT_EQ(store.editarProjeto(id, c.campos), c.used);

  EXPECT_EQ(field(id, "nome"), c.nome);
  EXPECT_EQ(field(id, "descricao"), c.descricao);
  EXPECT_EQ(field(bystander, "nome"), "other");
  EXPECT_EQ(field(bystander, "descricao"), "untouched");
  EXPECT_EQ(valueRaw(db.fdConnection(), "SELECT group_concat(id_projeto) FROM tbprojetos"),
            std::to_string(id) + "," + std::to_string(bystander));
}

// Column names are matched against nome and descricao without regard to case, and any other name
// is skipped. That includes names holding SQL text, such as "nome, descricao". A call with no
// known column returns false and changes nothing. Values are stored exactly as given, with
// separators, line breaks, blanks, quotes and the empty string. When a column repeats, the last
// value wins.
INSTANTIATE_TEST_SUITE_P(
    Cases, TProjectStoreEdit,
    ::testing::Values(
        EditCase{"OneField", {{"nome", "Novo"}}, true, "Novo", "desc"},
        EditCase{"TwoFields", {{"nome", "Novo"}, {"descricao", "Outra"}}, true, "Novo", "Outra"},
        EditCase{"NameCaseIgnored", {{"NOME", "Novo"}, {"Descricao", "Outra"}}, true, "Novo", "Outra"},
        EditCase{"SeparatorsInAValueStayInIt",
                 {{"descricao", "x;nome=HACKED;id_projeto=777"}},
                 true,
                 "orig",
                 "x;nome=HACKED;id_projeto=777"},
        EditCase{"LineBreaksAndEqualsInAValue",
                 {{"descricao", "a=b\r\nnome=c\rid_projeto=9\n"}},
                 true,
                 "orig",
                 "a=b\r\nnome=c\rid_projeto=9\n"},
        EditCase{"BlanksAroundAValueKept", {{"nome", "  Novo "}}, true, "  Novo ", "desc"},
        EditCase{"EmptyValueClearsTheField", {{"descricao", ""}}, true, "orig", ""},
        EditCase{"NoFields", {}, false, "orig", "desc"},
        EditCase{"UnknownColumnOnly", {{"cor", "azul"}}, false, "orig", "desc"},
        EditCase{"UnknownColumnSkipped", {{"cor", "azul"}, {"descricao", "Outra"}}, true, "orig", "Outra"},
        EditCase{"LastValueOfARepeatedColumnWins", {{"nome", "a"}, {"nome", "b"}}, true, "b", "desc"},
        EditCase{"InjectionAsName", {{"descricao WHERE 1 OR nome --", "x"}}, false, "orig", "desc"},
        EditCase{"InjectionAsColumnList", {{"nome, descricao", "x"}}, false, "orig", "desc"},
        EditCase{"NameHoldingAnAssignment", {{"nome=x;descricao", "y"}}, false, "orig", "desc"},
        EditCase{"QuotesInValue", {{"nome", "O'Brien \"x\"' OR 1 --"}}, true, "O'Brien \"x\"' OR 1 --", "desc"}),
    [](const ::testing::TestParamInfo<EditCase>& i) { return std::string(i.param.name); });

// id_projeto is an editable column. Setting it to 500 moves the row rather than copying it, so the
// count stays at 1.
TEST_F(TProjectStoreTest, EditCanRenumberAProject) {
  const long long id = store.salvarProjeto("p", "");
  ASSERT_TRUE(store.editarProjeto(id, {{"id_projeto", "500"}, {"nome", "moved"}}));
  EXPECT_EQ(field(500, "nome"), "moved");
  EXPECT_EQ(valueRaw(db.fdConnection(), "SELECT count(*) FROM tbprojetos"), "1");
}

// The edit must throw, and the nome change in the same call must not be kept either.
TEST_F(TProjectStoreTest, EditOfANonNumericIdIsRefusedBySqlite) {
  const long long id = store.salvarProjeto("p", "");
  EXPECT_THROW(store.editarProjeto(id, {{"id_projeto", "abc"}, {"nome", "x"}}), std::runtime_error);
  EXPECT_EQ(field(id, "nome"), "p");
}

TEST_F(TProjectStoreTest, LoadsOneProjectByIdOrNothing) {
  const long long a = store.salvarProjeto("primeiro", "d1");
  const long long b = store.salvarProjeto("segundo", "d2");
  const auto row = store.carregarProjeto(b);
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->id_projeto, b);
  EXPECT_EQ(row->nome, "segundo");
  EXPECT_EQ(row->descricao, "d2");
  EXPECT_EQ(row->data_cadastro, field(b, "data_cadastro"));
  // a + b + 100 is chosen to name no existing row, so the load must yield an empty optional.
  EXPECT_FALSE(store.carregarProjeto(a + b + 100).has_value());
}

TEST_F(TProjectStoreTest, DeletesOnlyTheGivenProject) {
  const long long a = store.salvarProjeto("a", "");
  const long long b = store.salvarProjeto("b", "");
  // excluirProjeto returns true only when a row was removed, so repeating it on the same id gives
  // false.
  EXPECT_TRUE(store.excluirProjeto(a));
  EXPECT_FALSE(store.excluirProjeto(a));  // already gone
  EXPECT_FALSE(store.carregarProjeto(a).has_value());
  EXPECT_TRUE(store.carregarProjeto(b).has_value());
}

}  // namespace
