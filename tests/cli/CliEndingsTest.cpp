// How quillmar-cli ends when a run meets what it cannot do: pieces whose
// writer names the columns, a file-size limit, a language it does not have.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/CliRunner.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using qmtest::runCli;

namespace {

// Each test gets its own temporary folder, and cli() passes work/home to runCli, so the runs of
// one test share that data home while tests stay apart.
class CliEndings : public ::testing::Test {
 protected:
  qmtest::CliResult cli(std::vector<std::string> args) { return runCli(args, work / "home"); }
  qmtest::TempDir work;
};

// Ten records under the header "nome;cidade".
std::string tenRecords() {
  std::string s = "nome,cidade\n";
  // Record i is written as n<i>,c<i>, so record 3 is "n3,c3" and the test below can tell each
  // record by its number.
  for (int i = 1; i <= 10; ++i) s += "n" + std::to_string(i) + ",c" + std::to_string(i) + "\n";
  return s;
}

// One output type for split, and whether reading its pieces back must show the column names in
// each piece or only in the first.
struct SplitCase {
  const char* type;
  bool everyPieceNamesColumns;  // else only the first piece has the header row
};

// gtest prints a parameter through this overload on failure, so it shows the type text instead of
// raw bytes.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.type; }

class SplitWithoutHeaderOption : public CliEndings, public ::testing::WithParamInterface<SplitCase> {};

// Read back, every piece gives its records under the column names; none
// of its records becomes a column name.
TEST_P(SplitWithoutHeaderOption, EveryRecordStaysARecord) {
  qmtest::writeFile(work / "itens.csv", tenRecords());
  const fs::path out = work / "out";
  auto r = cli({"split", "--to", GetParam().type, "--max", "4", "--mask", "parte ii", "--quiet", "--output-dir",
                out.string(), (work / "itens.csv").string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> pieces = qmtest::listFiles(out);
  // Ten records at four per piece give 4, 4 and 2, so fewer than three pieces means --max was not
  // kept.
  ASSERT_GE(pieces.size(), 3u);
  // Matches a record as read prints it, quoted or not, with ';' between fields; the backreference
  // \1 needs the same number in both fields, so "n3;c3" counts as record 3 and "n3;c4" matches
  // nothing.
  const std::regex record("\"?n(\\d+)\"?;\"?c\\1\"?");
  std::vector<int> seen;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    auto read = cli({"read", (out / pieces[i]).string()});
    ASSERT_EQ(read.exitCode, 0) << pieces[i] << read.err;
    bool header = false;
    for (const std::string& line : qmtest::lines(read.out)) {
      // Cuts the line at a carriage return, since read can end lines with CRLF.
      const std::string l = line.substr(0, line.find('\r'));
      std::smatch m;
      if (std::regex_match(l, m, record)) seen.push_back(std::stoi(m[1]));
      if (std::regex_match(l, std::regex("\"?nome\"?;\"?cidade\"?"))) header = true;
    }
    // .CSV and .TXT pieces only need the header in the first piece; every other type needs it in
    // each piece.
    if (GetParam().everyPieceNamesColumns || i == 0) {
      EXPECT_TRUE(header) << pieces[i] << "\n" << read.out;
    }
  }
  std::vector<int> all;
  for (int i = 1; i <= 10; ++i) all.push_back(i);
  // seen must be exactly 1 to 10 in this order, so a lost, repeated or out-of-order record fails,
  // as does one taken as the header.
  EXPECT_EQ(seen, all);
}

// Mixed letter case in the type texts shows that --to ignores case; the test name drops the
// leading dot, so ".JSon" becomes "JSon".
INSTANTIATE_TEST_SUITE_P(Types, SplitWithoutHeaderOption,
                         ::testing::Values(SplitCase{".JSon", true}, SplitCase{".XML", true}, SplitCase{".HTML", true},
                                           SplitCase{".xlsx", true}, SplitCase{".docx", true},
                                           SplitCase{".CSV", false}, SplitCase{".TXT", false}),
                         [](const ::testing::TestParamInfo<SplitCase>& i) {
                           return std::string(i.param.type).substr(1);
                         });

// One convert or split run whose output outgrows the file-size limit.
struct LimitCase {
  const char* name;
  std::vector<std::string> args;  // before --output-dir and the source
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class FileSizeLimit : public CliEndings, public ::testing::WithParamInterface<LimitCase> {};

// Past the limit a write fails as on a full disk: the error is told, the
// run goes on to its end, nothing half written is left.
TEST_P(FileSizeLimit, FailsTheWriteNotTheProgram) {
  // Letters that do not repeat, so that a packed document outgrows the limit too.
  std::string big = "nome,cidade,texto\n";
  // A linear congruential generator with a fixed seed: the rows are the same on every run, while
  // (seed >> 16) % 26 picks letters a to z that hardly repeat.
  unsigned seed = 12345;
  for (int i = 0; i < 20000; ++i) {
    big += "n" + std::to_string(i) + ",c" + std::to_string(i) + ",";
    for (int k = 0; k < 40; ++k) {
      seed = seed * 1103515245u + 12345u;
      big += static_cast<char>('a' + (seed >> 16) % 26);
    }
    big += "\n";
  }
  // Each row takes about 55 bytes ("n12345,c12345," plus 40 letters and a line break), so 20000
  // rows come to about 1.1 MB, over four times the 256 KiB limit.
  qmtest::writeFile(work / "grande.csv", big);
  const fs::path out = work / "out";
  std::vector<std::string> args = GetParam().args;
  args.insert(args.end(), {"--output-dir", out.string(), (work / "grande.csv").string()});
  // 256 * 1024 = 262144 bytes; every file left in the output folder must stay at or under it.
  auto r = qmtest::runCliWithFileSizeLimit(args, work / "home", 256 * 1024);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  // Status 1, not a death by signal: the failed write shows the cross mark, and the run still
  // reaches its closing line, in either Portuguese wording.
  EXPECT_NE(r.err.find("\u274C"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(out.string()), std::string::npos) << "the error names where the file was written\n" << r.err;
  const bool ranToItsEnd = r.err.find("Fim do processamento") != std::string::npos ||
                           r.err.find("Processamento finalizado") != std::string::npos;
  EXPECT_TRUE(ranToItsEnd) << r.err;
  if (fs::exists(out)) {
    for (const auto& e : fs::directory_iterator(out)) {
      // No name containing "part" may remain, and each file must be within the limit, so a write
      // cut short has not been left behind.
      EXPECT_EQ(e.path().filename().string().find("part"), std::string::npos) << e.path();
      EXPECT_LE(fs::file_size(e.path()), 256u * 1024u) << e.path();
    }
  }
  // Every file told as written is there, whole.
  for (const std::string& p : qmtest::lines(r.out)) EXPECT_TRUE(fs::exists(p)) << p;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, FileSizeLimit,
    ::testing::Values(LimitCase{"EachCsv", {"convert", "--to", ".CSV", "--each"}},
                      LimitCase{"MergeJson", {"convert", "--to", ".JSon", "--merge", "junto"}},
                      LimitCase{"MergeXlsx", {"convert", "--to", ".xlsx", "--merge", "junto"}},
                      LimitCase{"MergeDocx", {"convert", "--to", ".docx", "--merge", "junto"}},
                      LimitCase{"SplitCsv", {"split", "--to", ".CSV", "--max", "15000"}}),
    [](const ::testing::TestParamInfo<LimitCase>& i) { return std::string(i.param.name); });

TEST_F(CliEndings, AnUnknownLanguageCodeIsAUsageErrorNamingTheCodesThereAre) {
  qmtest::writeFile(work / "a.csv", "Nome,Email\r\nAna,ana@example.com\r\n");
  const std::string a = (work / "a.csv").string();
  const std::vector<std::vector<std::string>> commands = {
      {"convert", "--to", ".CSV", a}, {"split", "--to", ".CSV", "--max", "5", a},
      {"read", a},                    {"show", a},
      {"emails", a},                  {"projects"},
  };
  for (const auto& command : commands) {
    // Three codes that must be refused: an unknown code, a path that leaves the language folder,
    // and an existing code in upper case, so codes are matched by their exact name.
    for (const char* code : {"xx", "../en", "EN"}) {
      std::vector<std::string> args = command;
      args.insert(args.begin() + 1, {"--lang", code});
      auto r = cli(args);
      EXPECT_EQ(r.exitCode, 2) << command[0] << " " << code << r.err;
      EXPECT_TRUE(r.out.empty()) << r.out;
      // The usage error must list every available code and quote the refused one, for example
      // 'xx'.
      for (const char* known : {"en", "es", "pt-br", "zh-cn"})
        EXPECT_NE(r.err.find(known), std::string::npos) << command[0] << ": " << r.err;
      EXPECT_NE(r.err.find(std::string("'") + code + "'"), std::string::npos) << r.err;
    }
  }
  // The refused commands include convert and split, yet none of them left a project record.
  EXPECT_EQ(qmtest::lines(cli({"projects"}).out).size(), 0u) << "no run was recorded";
  auto en = cli({"convert", "--lang", "en", "--to", ".CSV", "--output-dir", (work / "o").string(), a});
  EXPECT_EQ(en.exitCode, 0) << en.err;
  EXPECT_NE(en.err.find("End of processing"), std::string::npos) << en.err;
  // Only the exact codes pass: en gives English log text, and read accepts pt-br.
  EXPECT_EQ(cli({"read", "--lang", "pt-br", a}).exitCode, 0);
}

TEST_F(CliEndings, TheListOfCommandsHasEveryCommandWithItsLine) {
  auto r = cli({"--help"});
  ASSERT_EQ(r.exitCode, 0);
  const std::vector<std::string> names = {"convert", "split", "read", "show", "emails", "projects"};
  std::size_t at = 0;
  for (const std::string& name : names) {
    // Listed in this order, each name in a column of its own before its line.
    const std::size_t found = r.out.find("\n  " + name + " ", at);
    ASSERT_NE(found, std::string::npos) << name << "\n" << r.out;
    at = found + 1;
    // Every line starts in the same column.
    ASSERT_GT(r.out.size(), found + 13);
    EXPECT_EQ(r.out[found + 12], ' ') << name;
    EXPECT_NE(r.out[found + 13], ' ') << name;
    auto help = cli({name, "--help"});
    EXPECT_EQ(help.exitCode, 0) << name;
  }
  // No arguments at all, not even a command.
  auto none = cli({});
  EXPECT_EQ(none.exitCode, 2);
  EXPECT_EQ(none.err, r.out) << "without a command, the same list goes to standard error";
}

}  // namespace
