// quillmar-cli writing Word documents: the values of a CSV source reach the
// document's cells whole, whatever quotes and semicolons they hold.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/DocxTestUtil.h"
#include "support/CliRunner.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// The CSV is comma-separated. It holds a quoted field with a semicolon, a field with doubled
// quotes and a semicolon, and a field that is wholly a quoted phrase.
TEST(CliWordOutput, QuotedSemicolonsAndDoubledQuotesStayInTheirCells) {
  qmtest::TempDir work;
  qmtest::writeFile(work / "pessoas.csv",
                    "Nome,Obs,Fim\r\n"
                    "\"Bo;b\",\"diz \"\"oi\"\"; tchau\",1\r\n"
                    "Ana,\"\"\"entre aspas\"\"\",2\r\n");
  const qmtest::CliResult r = qmtest::runCli(
      {"convert", "--to", ".docx", "--each", "--quiet", "--output-dir", (work / "out").string(),
       (work / "pessoas.csv").string()},
      work / "home");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto printed = qmtest::lines(r.out);
  // With --each and --quiet, standard output holds one line: the path of the single output.
  ASSERT_EQ(printed.size(), 1u) << r.out;
  EXPECT_EQ(fs::path(printed[0]).extension(), ".docx");
  const std::vector<qmtest::TDocxTable> tables = qmtest::docxTables(printed[0]);
  ASSERT_EQ(tables.size(), 1u);
  // One table with the header and both records. Each field is whole, with its outer quotes removed
  // and doubled quotes made single.
  EXPECT_EQ(tables[0], (qmtest::TDocxTable{{"Nome", "Obs", "Fim"},
                                           {"Bo;b", "diz \"oi\"; tchau", "1"},
                                           {"Ana", "\"entre aspas\"", "2"}}));
}

}  // namespace
