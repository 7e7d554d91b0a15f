// Word documents written from the multi-table text: a heading paragraph and
// a table per table, read back by the Word reader; names, the ".doc" type,
// a stop and failures that leave nothing behind.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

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
      {"rows padded to the widest, cut at every semicolon",
       {"##T", "\"a\";\"b\";\"c\"", "\"d\"", "\"x;y\";\"z\"", "", "##/"},
       {"T", "##table1", "\"a\";\"b\";\"c\"", "\"d\";;", "\"\"x\";\"y\"\";\"z\"", ";;", "##/", ""}},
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
    const std::string saida = conv.SaveCsvToFile(text, c.tipo, "/origem/relatorio.csv", dir.path(), true);
    EXPECT_EQ(saida, target(c.name));
    // ".doc" holds the same format: Word's save-as without a format writes it.
    EXPECT_EQ(conv.GetFileContent(saida), crlfLines({"T", "##table1", "\"a\"", "##/", ""}));
  }
  EXPECT_EQ(qmtest::listFiles(dir.path()),
            (std::vector<std::string>{"relatorio (1).doc", "relatorio (1).docx", "relatorio.doc", "relatorio.docx"}));
}

TEST_F(WordWriter, AStopLeavesNothingBehind) {
  conv.gParar = true;
  EXPECT_THROW(conv.SaveCsvToFile(crlfLines({"##T", "\"a\"", "##/"}), ".docx", "x.csv", dir.path(), true),
               qm::TRunStopped);
  EXPECT_THROW(conv.CSVToWord("##T\r\n", target("y.docx")), qm::TRunStopped);
  EXPECT_TRUE(qmtest::listFiles(dir.path()).empty());
  EXPECT_TRUE(notified.empty());
}

TEST_F(WordWriter, AFailureIsLoggedAndLeavesNothingBehind) {
  const std::string text = crlfLines({"##T", "\"a\"", "##/"});
  // The document cannot land under its name.
  qm::gTestSeam.failLandingAt = 1;
  EXPECT_EQ(conv.SaveCsvToFile(text, ".docx", "falha.csv", dir.path(), true), "");
  qm::gTestSeam.failLandingAt = 0;
  EXPECT_TRUE(qmtest::listFiles(dir.path()).empty());
  // The output folder is a file.
  const fs::path arquivo = dir / "arquivo";
  qmtest::writeFile(arquivo, "x");
  EXPECT_EQ(conv.SaveCsvToFile(text, ".docx", "falha.csv", arquivo, true), "");
  const auto lines = view.texts();
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& l : lines) EXPECT_NE(l.find("Erro ao salvar CSV: "), std::string::npos) << l;
  EXPECT_TRUE(notified.empty());
  EXPECT_EQ(qmtest::listFiles(dir.path()), std::vector<std::string>{"arquivo"});
}

}  // namespace
