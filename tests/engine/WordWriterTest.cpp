// Word documents written from the multi-table text: a heading paragraph and
// a table per table, read back by the Word reader; names, the ".doc" type,
// a stop and failures that leave nothing behind.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DocxTestUtil.h"
#include "EngineTestUtil.h"
#include "core/TMemoLog.h"
#include "core/TTestSeam.h"
#include "engine/TConvert.h"
#include "engine/TOutputFile.h"
#include "engine/TRunStopped.h"
#include "outside/TZipReader.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using qmtest::crlfLines;

bool hasPartFiles(const fs::path& dir) {
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.path().filename().string().find(".part") != std::string::npos) return true;
  return false;
}

class WordWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    log.bind(&view);
    log.setClock([] { return std::string("10:00"); });
    conv.gLog = &log;
    conv.gOnFileWritten = [this](const fs::path& p) { notified.push_back(p); };
  }
  void TearDown() override { EXPECT_FALSE(hasPartFiles(dir.path())) << "a temporary file was left behind"; }
  std::string target(const std::string& name) const { return (dir.path() / name).string(); }
  // What the Word reader finds in a document written from `text`.
  std::string roundTrip(const std::string& text) {
    const fs::path p = conv.CSVToWord(text, target("rt.docx"));
    EXPECT_EQ(p, dir.path() / "rt.docx");
    std::string back = conv.GetFileContent(p.string());
    fs::remove(p);
    return back;
  }

  qmtest::TempDir dir;
  qmtest::MemoryLogView view;
  qm::TMemoLog log;
  qm::TConvert conv;
  std::vector<fs::path> notified;
};

struct RoundCase {
  const char* what;
  std::vector<std::string> lines;
  std::vector<std::string> back;  // lines of the text read back
};

TEST_F(WordWriter, EveryTableIsItsNameAndATableOfItsRows) {
  const std::vector<RoundCase> cases = {
      {"two tables",
       {"##Clientes", "\"Nome\";\"Cidade\"", "\"Ana\";\"Rio\"", "##/", "##Vendas", "\"Item\"", "\"x\"", "##/"},
       {"Clientes", "##table1", "\"Nome\";\"Cidade\"", "\"Ana\";\"Rio\"", "##/", "", "Vendas", "##table2",
        "\"Item\"", "\"x\"", "##/", ""}},
      {"no marker: one table named Table1", {"\"a\";\"b\"", "\"c\";\"d\""},
       {"Table1", "##table1", "\"a\";\"b\"", "\"c\";\"d\"", "##/", ""}},
      {"rows before the first marker are dropped by it", {"\"livre\"", "##T", "\"a\"", "##/"},
       {"T", "##table1", "\"a\"", "##/", ""}},
      {"a table never closed is still written", {"##Aberta", "\"a\""}, {"Aberta", "##table1", "\"a\"", "##/", ""}},
      {"a table without a name is Table", {"##", "\"a\"", "##/", "##", "\"b\""},
       {"Table", "##table1", "\"a\"", "##/", "", "Table", "##table2", "\"b\"", "##/", ""}},
      {"two opening markers: only the second table", {"##Um", "\"1\"", "##Dois", "\"2\"", "##/"},
       {"Dois", "##table1", "\"2\"", "##/", ""}},
      {"free text after a table and tables without rows are not written",
       {"##A", "\"a\"", "##/", "\"solto\"", "##Vazia", "##/"}, {"A", "##table1", "\"a\"", "##/", ""}},
      {"rows padded to the widest, cut at each semicolon outside quotes",
       {"##T", "\"a\";\"b\";\"c\"", "\"d\"", "\"x;y\";\"z\"", "", "##/"},
       {"T", "##table1", "\"a\";\"b\";\"c\"", "\"d\";;", "\"x;y\";\"z\";", ";;", "##/", ""}},
      {"markup, control characters and broken UTF-8 in values",
       {"##<T & \"U\">", "\"<a & b>\";\"c\x01" "d\x7f\";\"\xFF\"", "\"\xEF\xBF\xBE\xC3\xA7\xF0\x9F\x98\x80\"",
        "##/"},
       {"<T & \"U\">", "##table1", "\"<a & b>\";\"cd\";\"\xEF\xBF\xBD\"", "\"\xC3\xA7\xF0\x9F\x98\x80\";;", "##/",
        ""}},
      {"tab stays in its cell, line breaks marked or manual become Word's",
       {"##T", "\"a\tb\";\"c/#13d\";\"e\vf\"", "##/"}, {"T", "##table1", "\"a\tb\";\"c\vd\";\"e\vf\"", "##/", ""}},
  };
  for (const RoundCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(roundTrip(crlfLines(c.lines)), crlfLines(c.back));
  }
  EXPECT_TRUE(view.texts().empty());
}

// A row is cut as every table writer cuts it: a ";" inside quotes stays in
// its value, two quotes inside a quoted value stand for one, and the widest
// row counts its fields, not its semicolons.
TEST_F(WordWriter, RowsAreCutByTheirQuotes) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    qmtest::TDocxTable cells;
  };
  const std::vector<Case> cases = {
      {"a semicolon inside quotes", {"\"Nome\";\"Obs\"", "\"Bo;b\";\"x\""}, {{"Nome", "Obs"}, {"Bo;b", "x"}}},
      {"doubled quotes", {"\"a\"", "\"diz \"\"oi\"\"; tchau\""}, {{"a"}, {"diz \"oi\"; tchau"}}},
      {"many semicolons in one value do not widen the table",
       {"\"a;b;c;d\"", "\"1\";\"2\""},
       {{"a;b;c;d", ""}, {"1", "2"}}},
      {"blanks around a quoted value go, blanks inside stay", {" \" x \" ;y"}, {{" x ", "y"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> lines = {"##T"};
    lines.insert(lines.end(), c.rows.begin(), c.rows.end());
    lines.push_back("##/");
    const fs::path p = conv.CSVToWord(crlfLines(lines), target("q.docx"));
    EXPECT_EQ(qmtest::docxTables(p), std::vector<qmtest::TDocxTable>{c.cells});
    fs::remove(p);
  }
}

// A table longer than the rows kept in memory waits for its end in a file
// of the writer's own: the document is the same, the widest row may come
// last, the next table starts afresh, and nothing is left in the folder.
TEST_F(WordWriter, ALongTableIsWrittenWholeAndLeavesNothingBehind) {
  const std::string filler(64, 'v');
  std::vector<std::string> lines = {"##Longa"};
  qmtest::TDocxTable longa;
  for (int i = 0; i < 125000; ++i) {
    lines.push_back("\"r" + std::to_string(i) + "\";\"" + filler + "\"");
    longa.push_back({"r" + std::to_string(i), filler, ""});
  }
  lines.push_back("\"fim\";\"a;b\";\"c\"");  // the widest row, after the others went to the file
  longa.push_back({"fim", "a;b", "c"});
  lines.insert(lines.end(), {"##/", "##Curta", "\"x\"", "##/"});
  const std::string text = crlfLines(lines);
  ASSERT_GT(text.size(), 9u << 20);  // past the 8 MB kept in memory
  const fs::path p = conv.CSVToWord(text, target("longa.docx"));
  EXPECT_EQ(qmtest::listFiles(dir.path()), std::vector<std::string>{"longa.docx"});
  const std::vector<qmtest::TDocxTable> tables = qmtest::docxTables(p);
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_TRUE(tables[0] == longa);
  EXPECT_EQ(tables[1], (qmtest::TDocxTable{{"x"}}));
  EXPECT_EQ(qmtest::docxParagraphs(p), (std::vector<std::string>{"Longa", "", "Curta", ""}));
}

TEST_F(WordWriter, AnEmptyTextStillGivesADocument) {
  EXPECT_EQ(roundTrip(""), "\r\n");
}

TEST_F(WordWriter, ThePackageHoldsTheUsualParts) {
  const fs::path p = conv.CSVToWord(crlfLines({"##T", "\"a\"", "##/"}), target("partes.docx"));
  qm::TZipReader zip(p);
  EXPECT_EQ(zip.names(), (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "word/document.xml",
                                                   "word/_rels/document.xml.rels", "word/styles.xml"}));
  EXPECT_EQ(notified, std::vector<fs::path>{p});
  // A file like any other the program writes: the umask decides.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST_F(WordWriter, SaveNamesTheDocumentAndNeverOverwrites) {
  const std::string text = crlfLines({"##T", "\"a\"", "##/"});
  struct Case {
    const char* tipo;
    const char* name;
  };
  for (const Case& c : std::initializer_list<Case>{{".docx", "relatorio.docx"},
                                                    {".DOCX", "relatorio (1).docx"},
                                                    {".doc", "relatorio.doc"},
                                                    {".Doc", "relatorio (1).doc"}}) {
    SCOPED_TRACE(c.tipo);
    const std::string saida = conv.SaveCsvToFile(text, c.tipo, "/origem/relatorio.csv", dir.path());
    EXPECT_EQ(saida, target(c.name));
    // ".doc" holds the same format: Word's save-as without a format writes it.
    EXPECT_EQ(conv.GetFileContent(saida), crlfLines({"T", "##table1", "\"a\"", "##/", ""}));
  }
  EXPECT_EQ(qmtest::listFiles(dir.path()),
            (std::vector<std::string>{"relatorio (1).doc", "relatorio (1).docx", "relatorio.doc", "relatorio.docx"}));
}

TEST_F(WordWriter, AStopLeavesNothingBehind) {
  conv.gParar = true;
  EXPECT_THROW(conv.SaveCsvToFile(crlfLines({"##T", "\"a\"", "##/"}), ".docx", "x.csv", dir.path()),
               qm::TRunStopped);
  EXPECT_THROW(conv.CSVToWord("##T\r\n", target("y.docx")), qm::TRunStopped);
  EXPECT_TRUE(qmtest::listFiles(dir.path()).empty());
  EXPECT_TRUE(notified.empty());
}

TEST_F(WordWriter, AFailureIsLoggedAndLeavesNothingBehind) {
  const std::string text = crlfLines({"##T", "\"a\"", "##/"});
  // The document cannot land under its name.
  qm::gTestSeam.failLandingAt = 1;
  EXPECT_EQ(conv.SaveCsvToFile(text, ".docx", "falha.csv", dir.path()), "");
  qm::gTestSeam.failLandingAt = 0;
  EXPECT_TRUE(qmtest::listFiles(dir.path()).empty());
  // The output folder is a file.
  const fs::path arquivo = dir / "arquivo";
  qmtest::writeFile(arquivo, "x");
  EXPECT_EQ(conv.SaveCsvToFile(text, ".docx", "falha.csv", arquivo), "");
  const auto lines = view.texts();
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& l : lines) EXPECT_NE(l.find("Erro ao salvar CSV: "), std::string::npos) << l;
  EXPECT_TRUE(notified.empty());
  EXPECT_EQ(qmtest::listFiles(dir.path()), std::vector<std::string>{"arquivo"});
}

}  // namespace
