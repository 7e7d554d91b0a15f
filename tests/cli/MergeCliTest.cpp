// quillmar-cli merge as a script sees it: the merged file's default name and
// folder, the name completed with the extension, the refusals, the project
// record, and the usage and help texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "engine/formats/TFormatCatalogue.h"
#include "support/CliRunner.h"
#include "support/PdfMaker.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh work folder holding two small PDFs: a.pdf with "Alpha", and b.pdf with
// "Beta" and "Gamma".
class MergeCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qmtest::writePdf(work / "a.pdf", {{{72, 700, "Alpha"}}});
    qmtest::writePdf(work / "b.pdf", {{{72, 700, "Beta"}}, {{72, 700, "Gamma"}}});
  }
  // Every run uses work/home as its home, so the project records and the default output folder
  // stay inside the temp folder. Later calls in the same test, such as "projects", see what
  // earlier ones left.
  qmtest::CliResult cli(std::vector<std::string> args) { return qmtest::runCli(args, work / "home"); }
  std::string in(const char* name) const { return (work / name).string(); }
  qmtest::TempDir work;
};

TEST_F(MergeCliTest, WithoutANameTheMergeIsNamedAfterTheMomentInTheProjectFolder) {
  const auto r = cli({"merge", "--quiet", in("a.pdf"), in("b.pdf")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
  const auto printed = qmtest::lines(r.out);
  // With --quiet, standard output holds one line: the merged file's path.
  ASSERT_EQ(printed.size(), 1u);
  const fs::path folder = work / "home" / "quillmar" / "out" / "1";
  // The file name must be a stamp of the form dddd-dd-dd_dd-dd-dd followed by .pdf, directly
  // inside the expected folder.
  EXPECT_TRUE(std::regex_match(printed[0], std::regex(folder.string() + "/\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.pdf")))
      << printed[0];
  // The run is recorded as a project with its description.
  const auto projects = cli({"projects"});
  EXPECT_NE(projects.out.find("Fusão de 2 em um PDF"), std::string::npos) << projects.out;
}

TEST_F(MergeCliTest, TheNameGetsTheExtensionOnlyWhenItLacksIt) {
  struct Case {
    const char* name;
    const char* file;
  };
  // "Relatorio" gains ".pdf". "Relatorio.PDF" is kept as given, so the check ignores case.
  // "Relatorio.pdf.v2" is also kept as given.
  for (const Case& c : {Case{"Relatorio", "Relatorio.pdf"}, Case{"Relatorio.PDF", "Relatorio.PDF"},
                        Case{"Relatorio.pdf.v2", "Relatorio.pdf.v2"}}) {
    // Each case gets its own folder, so listFiles sees only the file written by that run.
    const fs::path out = work / "out" / c.name;
    const auto r = cli({"merge", "--quiet", "--name", c.name, "--output-dir", out.string(), in("a.pdf"), in("b.pdf")});
    ASSERT_EQ(r.exitCode, 0) << c.name << r.err;
    EXPECT_EQ(qmtest::listFiles(out), std::vector<std::string>{c.file}) << c.name;
    EXPECT_EQ(r.out, (out / c.file).string() + "\n");
  }
}

TEST_F(MergeCliTest, OldOfficeTypesAndMixedCasesAreRefusedBeforeAnythingIsRecorded) {
  qmtest::writeFile(work / "a.xls", "x");
  qmtest::writeFile(work / "b.xls", "y");
  qmtest::writeFile(work / "c.PDF", qmtest::readFile(work / "a.pdf"));
  // Three refused sets: two .xls files, a .pdf alongside a .PDF copy of it, and two PDFs followed
  // by an .xls.
  for (const std::vector<std::string>& files : {std::vector<std::string>{in("a.xls"), in("b.xls")},
                                                 std::vector<std::string>{in("a.pdf"), in("c.PDF")},
                                                 std::vector<std::string>{in("a.pdf"), in("b.pdf"), in("a.xls")}}) {
    std::vector<std::string> args = {"merge", "--output-dir", (work / "out").string()};
    args.insert(args.end(), files.begin(), files.end());
    const auto r = cli(args);
    // Each refusal exits with 1, prints nothing to standard output and never creates the output
    // folder.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_FALSE(fs::exists(work / "out"));
  }
  EXPECT_TRUE(cli({"projects"}).out.empty()) << "a refused merge records no project";
}

TEST_F(MergeCliTest, UsageAndHelp) {
  // Exit code 2 marks a usage error: no input files, --name with no value, or an unknown option.
  EXPECT_EQ(cli({"merge"}).exitCode, 2);
  EXPECT_EQ(cli({"merge", "--name"}).exitCode, 2);
  EXPECT_EQ(cli({"merge", "--bogus", in("a.pdf")}).exitCode, 2);
  const auto help = cli({"merge", "--help"});
  EXPECT_EQ(help.exitCode, 0);
  // rfind from position 0 only matches at the start, so the help must begin with the usage line.
  EXPECT_EQ(help.out.rfind("Usage: quillmar-cli merge", 0), 0u) << help.out;
  for (const std::string& type : qm::TFormatCatalogue::standard().mergedTypes())
    EXPECT_NE(help.out.find(type), std::string::npos) << type;
  std::size_t from = 0;
  // from marks the start of the current line and nl its end, so each line of help is held to 80
  // characters. Text after the last newline is not checked.
  for (std::size_t nl = help.out.find('\n'); nl != std::string::npos; from = nl + 1, nl = help.out.find('\n', from))
    EXPECT_LE(nl - from, 80u) << help.out.substr(from, nl - from);
  // The top-level help lists merge as an indented entry.
  EXPECT_NE(cli({"--help"}).out.find("\n  merge "), std::string::npos);
}

}  // namespace
