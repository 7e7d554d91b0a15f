/*
 * Checks how a typed filter string becomes search terms, and how the database's project and list
 * filters match those terms. splitFilterTerms and likeContainsPattern are tested alone.
 * ProjectFilter and ListFilter each open a fresh database under their own ScopedDataHome, insert
 * known rows, and compare the names that ApplyCustomFilterProjetos or ApplyCustomFilterListas
 * return, in the order returned. The row tests then check that each column reaches the returned
 * structs, including NULLs read as empty text.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/FilterTerms.h"
#include "store/StoreTestUtil.h"
#include "store/TDatabase.h"
#include "store/TProjectStore.h"
#include "support/TestSupport.h"

namespace {

using Names = std::vector<std::string>;

struct SplitCase {
  const char* filtro;
  Names terms;
};

class FilterTermsSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(FilterTermsSplit, SplitsLikeTheOlderTool) {
  EXPECT_EQ(qm::store::splitFilterTerms(GetParam().filtro), GetParam().terms);
}

// Spaces and commas separate terms, and empty pieces are dropped. Quotes group a term that may
// hold spaces and commas, and the quoted content is trimmed. A doubled quote inside quotes is a
// literal quote. A quote in mid-word is kept as a plain character. A closing quote ends the term
// even without a separator, so "ab"cd gives two terms. An empty quoted term vanishes, an unclosed
// quote runs to the end, and an apostrophe is ordinary text.
INSTANTIATE_TEST_SUITE_P(Cases, FilterTermsSplit,
                         ::testing::Values(SplitCase{"", {}}, SplitCase{" \t ", {}}, SplitCase{"abc", {"abc"}},
                                           SplitCase{"a b", {"a", "b"}}, SplitCase{"a,b", {"a", "b"}},
                                           SplitCase{" a , b ,", {"a", "b"}}, SplitCase{",,a,,", {"a"}},
                                           SplitCase{"\"x y,z\" w", {"x y,z", "w"}},
                                           SplitCase{"\" padded \"", {"padded"}},
                                           SplitCase{"\"say \"\"hi\"\"\"", {"say \"hi\""}},
                                           SplitCase{"a\"b", {"a\"b"}}, SplitCase{"\"ab\"cd", {"ab", "cd"}},
                                           SplitCase{"\"\" x", {"x"}}, SplitCase{"\"open end", {"open end"}},
                                           SplitCase{"O'Reilly", {"O'Reilly"}}));

TEST(FilterTerms, LikePatternEscapesWildcards) {
  // %, _ and backslash each get a backslash before them, and the result is wrapped in % for a
  // contains match. The apostrophe is left untouched.
  EXPECT_EQ(qm::store::likeContainsPattern("a%b_c\\d'e"), "%a\\%b\\_c\\\\d'e%");
}

class ProjectFilter : public ::testing::TestWithParam<std::pair<const char*, Names>> {
 protected:
  // These eight rows hold wildcard characters, an apostrophe, a backslash and non-ASCII letters,
  // so each escaping case has one row it must find.
  static void fill(qm::TDatabase& db) {
    qm::TProjectStore s(db);
    for (const auto& [nome, descricao] : std::vector<std::pair<const char*, const char*>>{
             {"Alpha ABC", "first"},
             {"beta", "has abc inside"},
             {"gamma", "O'Reilly book"},
             {"delta 100%", "x"},
             {"eps_ilon", "y"},
             {"zeta x", "100 percent"},
             {"path", "C:\\dir"},
             {"Ação", "çedilha"}})
      s.salvarProjeto(nome, descricao);
  }
};

TEST_P(ProjectFilter, MatchesAnyTermInNameOrDescription) {
  qmtest::ScopedDataHome home;
  qm::TDatabase db;
  db.abrirBD();
  fill(db);
  Names got;
  // Rows come back in the filter's own order, and only their names are compared.
  for (const auto& r : db.ApplyCustomFilterProjetos(GetParam().first)) got.push_back(r.nome);
  EXPECT_EQ(got, GetParam().second) << "filter: " << GetParam().first;
}

// The reverse of the insertion order in fill.
const Names kAllNewestFirst = {"Ação", "path", "zeta x", "eps_ilon", "delta 100%", "gamma", "beta", "Alpha ABC"};

// The unquoted "zeta x" is two terms, and "x" also matches the description of "delta 100%";
// quoting it leaves one term. "%" and "_" match only literally. "0_p" would match the "0 p" in
// "100 percent" if "_" were a wildcard, and finds nothing. "abc" matches the name "Alpha ABC" and
// the description of "beta" regardless of case.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProjectFilter,
    ::testing::Values(std::pair<const char*, Names>{"", kAllNewestFirst},
                      std::pair<const char*, Names>{"   ", kAllNewestFirst},
                      std::pair<const char*, Names>{"abc", {"beta", "Alpha ABC"}},
                      std::pair<const char*, Names>{"ALPHA", {"Alpha ABC"}},
                      std::pair<const char*, Names>{"alpha gamma", {"gamma", "Alpha ABC"}},
                      std::pair<const char*, Names>{"alpha,gamma", {"gamma", "Alpha ABC"}},
                      std::pair<const char*, Names>{"zeta x", {"zeta x", "delta 100%"}},
                      std::pair<const char*, Names>{"\"zeta x\"", {"zeta x"}},
                      std::pair<const char*, Names>{"O'Reilly", {"gamma"}},
                      std::pair<const char*, Names>{"'", {"gamma"}},
                      std::pair<const char*, Names>{"%", {"delta 100%"}},
                      std::pair<const char*, Names>{"_", {"eps_ilon"}},
                      std::pair<const char*, Names>{"0_p", {}},
                      std::pair<const char*, Names>{"\\", {"path"}},
                      std::pair<const char*, Names>{"çe", {"Ação"}},
                      std::pair<const char*, Names>{"nowhere", {}}));

TEST(ProjectFilterRow, CarriesEveryColumn) {
  qmtest::ScopedDataHome home;
  qm::TDatabase db;
  db.abrirBD();
  // The description holds a non-ASCII letter, so it also checks that text round-trips.
  const long long id = qm::TProjectStore(db).salvarProjeto("nome", "descrição");
  const auto rows = db.ApplyCustomFilterProjetos("");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].id_projeto, id);
  EXPECT_EQ(rows[0].nome, "nome");
  EXPECT_EQ(rows[0].descricao, "descrição");
  // The registration time is kept to the millisecond, 23 characters long.
  EXPECT_EQ(rows[0].data_cadastro.size(), 23u) << rows[0].data_cadastro;
}

class ListFilter : public ::testing::TestWithParam<std::pair<const char*, Names>> {};

TEST_P(ListFilter, MatchesNameDateOrDescription) {
  qmtest::ScopedDataHome home;
  qm::TDatabase db;
  db.abrirBD();
  // One row has NULL description and data, and one mentions a year only in its description, so
  // terms can hit the name, the date text or the description.
  qmtest::execRaw(db.fdConnection(),
                  "INSERT INTO tblistas (data_cadastro, nome_lista, ativa, descricao, dados) VALUES "
                  "('2026-01-10 08:00:00.000', 'clientes', 1, 'quem compra', 'a;b'),"
                  "('2025-12-01 09:30:00.000', 'fornecedores', 0, 'quem vende 2026', ''),"
                  "('2026-02-20 10:00:00.000', 'amigos', 1, NULL, NULL),"
                  "('2024-05-05 00:00:00.000', 'antigos', 0, 'de 2024', NULL)");
  Names got;
  for (const auto& r : db.ApplyCustomFilterListas(GetParam().first)) got.push_back(r.nome_lista);
  EXPECT_EQ(got, GetParam().second) << "filter: " << GetParam().first;
}

// "2026-" matches only dates, leaving out "fornecedores", whose year appears only in its
// description. "-05 " loses its trailing space as a separator, and "-05" occurs only in the date
// of "antigos". The expected lists run in descending name order.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListFilter,
    ::testing::Values(std::pair<const char*, Names>{"", {"fornecedores", "clientes", "antigos", "amigos"}},
                      std::pair<const char*, Names>{"2026-", {"clientes", "amigos"}},
                      std::pair<const char*, Names>{"2026", {"fornecedores", "clientes", "amigos"}},
                      std::pair<const char*, Names>{"FORN", {"fornecedores"}},
                      std::pair<const char*, Names>{"compra antigos", {"clientes", "antigos"}},
                      std::pair<const char*, Names>{"\"quem vende\"", {"fornecedores"}},
                      std::pair<const char*, Names>{"-05 ", {"antigos"}}));

TEST(ListFilterRow, CarriesEveryColumn) {
  qmtest::ScopedDataHome home;
  qm::TDatabase db;
  db.abrirBD();
  // The full-row insert fills, in order: id, date, name, active flag, description and data. The
  // second row stores the text 'false' as its flag and NULLs elsewhere.
  qmtest::execRaw(db.fdConnection(),
                  "INSERT INTO tblistas VALUES (3, '2026-01-10 08:00:00.000', 'a', 1, 'd', 'x;y'),"
                  "(4, '2026-01-11', 'b', 'false', NULL, NULL)");
  const auto rows = db.ApplyCustomFilterListas("");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].id_lista, 4);
  EXPECT_EQ(rows[0].nome_lista, "b");
  // The stored text 'false' reads back as false.
  EXPECT_FALSE(rows[0].ativa);
  // A NULL description becomes an empty string.
  EXPECT_EQ(rows[0].descricao, "");
  EXPECT_EQ(rows[1].id_lista, 3);
  EXPECT_EQ(rows[1].data_cadastro, "2026-01-10 08:00:00.000");
  EXPECT_TRUE(rows[1].ativa);
  EXPECT_EQ(rows[1].descricao, "d");
  EXPECT_EQ(rows[1].dados, "x;y");
}

}  // namespace
