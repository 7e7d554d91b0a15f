// quillmar-cli as a script sees it: exit statuses, what goes to standard
// output, the project records, and where outputs land by default.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "engine/formats/TFormatCatalogue.h"
#include "support/CliRunner.h"
#include "support/ReadOnlyPath.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using qmtest::runCli;

namespace {

// Two sources for every test: a.csv has comma separators and CRLF endings, b.txt has tabs; they
// share only the email column, in a different letter case, which the merge below relies on.
class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qmtest::writeFile(work / "a.csv", "Nome,Email\r\nAna,ana@example.com\r\n");
    qmtest::writeFile(work / "b.txt", "email\tcidade\nbia@example.com\tRecife\n");
  }
  qmtest::CliResult cli(std::vector<std::string> args) { return runCli(args, work / "home"); }
  // Absolute path of a file in the test's folder.
  std::string in(const char* name) const { return (work / name).string(); }
  qmtest::TempDir work;
};

TEST_F(CliTest, UsageErrorsExitWithTwo) {
  // A missing source gives status 1 (see below), so status 2 here shows that the command line
  // itself was refused even where x.csv does not exist.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"convert", "x.csv"},                                          // no --to
      {"convert", "--to", ".CSV"},                                   // no file
      {"convert", "--to", ".CSV", "--merge", "m", "--each", "x.csv"},  // both modes
      {"convert", "--to"},                                           // option without value
      {"convert", "--to", ".CSV", "--bogus", "x.csv"},
      {"split", "--to", ".CSV", "x.csv"},                            // no --max
      {"read"},
      {"show"},
      {"show", "a.pdf", "b.pdf"},
      {"emails"},
      {"emails", "--bogus", "x.txt"},
      {"projects", "extra"},
      {"convert", "--to", ".CSV", "--lang", "../x", "x.csv"},        // a language code is one folder name
  };
  for (const auto& args : cases) {
    auto r = cli(args);
    EXPECT_EQ(r.exitCode, 2) << ::testing::PrintToString(args) << r.err;
    EXPECT_TRUE(r.out.empty());
    EXPECT_FALSE(r.err.empty());
  }
}

TEST_F(CliTest, HelpOnEveryCommand) {
  // Each command's help must open its usage with the program name followed by the command.
  for (std::string cmd : {"convert", "split", "read", "show", "emails", "projects"}) {
    auto r = cli({cmd, "--help"});
    EXPECT_EQ(r.exitCode, 0) << cmd;
    EXPECT_NE(r.out.find("Usage: quillmar-cli " + cmd), std::string::npos) << r.out;
  }
  EXPECT_EQ(cli({"--help"}).exitCode, 0);
}

// Each list comes from the catalogue the program uses, so the help texts cannot name fewer formats
// than it has: convert its sources and written types, split the written types, show the viewable
// ones, emails what it reads and its text types.
TEST_F(CliTest, HelpTextsNameTheFormatsOfTheCatalogue) {
  const qm::TFormatCatalogue& formats = qm::TFormatCatalogue::standard();
  struct Case {
    const char* command;
    std::vector<std::string> named;
  };
  const std::vector<std::string> texts = formats.emailTextTypes();
  for (const Case& c : {Case{"convert", formats.sourceExtensions()}, Case{"convert", formats.writtenTypes()},
                        Case{"split", formats.writtenTypes()}, Case{"show", formats.namedViewable()},
                        Case{"emails", formats.emailReadTypes()}, Case{"emails", texts}}) {
    const auto r = cli({c.command, "--help"});
    ASSERT_EQ(r.exitCode, 0) << c.command;
    // Names are whole words of the help: ".c" is not found inside ".csv".
    std::string words = r.out;
    // Commas, parentheses and line breaks become spaces and the text is padded with spaces, so
    // each name is looked for as " name ".
    for (char& ch : words)
      if (ch == ',' || ch == '(' || ch == ')' || ch == '\n') ch = ' ';
    words = " " + words + " ";
    for (const std::string& e : c.named) EXPECT_NE(words.find(" " + e + " "), std::string::npos) << c.command << " " << e;
  }
  // The emails help also states how many text types there are, for example "3 text types" if the
  // catalogue lists three.
  EXPECT_NE(cli({"emails", "--help"}).out.find(std::to_string(texts.size()) + " text types"), std::string::npos);
  // The message for a type no format writes or offers lists the known ones.
  const auto r = cli({"convert", "--to", "odt", in("a.csv")});
  EXPECT_EQ(r.exitCode, 2);
  // Refusing odt, the message lists every output type in the form the catalogue's joined() gives.
  EXPECT_NE(r.err.find("(known, in any letter case: " + qm::TFormatCatalogue::joined(formats.outputTypes()) + ")"),
            std::string::npos)
      << r.err;
}

TEST_F(CliTest, RunsAreRecordedAsProjectsAndWriteIntoTheirFolder) {
  // --to takes "CSV" with no dot; with neither --each nor --merge and no --output-dir, the two
  // sources go into one file.
  auto r1 = cli({"convert", "--to", "CSV", "--quiet", in("a.csv"), in("b.txt")});
  ASSERT_EQ(r1.exitCode, 0) << r1.err;
  EXPECT_TRUE(r1.err.empty()) << "--quiet keeps the log off standard error";
  // Default: merged, named after the time stamp, in data folder/out/1/.
  auto printed = qmtest::lines(r1.out);
  ASSERT_EQ(printed.size(), 1u);
  const fs::path out1 = work / "home" / "quillmar" / "out" / "1";
  EXPECT_TRUE(std::regex_match(printed[0], std::regex(out1.string() + "/\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d_table\\.csv")))
      << printed[0];
  // The merged file starts with a UTF-8 byte order mark, quotes each value, separates with ';',
  // ends lines with CRLF and lowercases the headers; a cell is empty where its source lacks the
  // column: b.txt has no nome and a.csv no cidade.
  EXPECT_EQ(qmtest::readFile(printed[0]),
            "\xEF\xBB\xBF\"nome\";\"email\";\"cidade\"\r\n\"Ana\";\"ana@example.com\";\r\n;\"bia@example.com\";\"Recife\"\r\n");

  // The second run writes into out/2: each run gets its own numbered folder.
  auto r2 = cli({"split", "--to", ".TXT", "--max", "10", "--quiet", in("a.csv")});
  ASSERT_EQ(r2.exitCode, 0) << r2.err;
  auto pieces = qmtest::lines(r2.out);
  // One record with --max 10 makes a single piece, numbered 01.
  ASSERT_EQ(pieces.size(), 1u);
  // The default mask: yy-mm-dd hh_mmm_sss (qt) ii, with (qt) the piece's line count.
  EXPECT_TRUE(std::regex_match(
      pieces[0], std::regex((work / "home" / "quillmar" / "out" / "2").string() + "/\\d\\d-\\d\\d-\\d\\d \\d\\d_\\d\\d_\\d\\d 04 01_table\\.txt")))
      << pieces[0];

  // A missing source fails this third run with status 1 and a Portuguese message naming the file,
  // yet the run is still recorded.
  auto failed = cli({"convert", "--to", ".CSV", "--quiet", in("missing.csv")});
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_NE(failed.err.find("Erro no processamento: O arquivo " + in("missing.csv") + " não foi encontrado"),
            std::string::npos)
      << failed.err;

  auto list = cli({"projects"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  auto rows = qmtest::lines(list.out);
  // Three runs, the failed one included, give three rows, newest first.
  ASSERT_EQ(rows.size(), 3u);
  // Tab-separated: the id, a time stamp to the millisecond, the name "projeto" with a time stamp
  // to the second, and the description.
  const std::regex row("(\\d+)\t\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\tprojeto \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\t(.*)");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(rows[0], m, row)) << rows[0];
  EXPECT_EQ(m[1], "3");
  EXPECT_EQ(m[2], "") << "a run that failed keeps its empty description";
  ASSERT_TRUE(std::regex_match(rows[1], m, row)) << rows[1];
  EXPECT_EQ(m[1], "2");
  EXPECT_EQ(m[2], "Divisão de arquivos com até 10 registros");
  ASSERT_TRUE(std::regex_match(rows[2], m, row)) << rows[2];
  EXPECT_EQ(m[1], "1");
  EXPECT_EQ(m[2], "Conversão de 2 arquivos para .CSV");

  // "divisão" finds the row described with "Divisão", so the filter does not match the first
  // letter's case exactly.
  auto filtered = cli({"projects", "--filter", "divisão"});
  EXPECT_EQ(qmtest::lines(filtered.out).size(), 1u) << filtered.out;
}

TEST_F(CliTest, ASecondRunIntoTheSameFolderNeverOverwrites) {
  const std::string out = (work / "out").string();
  // Two identical runs into one folder: the second file takes "(2)" before its extension instead
  // of replacing the first, and both hold the same text.
  auto r1 = cli({"convert", "--to", ".CSV", "--each", "--quiet", "--output-dir", out, in("a.csv")});
  auto r2 = cli({"convert", "--to", ".CSV", "--each", "--quiet", "--output-dir", out, in("a.csv")});
  ASSERT_EQ(r1.exitCode, 0);
  ASSERT_EQ(r2.exitCode, 0);
  EXPECT_EQ(qmtest::listFiles(work / "out"), (std::vector<std::string>{"a_acsv(2).csv", "a_acsv.csv"}));
  EXPECT_EQ(qmtest::readFile(work / "out" / "a_acsv(2).csv"), qmtest::readFile(work / "out" / "a_acsv.csv"));
}

TEST_F(CliTest, ReadPrintsTheIntermediateText) {
  auto r = cli({"read", in("a.csv")});
  ASSERT_EQ(r.exitCode, 0);
  // read prints each source between a "##" line with its name and "##/", values quoted and
  // separated by ';', with CRLF endings; a missing file gives status 1.
  EXPECT_EQ(r.out, "##a.csv\r\n\"Nome\";\"Email\"\r\n\"Ana\";\"ana@example.com\"\r\n##/\r\n");
  EXPECT_EQ(cli({"read", in("none.csv")}).exitCode, 1);
}

TEST_F(CliTest, ReadTakesTheXmlNodeAsARunDoes) {
  qmtest::writeFile(work / "c.xml", "<l><c id=\"1\"><n>A</n></c><c id=\"2\"><n>B</n></c></l>");
  auto r = cli({"read", "--xml-node", "c", in("c.xml")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // With --xml-node c each c element is a record, its attribute id and child n becoming columns;
  // the block is headed ##XML and an empty line comes before ##/, which has no line break after
  // it.
  EXPECT_EQ(r.out, "##XML\r\nid;n\r\n\"1\";\"A\"\r\n\"2\";\"B\"\r\n\r\n##/");
  // Without the node, the first attribute's value tells records apart.
  EXPECT_EQ(cli({"read", in("c.xml")}).out, "##XML\r\nn\r\n\"A\"\r\n\r\n##/");
  // A node the file lacks fails with status 1, and the message gives the node name followed by the
  // file in parentheses.
  auto missing = cli({"read", "--xml-node", "customer", in("c.xml")});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("customer (" + in("c.xml") + ")"), std::string::npos) << missing.err;
  // convert, split and read all document the option.
  for (std::string cmd : {"convert", "split", "read"})
    EXPECT_NE(cli({cmd, "--help"}).out.find("--xml-node NAME"), std::string::npos) << cmd;
}

TEST_F(CliTest, LanguageFromTheSettingsFileOrTheOption) {
  // English messages come from lang/en/captions.txt beside the executable.
  qmtest::writeFile(work / "home" / "quillmar" / "frmprincipal.json", "\xEF\xBB\xBF{\"lang\":\"en\"}");
  // The settings file, written with a byte order mark, selects English here; on the next run
  // --lang pt-br overrides it.
  auto r = cli({"convert", "--to", ".CSV", "--each", "--output-dir", (work / "o").string(), in("a.csv")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("End of processing"), std::string::npos) << r.err;
  auto pt = cli({"convert", "--to", ".CSV", "--each", "--lang", "pt-br", "--output-dir", (work / "o").string(), in("a.csv")});
  EXPECT_NE(pt.err.find("Fim do processamento"), std::string::npos) << pt.err;
}

TEST_F(CliTest, AFormatHoldingSeparatorsIsRefusedBeforeAnyProjectIsRecorded) {
  // The store keeps such a text inside the description (see the store's
  // tests); the command line does not even get that far with it.
  auto r = cli({"convert", "--to", "x;nome=HACKED;id_projeto=777", "--quiet", in("a.csv")});
  // A type text holding ';' and '=' is refused with status 2 as an unknown type, and the empty
  // list below shows no project was recorded.
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_NE(r.err.find("unknown output type"), std::string::npos) << r.err;
  auto list = cli({"projects"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  EXPECT_TRUE(list.out.empty()) << list.out;
}

// Which path is made read-only: the whole data folder or the database file quillmar.bd alone.
struct ReadOnlyCase {
  const char* name;
  bool wholeFolder;  // else only the database file
};

void PrintTo(const ReadOnlyCase& c, std::ostream* os) { *os << c.name; }

class CliReadOnlyDatabase : public CliTest, public ::testing::WithParamInterface<ReadOnlyCase> {};

TEST_P(CliReadOnlyDatabase, ProjectsAreListedAndARunIsRefused) {
  // Records project 1 while the store can still be written.
  ASSERT_EQ(cli({"convert", "--to", ".CSV", "--quiet", in("a.csv")}).exitCode, 0);
  const fs::path folder = work / "home" / "quillmar";
  // ro keeps the path read-only while it lives; active tells whether that took effect here.
  qmtest::ReadOnlyPath ro(GetParam().wholeFolder ? folder : folder / "quillmar.bd");
  if (!ro.active) GTEST_SKIP() << "cannot make " << GetParam().name << " read-only here";

  // Listing only reads the store, so it still works and shows project 1 with its description.
  auto list = cli({"projects"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  auto rows = qmtest::lines(list.out);
  ASSERT_EQ(rows.size(), 1u) << list.out;
  EXPECT_EQ(rows[0].substr(0, 2), "1\t");
  EXPECT_NE(rows[0].find("Conversão de 1 arquivos para .CSV"), std::string::npos) << rows[0];

  const fs::path out = work / "out";
  // The run is refused with status 1 and nothing written: no file listed, the database path named
  // in the error, and the output folder missing or empty.
  auto run = cli({"convert", "--to", ".CSV", "--each", "--output-dir", out.string(), in("a.csv")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.out.empty()) << run.out;
  EXPECT_NE(run.err.find((folder / "quillmar.bd").string()), std::string::npos) << run.err;
  EXPECT_TRUE(!fs::exists(out) || qmtest::listFiles(out).empty());
}

INSTANTIATE_TEST_SUITE_P(Paths, CliReadOnlyDatabase,
                         ::testing::Values(ReadOnlyCase{"File", false}, ReadOnlyCase{"DataFolder", true}),
                         [](const ::testing::TestParamInfo<ReadOnlyCase>& i) { return std::string(i.param.name); });

}  // namespace
