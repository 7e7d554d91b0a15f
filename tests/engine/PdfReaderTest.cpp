/*
 * Tests the PDF reader in two layers. The first is the pure step that turns layout text into CSV:
 * runs of lines split at gaps of two or more white-space characters become numbered tables, and
 * every other line passes through as free text. It is checked against fixed cases and against a
 * reference on random text. For the tool path, each fixture gets its own temp folder through
 * TMPDIR and can put a script named pdftotext first on PATH, which controls the arguments it
 * records, the text it writes and how it exits. The checks cover error messages that name the PDF,
 * an empty temp folder afterwards, stop requests, progress, real fixture files read through
 * TConvert, and the reader registry.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include "core/TMeuProgress.h"
#include "engine/PcreReference.h"
#include "engine/TConvert.h"
#include "engine/formats/pdf/TPdfReader.h"
#include "engine/readers/TReaderRegistry.h"
#include "support/CliRunner.h"
#include "support/PdfMaker.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

using qm::TPdfReader;
using qmtest::PdfWord;

// ---- the table step over layout text --------------------------------------

struct LayoutCase {
  // Shown in failures and turned into the test name by caseName.
  const char* what;
  std::string layout;
  std::string csv;
};

class LayoutToCsv : public ::testing::TestWithParam<LayoutCase> {};

// The comparison is exact, so CR LF endings, the "##tableN" openers numbered from 1, the "##/"
// closers, quoting and ";" separators all count. For example, "a  b\nprose line\nc  d\n" gives
// table1 with one row, then the prose line as is, then table2.
TEST_P(LayoutToCsv, GapsSeparateFieldsAndOtherLinesAreFreeText) {
  EXPECT_EQ(TPdfReader::LayoutToCsv(GetParam().layout), GetParam().csv);
}

// A leading gap gives an empty first field, so "    word  word" yields a row that starts with ";".
INSTANTIATE_TEST_SUITE_P(
    Lines, LayoutToCsv,
    ::testing::Values(
        LayoutCase{"two words three blanks apart on each line", "a   b\nc   d\n",
                   "##table1\r\n\"a\";\"b\"\r\n\"c\";\"d\"\r\n##/\r\n"},
        LayoutCase{"two runs of gapped lines", "a  b\nprose line\nc  d\n",
                   "##table1\r\n\"a\";\"b\"\r\n##/\r\nprose line\r\n##table2\r\n\"c\";\"d\"\r\n##/\r\n"},
        LayoutCase{"prose with a double blank is a one-row table", "It was.  Then it was not.",
                   "##table1\r\n\"It was.\";\"Then it was not.\"\r\n##/\r\n"},
        LayoutCase{"an indented line starts with an empty field", "    word  word\n",
                   "##table1\r\n;\"word\";\"word\"\r\n##/\r\n"},
        LayoutCase{"a gap at the end gives an empty last field", "a  b   \n", "##table1\r\n\"a\";\"b\";\r\n##/\r\n"},
        LayoutCase{"a line of blanks only is two empty fields", "   \n", "##table1\r\n;\r\n##/\r\n"},
        LayoutCase{"an empty line ends a table and stays free text", "a  b\n\nc  d\n",
                   "##table1\r\n\"a\";\"b\"\r\n##/\r\n\r\n##table2\r\n\"c\";\"d\"\r\n##/\r\n"},
        LayoutCase{"no gapped line: free text only, untrimmed", " one line \ntwo\n", " one line \r\ntwo\r\n"},
        LayoutCase{"a single blank or tab is no gap", "a b\tc\n", "a b\tc\r\n"},
        LayoutCase{"any two white-space characters make a gap",
                   "a\t b\x0b\x0c"
                   "c\n",
                   "##table1\r\n\"a\";\"b\";\"c\"\r\n##/\r\n"},
        LayoutCase{"a page break before a gapped line is trimmed off its field",
                   "\x0c"
                   "a  b\n",
                   "##table1\r\n\"a\";\"b\"\r\n##/\r\n"},
        LayoutCase{"a lone page break is free text", "a  b\n\x0c", "##table1\r\n\"a\";\"b\"\r\n##/\r\n\x0c\r\n"},
        LayoutCase{"CR LF, lone CR and lone LF all end lines", "a  b\r\nc  d\re  f\ng",
                   "##table1\r\n\"a\";\"b\"\r\n\"c\";\"d\"\r\n\"e\";\"f\"\r\n##/\r\ng\r\n"},
        LayoutCase{"quotes and semicolons in a field are kept as they are", "say \"hi\";  x\n",
                   "##table1\r\n\"say \"hi\";\";\"x\"\r\n##/\r\n"},
        LayoutCase{"a no-break space is no white space",
                   "a\xc2\xa0\xc2\xa0"
                   "b\n",
                   "a\xc2\xa0\xc2\xa0"
                   "b\r\n"},
        LayoutCase{"an empty text", "", ""},
        LayoutCase{"a table open at the end is closed", "x\na  b", "x\r\n##table1\r\n\"a\";\"b\"\r\n##/\r\n"}),
    [](const auto& info) { return qmtest::caseName(info.param.what); });

// The fixed seed makes each of the 20000 rounds repeat the same input on every run.
TEST(LayoutToCsv, FindsTheGapsThePatternFindsOnRandomText) {
  // The NUL is appended as a char because a string built from a literal would stop at it.
  const std::string alphabet = std::string(" \t\x0b\x0c\r\n\x01\x1f\";ab") + '\0' + "\x85\xa0\xc2";
  std::mt19937 rng(20240611);
  for (int round = 0; round < 20000; ++round) {
    // Lengths run from 0 to 39, so the empty string is among the inputs.
    std::string s(rng() % 40, ' ');
    // Mostly blanks and letters, so that gaps of every length show up.
    for (char& c : s) c = rng() % 3 ? (rng() % 2 ? ' ' : 'a') : alphabet[rng() % alphabet.size()];
    // ASSERT stops at the first mismatch and prints the input with its control bytes escaped.
    ASSERT_EQ(TPdfReader::LayoutToCsv(s), qmtest::referenceLayoutToCsv(s)) << "input: " << testing::PrintToString(s);
  }
}

// ---- the tool --------------------------------------------------------------

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
 public:
  // The old value is kept only when the variable was set, so the destructor knows whether to
  // restore it or unset it.
  ScopedEnv(const char* name, const std::string& value) : FName(name) {
    if (const char* old = std::getenv(name)) {
      FOld = old;
      FHad = true;
    }
    ::setenv(name, value.c_str(), 1);
  }
  // Guards are destroyed in reverse order of creation, so nested guards on one variable unwind
  // back to the first value.
  ~ScopedEnv() {
    if (FHad)
      ::setenv(FName, FOld.c_str(), 1);
    else
      ::unsetenv(FName);
  }

 private:
  // Only the pointer is stored, so the name must outlive the object; every caller here passes a
  // string literal.
  const char* FName;
  std::string FOld;
  bool FHad = false;
};

// Every PDF test gets a temporary folder of its own, to see that nothing
// is left in it.
class PdfTool : public ::testing::Test {
 protected:
  // It is declared before temp, because temp is built from it during member initialisation.
  qmtest::TempDir work;
  fs::path temp = work / "tmp";
  // It is created in SetUp once the folder exists, and it restores TMPDIR when the fixture is
  // destroyed.
  std::unique_ptr<ScopedEnv> tmpdir;
  void SetUp() override {
    fs::create_directories(temp);
    tmpdir = std::make_unique<ScopedEnv>("TMPDIR", temp.string());
  }
  // Tests assert this is empty to show the reader removed its text file.
  std::vector<std::string> leftInTemp() const { return qmtest::listFiles(temp); }

  // A stand-in for pdftotext, first on the PATH, running the given script.
  std::unique_ptr<ScopedEnv> fakeTool(const std::string& script) {
    // The script lives in work/bin and is made executable with mode 0755. The returned guard must
    // be kept in a local for the whole test, because dropping it restores PATH at once.
    const fs::path bin = work / "bin";
    qmtest::writeFile(bin / "pdftotext", "#!/bin/sh\n" + script + "\n");
    ::chmod((bin / "pdftotext").c_str(), 0755);
    const char* path = std::getenv("PATH");
    // If PATH is unset, the fallback keeps sh and the usual tools reachable.
    return std::make_unique<ScopedEnv>("PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin"));
  }

  // A null stop means no stop request can be made.
  std::string read(const fs::path& pdf, std::atomic<bool>* stop = nullptr) {
    qm::TReadContext ctx;
    ctx.stop = stop;
    return TPdfReader::GetText(pdf.string(), TPdfReader::kTempTxtFile, ctx);
  }
};

// Words at x 72 and 250 on the same y form a row; the lone line at y 680 stays free text, so
// exactly one table is expected.
TEST_F(PdfTool, AGeneratedPdfGivesItsColumnsAsATable) {
  const fs::path pdf = work / "vendas.pdf";
  qmtest::writePdf(pdf, {{{72, 720, "Nome"},
                          {250, 720, "Cidade"},
                          {72, 706, "Ana Souza"},
                          {250, 706, "Recife"},
                          {72, 680, "Fim do relatorio"}}});
  const std::string csv = read(pdf);
  EXPECT_NE(csv.find("##table1\r\n\"Nome\";\"Cidade\"\r\n\"Ana Souza\";\"Recife\"\r\n##/\r\n"), std::string::npos)
      << csv;
  EXPECT_NE(csv.find("\r\nFim do relatorio\r\n"), std::string::npos) << csv;
  EXPECT_EQ(csv.find("##table2"), std::string::npos) << csv;
  EXPECT_TRUE(leftInTemp().empty());
}

// "$5" is the output file, the fifth argument. GetTextPure does no table step: each line, the last
// one included, simply ends in CR LF.
TEST_F(PdfTool, ThePureTextIsTheLayoutWithCrLfLines) {
  auto path = fakeTool("printf 'a  b\\nc\\r\\nd' > \"$5\"");
  qm::TReadContext ctx;
  EXPECT_EQ(TPdfReader::GetTextPure((work / "x.pdf").string(), "tmp_pdf.txt", ctx), "a  b\r\nc\r\nd\r\n");
}

// The script records every argument, one per line, then writes "x".
TEST_F(PdfTool, TheToolGetsAbsolutePathsAndAFreshTextFileInTheTempFolder) {
  auto path = fakeTool("printf '%s\\n' \"$@\" > \"" + (work / "args").string() + "\"; printf 'x' > \"$5\"");
  const fs::path cwd = fs::current_path();
  // Working from work shows that a relative name is made absolute; the old folder is restored
  // right after the call.
  fs::current_path(work.path());
  qm::TReadContext ctx;
  // A name that begins with a dash stays a file name.
  const std::string got = TPdfReader::GetTextPure("-v.pdf", "tmp_pdf.txt", ctx);
  fs::current_path(cwd);
  EXPECT_EQ(got, "x\r\n");
  const std::vector<std::string> args = qmtest::lines(qmtest::readFile(work / "args"));
  ASSERT_EQ(args.size(), 5u);
  EXPECT_EQ(args[0], "-layout");
  // The PDF comes fourth and absolute, so the name "-v.pdf" cannot be taken as an option.
  EXPECT_EQ(args[3], (work / "-v.pdf").string());
  const fs::path txt = args[4];
  EXPECT_EQ(txt.parent_path(), temp);
  EXPECT_EQ(txt.filename().string().rfind("tmp_pdf-", 0), 0u) << txt;
  EXPECT_EQ(txt.extension(), ".txt");
  // The text file gets a fresh "tmp_pdf-…" name in TMPDIR and is removed after reading.
  EXPECT_FALSE(fs::exists(txt));
}

// A stale file under the fixed name must not be taken as output. The tool exits 0 but writes
// nothing, so the read must fail; the old file is left untouched and is the only file in the
// folder.
TEST_F(PdfTool, TheTextOfAnEarlierOrAnotherCallIsNeverRead) {
  // What an earlier run left under the old fixed name, and a tool that fails.
  qmtest::writeFile(temp / "tmp_pdf.txt", "old  text\n");
  auto path = fakeTool("exit 0");
  try {
    read(work / "novo.pdf");
    FAIL() << "read";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find((work / "novo.pdf").string()), std::string::npos) << e.what();
  }
  EXPECT_EQ(qmtest::readFile(temp / "tmp_pdf.txt"), "old  text\n");
  EXPECT_EQ(leftInTemp(), std::vector<std::string>{"tmp_pdf.txt"});
}

// The script the fake tool runs, and a piece of text the error must contain.
struct FailureCase {
  const char* script;
  const char* says;
};

class ToolFailure : public PdfTool, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ToolFailure, IsAnErrorNamingThePdfAndLeavesNothing) {
  auto path = fakeTool(GetParam().script);
  const fs::path pdf = work / "relatorio.pdf";
  try {
    read(pdf);
    FAIL() << "read";
  } catch (const std::exception& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find(pdf.string()), std::string::npos) << what;
    EXPECT_NE(what.find(GetParam().says), std::string::npos) << what;
  }
  EXPECT_TRUE(leftInTemp().empty());
}

// Exit 1 means a password error, and the tool's stderr is quoted in the message; partial output
// with exit 1 is still an error. Exit 3 is refused copying, other codes are quoted, and the shell
// killing itself with SEGV reports signal 11.
INSTANTIATE_TEST_SUITE_P(
    Exits, ToolFailure,
    ::testing::Values(FailureCase{"echo 'Command Line Error: Incorrect password' >&2; exit 1",
                                  "protegido por senha (pdftotext: Command Line Error: Incorrect password)"},
                      FailureCase{"printf 'partial  text' > \"$5\"; exit 1", "protegido por senha"},
                      FailureCase{"exit 3", "não permite copiar"}, FailureCase{"exit 99", "terminou com o código 99"},
                      FailureCase{"kill -SEGV $$", "encerrado pelo sinal 11"},
                      FailureCase{"exit 0", "não escreveu nenhum texto"}));

// With PATH pointing at an empty folder, the tool cannot be found; the message must begin with the
// start-failure text and name the PDF.
TEST_F(PdfTool, AMissingToolCannotStart) {
  const fs::path empty = work / "empty-bin";
  fs::create_directories(empty);
  ScopedEnv path("PATH", empty.string());
  try {
    read(work / "a.pdf");
    FAIL() << "read";
  } catch (const std::exception& e) {
    const std::string what = e.what();
    EXPECT_EQ(what.rfind("Falha ao iniciar o processamento do PDF", 0), 0u) << what;
    EXPECT_NE(what.find((work / "a.pdf").string()), std::string::npos) << what;
  }
  EXPECT_TRUE(leftInTemp().empty());
}

TEST_F(PdfTool, AStopRequestEndsASlowToolAndGivesNothing) {
  // exec makes sleep replace the shell, so the process that must be ended is the one still running
  // after the output is written.
  auto path = fakeTool("printf 'a  b' > \"$5\"; exec sleep 600");
  std::atomic<bool> stop{false};
  std::thread asker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop = true;
  });
  // The partial "a  b" already written must not be returned.
  const std::string got = read(work / "lento.pdf", &stop);
  asker.join();
  EXPECT_EQ(got, "");
  EXPECT_TRUE(leftInTemp().empty());
}

TEST_F(PdfTool, AStopRequestMadeBeforeStartsNoTool) {
  // The script would create "ran"; its absence shows that no process started.
  auto path = fakeTool(": > \"" + (work / "ran").string() + "\"");
  std::atomic<bool> stop{true};
  EXPECT_EQ(read(work / "a.pdf", &stop), "");
  EXPECT_FALSE(fs::exists(work / "ran"));
}

TEST_F(PdfTool, ReportsOnTheProgressRow) {
  auto path = fakeTool("printf 'x' > \"$5\"");
  qm::TMeuProgress progress;
  progress.ConfigMarquee(true);
  qm::TReadContext ctx;
  ctx.progress = &progress;
  TPdfReader::GetText((work / "a.pdf").string(), "tmp_pdf.txt", ctx);
  // After the read the row shows the opening text, stands at 1 of 1, and the marquee is off even
  // though it was turned on.
  EXPECT_EQ(progress.Texto(), "Abrindo arquivo PDF...");
  EXPECT_EQ(progress.MaxValue(), 1);
  EXPECT_EQ(progress.CurrentValue(), 1);
  EXPECT_FALSE(progress.Marquee());
}

// Every real PDF is read or refused with an error that names it.
TEST_F(PdfTool, EveryRealPdfIsReadOrRefusedByName) {
  // The expected counts of 13 and 2 tie this test to the contents of the fixture folder.
  int lidos = 0, refused = 0;
  for (const auto& e : fs::directory_iterator(fs::path(QM_FIXTURES_DIR) / "pdf")) {
    SCOPED_TRACE(e.path().filename().string());
    qm::TConvert engine;
    try {
      const std::string text = engine.GetFileContent(e.path().string());
      EXPECT_FALSE(text.empty());
      ++lidos;
    } catch (const std::exception& ex) {
      // A refusal must name the file's full path.
      EXPECT_NE(std::string(ex.what()).find(e.path().string()), std::string::npos) << ex.what();
      ++refused;
    }
  }
  EXPECT_EQ(lidos, 13);
  EXPECT_EQ(refused, 2);  // the zero-byte file and the one behind a password
  EXPECT_TRUE(leftInTemp().empty());
}

TEST_F(PdfTool, AReportOfARealPdfComesOutAsTablesAndFreeText) {
  qm::TConvert engine;
  const std::string text =
      engine.GetFileContent((fs::path(QM_FIXTURES_DIR) / "pdf" / "pdfplumber_san-jose-pd-firearm-sample.pdf").string());
  // The text opens with a free-text line before table1.
  EXPECT_EQ(text.rfind("For:1094N\r\n##table1\r\n\"Page 1\";\"SAN JOSE POLICE DEPT\";", 0), 0u) << text;
  EXPECT_NE(text.find("\r\n\"TYPE\";\"ITEM\";\"MAKE\";\"MODEL\";\"CALIBRE\";\"STATUS\";\"FLAGS\"\r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\r\nNUMBER OF RECORDS RETURNED: 983\r\n"), std::string::npos) << text;
}

// The extension finds the PDF reader, and concurrent() false keeps it on the run's thread.
TEST(PdfRegistry, PdfSourcesAreReadByThePdfReaderOnTheRunsThread) {
  const qm::TSourceReader* r = qm::TReaderRegistry::instance().find(".pdf");
  ASSERT_NE(r, nullptr);
  EXPECT_NE(dynamic_cast<const TPdfReader*>(r), nullptr);
  EXPECT_FALSE(r->concurrent());
  // The PDF extension appears immediately before ".csv, .txt" in the list.
  EXPECT_NE(qm::TReaderRegistry::instance().validExtensions().find(".pdf, .csv, .txt"), std::string::npos);
}

TEST_F(PdfTool, AnUpperCaseExtensionIsReadAsPdf) {
  const fs::path pdf = work / "NOTAS.PDF";
  qmtest::writePdf(pdf, {{{72, 720, "a"}, {250, 720, "b"}}});
  qm::TConvert engine;
  // The PDF reader is chosen regardless of the extension's letter case, and the output opens
  // directly with the table.
  EXPECT_EQ(engine.GetFileContent(pdf.string()).rfind("##table1\r\n\"a\";\"b\"\r\n##/\r\n", 0), 0u);
}

}  // namespace
