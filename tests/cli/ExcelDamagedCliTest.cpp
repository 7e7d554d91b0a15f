// A damaged workbook through quillmar-cli: an error naming the file and
// exit status 1, never "[OK]" with nothing written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/XlsTestUtil.h"
#include "support/CliRunner.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// One workbook whose sector chain loops meets convert to two types, then show and read; each must
// end with status 1, print nothing on standard output and name the file in its error.
TEST(ExcelDamagedCli, ABookWithItsSectorChainLoopedIsAnErrorInEveryCommand) {
  qmtest::TempDir work;
  const fs::path book = work / "danificado.xls";
  qmtest::writeFile(book, qmtest::withWorkbookChainLooped(
                              qmtest::readFile(fs::path(QM_FIXTURES_DIR) / "xls/calamine_merge_cells.xls")));
  const fs::path out = work / "out";
  for (const char* to : {".csv", ".xlsx"}) {
    const qmtest::CliResult r = qmtest::runCli(
        {"convert", "--to", to, "--each", "--output-dir", out.string(), book.string()}, work / "home");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(book.string()), std::string::npos) << r.err;
    // Convert also gives the Portuguese message for the damaged workbook, never "[OK]", and leaves
    // the output folder missing or empty.
    EXPECT_NE(r.err.find("danificado: a pasta de trabalho"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("[OK]"), std::string::npos) << r.err;
    EXPECT_TRUE(!fs::exists(out) || fs::is_empty(out));
  }
  for (const char* command : {"show", "read"}) {
    const qmtest::CliResult r = qmtest::runCli({command, book.string()}, work / "home");
    EXPECT_EQ(r.exitCode, 1) << command << r.err;
    EXPECT_EQ(r.out, "") << command;
    EXPECT_NE(r.err.find(book.string()), std::string::npos) << command << r.err;
  }
}

}  // namespace
