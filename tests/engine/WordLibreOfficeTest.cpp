// LibreOffice for real: it opens the documents the Word writer makes, and
// it converts .doc sources in private folders that are gone afterwards, also
// when the run is stopped or LibreOffice cannot be started.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "EngineTestUtil.h"
#include "WordTestUtil.h"
#include "core/TMemoLog.h"
#include "core/TTestSeam.h"
#include "engine/TConvert.h"
#include "outside/TLibreOffice.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using qmtest::cell;
using qmtest::para;
using qmtest::row;
using qmtest::table;

// Points the temporary folder of this process at a folder of the test's own.
class ScopedTmpDir {
 public:
  explicit ScopedTmpDir(const fs::path& p) {
    if (const char* old = std::getenv("TMPDIR")) FOld = old, FHad = true;
    ::setenv("TMPDIR", p.c_str(), 1);
  }
  ~ScopedTmpDir() {
    if (FHad) ::setenv("TMPDIR", FOld.c_str(), 1);
    else ::unsetenv("TMPDIR");
  }

 private:
  std::string FOld;
  bool FHad = false;
};

// Whether some process still runs with `text` on its command line.
bool processMentions(const std::string& text) {
  for (const auto& e : fs::directory_iterator("/proc")) {
    std::ifstream in(e.path() / "cmdline", std::ios::binary);
    std::string cmd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (cmd.find(text) != std::string::npos) return true;
  }
  return false;
}

class WordLibreOffice : public ::testing::Test {
 protected:
  void SetUp() override {
    log.bind(&view);
    log.setClock([] { return std::string("10:00"); });
    conv.gLog = &log;
    fs::create_directories(tmp);
  }
  std::vector<std::string> remaining() const { return qmtest::listFiles(tmp); }

  qmtest::TempDir dir;
  fs::path tmp = dir / "tmp";
  qmtest::MemoryLogView view;
  qm::TMemoLog log;
  qm::TConvert conv;
};

TEST_F(WordLibreOffice, OpensTheDocumentsTheWriterMakes) {
  const fs::path doc = conv.CSVToWord(qmtest::crlfLines({"##Clientes & cia", "\"Nome\";\"Cidade\"",
                                                          "\"Jo\xC3\xA3o\";\"<Rio>\"", "##/", "##Vendas", "\"Item\"",
                                                          "\"a/#13b\"", "##/"}),
                                      (dir / "saida.docx").string());
  ASSERT_FALSE(doc.empty());
  qmtest::TempDir work;
  const fs::path txt = qm::TLibreOffice::convert(doc, "txt:Text (encoded):UTF8", work.path());
  // LibreOffice's text has every cell on a line of its own.
  EXPECT_EQ(qmtest::readFile(txt), "\xEF\xBB\xBF"
                                   "Clientes & cia\nNome\nCidade\nJo\xC3\xA3o\n<Rio>\n\nVendas\nItem\na\nb\n\n");
}

TEST_F(WordLibreOffice, DocSourcesAreConvertedInAFolderThatIsGoneAfter) {
  // A document with text around tables and merged cells, saved by LibreOffice in the old format.
  const fs::path docx = dir / "fonte.docx";
  qmtest::writePackage(docx, qmtest::wordDocument(
                                 para("Antes") +
                                 table(row(cell(para("1")) + cell(para("2")) + cell(para("3"))) +
                                       row(cell("<w:tcPr><w:gridSpan w:val=\"2\"/></w:tcPr>" + para("4")) +
                                           cell("<w:tcPr><w:vMerge w:val=\"restart\"/></w:tcPr>" + para("6"))) +
                                       row(cell(para("7")) + cell(para("8")) +
                                           cell("<w:tcPr><w:vMerge/></w:tcPr><w:p/>"))) +
                                 para("Depois")));
  qmtest::TempDir work;
  const fs::path doc = dir / "fonte.doc";
  fs::copy_file(qm::TLibreOffice::convert(docx, "doc:MS Word 97", work.path()), doc);

  ScopedTmpDir scoped(tmp);
  const std::string expected =
      "Antes\r\n##table1\r\n\"1\";\"2\";\"3\"\r\n\"4\";;\"6\"\r\n\"7\";\"8\";\r\n##/\r\nDepois\r\n";
  EXPECT_EQ(conv.GetFileContent(docx.string()), expected);
  // Saved in the old format and converted back, the table comes out of
  // LibreOffice with the merge across columns on the second cell of its row.
  const std::string fromDoc =
      "Antes\r\n##table1\r\n\"1\";\"2\";\"3\"\r\n\"4\";\"6\";\r\n\"7\";\"8\";\r\n##/\r\nDepois\r\n";
  EXPECT_EQ(conv.GetFileContent(doc.string()), fromDoc);
  EXPECT_EQ(conv.WordGetText(doc.string()), fromDoc);
  EXPECT_TRUE(view.texts().empty());
  EXPECT_TRUE(remaining().empty());
  EXPECT_TRUE(fs::is_empty(tmp));
}

TEST_F(WordLibreOffice, AStopKillsLibreOfficeAndLeavesNothing) {
  const fs::path doc = dir / "parar.doc";
  qmtest::writeFile(doc, "{\\rtf1 texto}");
  ScopedTmpDir scoped(tmp);
  // The stop comes once LibreOffice has its private folders.
  std::thread watcher([&] {
    for (;;) {
      for (const auto& e : fs::directory_iterator(tmp))
        if (fs::exists(e.path() / "profile")) {
          conv.gParar = true;
          return;
        }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  EXPECT_EQ(conv.GetFileContent(doc.string()), "");
  watcher.join();
  EXPECT_TRUE(view.texts().empty());
  EXPECT_TRUE(fs::is_empty(tmp));
  EXPECT_FALSE(processMentions(tmp.string()));
}

TEST_F(WordLibreOffice, WithoutLibreOfficeTheErrorNamesTheFile) {
  const fs::path doc = dir / "sem.doc";
  qmtest::writeFile(doc, "{\\rtf1 texto}");
  ScopedTmpDir scoped(tmp);
  {
    const qm::TSeamSwitch<const char*> missing(qm::gTestSeam.libreOfficeProgram, "quillmar-sem-libreoffice");
    EXPECT_EQ(conv.GetFileContent(doc.string()), "");
  }
  const auto lines = view.texts();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Erro: \"" + doc.string() + "\": "), std::string::npos) << lines[0];
  EXPECT_TRUE(fs::is_empty(tmp));
}

}  // namespace
