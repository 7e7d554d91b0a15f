// The text side of the saved lists window: addresses, repeats, dropped files.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/TMemoLog.h"
#include "runs/TMemoUtils.h"
#include "support/PdfMaker.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

using qm::TMemoUtils;

// The fixture wires a TMemoUtils to a TMemoLog that writes into an in-memory view, so each test
// can check both what a call returns and what it logged.
class MemoUtils : public ::testing::Test {
 protected:
  void SetUp() override {
    // The log's clock is pinned to a constant, so logged lines do not depend on when the test
    // runs.
    log.setClock([] { return std::string("12:00"); });
  }
  // Matches a fragment anywhere in any logged line, so a test can look for a message without
  // knowing its prefix or the rest of the line.
  bool logged(const std::string& text) const {
    const auto t = view.texts();
    return std::any_of(t.begin(), t.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }
  qmtest::TempDir dir;
  qmtest::MemoryLogView view;
  // Members are built in declaration order. The view must exist before the log takes its address,
  // and the log before memo takes the log's address.
  qm::TMemoLog log{&view};
  TMemoUtils memo{&log};
};

// `text` is the input, `kept` is the exact returned text, and `removed` is the count expected in
// gTotalRepetidos and in the log line.
struct RepeatCase {
  const char* what;
  std::string text;
  std::string kept;
  int removed;
};

class RemoveRepeats : public MemoUtils, public ::testing::WithParamInterface<RepeatCase> {};

TEST_P(RemoveRepeats, DropsLinesWhoseFirstAddressWasSeen) {
  EXPECT_EQ(memo.RemoverEmailsRepetidos(GetParam().text), GetParam().kept);
  EXPECT_EQ(memo.gTotalRepetidos, GetParam().removed);
  EXPECT_TRUE(logged("Repetidos (case-insensitive): " + std::to_string(GetParam().removed)));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RemoveRepeats,
    ::testing::Values(RepeatCase{"a repeat in upper case, a line without address",
                                 "ana@x.com\nANA@X.COM\nsem endereço\n", "ana@x.com\r\nsem endereço\r\n", 1},
                      RepeatCase{"empty lines all stay", "\n\na@b.cd\n", "\r\n\r\na@b.cd\r\n", 0},
                      RepeatCase{"only the first address decides", "Ana <a@x.com>, b@y.org\nb@y.org\nA@X.com de novo\n",
                                 "Ana <a@x.com>, b@y.org\r\nb@y.org\r\n", 1},
                      RepeatCase{"lines stay unchanged", "  a@b.cd;  \r\nx a@b.cd", "  a@b.cd;  \r\n", 1},
                      RepeatCase{"nothing", "", "", 0}),
    [](const auto& info) { return qmtest::caseName(info.param.what); });

// gParar is set before the call, so no line is judged. Both lines come back unchanged, the flag is
// cleared again, and the stop counts as one error.
TEST_F(MemoUtils, AStoppedRemovalKeepsTheLinesNotLookedAt) {
  memo.gParar = true;
  EXPECT_EQ(memo.RemoverEmailsRepetidos("a@b.cd\na@b.cd\n"), "a@b.cd\r\na@b.cd\r\n");
  EXPECT_FALSE(memo.gParar);
  EXPECT_TRUE(logged("Processamento interrompido!"));
  EXPECT_EQ(log.errorCount(), 1);
}

TEST_F(MemoUtils, RemovalStepsTheProgressEveryTenLines) {
  std::string text;
  // i % 5 cycles a0..a4 five times. The first five lines are new and the other 20 are repeats.
  for (int i = 0; i < 25; ++i) text += "a" + std::to_string(i % 5) + "@b.cd\n";
  memo.RemoverEmailsRepetidos(text);
  EXPECT_EQ(memo.gTotalRepetidos, 20);
  // The maximum is the line count, but the current value stops at 20, the last multiple of ten
  // reached, not at 25.
  EXPECT_EQ(memo.gProgresso.MaxValue(), 25);
  EXPECT_EQ(memo.gProgresso.CurrentValue(), 20);
  // Told as the 20th line comes up, before it is judged: 14 repeats by then.
  EXPECT_EQ(memo.gProgresso.Texto(), "Removendo repetidos (14)");
}

// Separators and the trailing full stop are not part of an address. Each address comes out on its
// own "\r\n"-ended line.
TEST_F(MemoUtils, ExtractionGivesOneAddressALine) {
  EXPECT_EQ(TMemoUtils::ExtractEmails("ana@x.com; bob@y.org."), "ana@x.com\r\nbob@y.org\r\n");
}

TEST_F(MemoUtils, DroppedFilesAreReadByTheirType) {
  // The leading bytes, the blank first line, the header's leading spaces and the trailing blank
  // lines are all absent from the expected text. The inner bare "\n" stays as written.
  qmtest::writeFile(dir / "contatos.csv", "\xEF\xBB\xBF\n  nome;email\nAna;ana@x.com\n\n");
  qmtest::writeFile(dir / "notas.VBS", "' bob@y.org");
  // A .zip is refused: its path is put in the memo as is, and "Formato incompatível" is logged as
  // one error.
  qmtest::writeFile(dir / "pacote.zip", "PK\x03\x04");
  // Two words on one baseline at different x positions come back as a one-row table block.
  qmtest::writePdf(dir / "LISTA.PDF", {{{72, 720, "Carla"}, {250, 720, "carla@z.net"}}});
  std::string memoText = "antes";
  // The missing file is skipped, and the spaces around the VBS path are trimmed before it is
  // opened. The upper-case extension still reads as text.
  memo.exibirDadosDrag(memoText, std::vector<std::string>{(dir / "contatos.csv").string(), (dir / "sumiu.txt").string(),
                                                          " " + (dir / "notas.VBS").string() + " ",
                                                          (dir / "pacote.zip").string(), (dir / "LISTA.PDF").string()});
  // rfind(prefix, 0) == 0 checks only that the memo starts with this text. The existing "antes" is
  // kept and followed by a line break.
  EXPECT_EQ(memoText.rfind("antes\r\nnome;email\nAna;ana@x.com\r\n' bob@y.org\r\n" + (dir / "pacote.zip").string() +
                               "\r\n##table1\r\n\"Carla\";\"carla@z.net\"\r\n##/\r\n",
                           0),
            0u)
      << memoText;
  EXPECT_TRUE(logged("ABRINDO ARQUIVO TEXTO, CSV E OUTROS FORMATOS... (contatos.csv)"));
  EXPECT_TRUE(logged("ABRINDO ARQUIVO PDF... (LISTA.PDF)"));
  EXPECT_TRUE(logged("Formato incompatível: pacote.zip"));
  EXPECT_FALSE(logged("sumiu.txt"));  // a missing file is skipped without a word
  EXPECT_EQ(log.errorCount(), 1);
  // The progress steps once per entry, the missing file included.
  EXPECT_EQ(memo.gProgresso.CurrentValue(), 5);
  EXPECT_EQ(TMemoUtils::ExtractEmails(memoText), "ana@x.com\r\nbob@y.org\r\ncarla@z.net\r\n");
}

// These are real files copied from the fixtures folder; the Word file keeps an upper-case
// extension. The page's table comes first, then the workbook's block headed "##Visible".
TEST_F(MemoUtils, DroppedPagesWorkbooksAndDocumentsAreReadByTheirReaders) {
  const fs::path real = QM_FIXTURES_DIR;
  qmtest::writeFile(dir / "contatos.html", "<table><tr><td>Ana</td><td>ana@x.com</td></tr></table>");
  fs::copy_file(real / "xlsx" / "calamine_any_sheets.xlsx", dir / "pasta.xlsx");
  fs::copy_file(real / "docx" / "python-docx_tbl-2x2-table.docx", dir / "carta.DOCX");
  std::string memoText;
  memo.exibirDadosDrag(memoText, std::vector<std::string>{(dir / "contatos.html").string(), (dir / "pasta.xlsx").string(),
                                                          (dir / "carta.DOCX").string()});
  EXPECT_EQ(memoText.rfind("##table1\r\n\"Ana\";\"ana@x.com\"\r\n##/\r\n##Visible\r\n", 0), 0u) << memoText;
  EXPECT_TRUE(logged("ABRINDO ARQUIVO HTML... (contatos.html)"));
  EXPECT_TRUE(logged("ABRINDO ARQUIVO DO EXCEL... (pasta.xlsx)"));
  EXPECT_TRUE(logged("ABRINDO ARQUIVO DO WORD... (carta.DOCX)"));
  EXPECT_EQ(log.errorCount(), 0);
}

// This overload takes one text of "\r\n"-separated paths. Starting from an empty memo, no leading
// line break is added.
TEST_F(MemoUtils, ATextOfPathsIsReadLineByLine) {
  qmtest::writeFile(dir / "a.txt", "a@b.cd");
  qmtest::writeFile(dir / "b.md", "c@d.ef");
  std::string memoText;
  memo.exibirDadosDrag(memoText, (dir / "a.txt").string() + "\r\n" + (dir / "b.md").string() + "\r\n");
  EXPECT_EQ(memoText, "a@b.cd\r\nc@d.ef\r\n");
}

// A stop requested before the first file leaves the memo as it was and clears the flag.
TEST_F(MemoUtils, AStopEndsTheLoadBeforeTheNextFile) {
  qmtest::writeFile(dir / "a.txt", "a@b.cd");
  std::string memoText = "já lido";
  memo.gParar = true;
  memo.exibirDadosDrag(memoText, std::vector<std::string>{(dir / "a.txt").string()});
  EXPECT_EQ(memoText, "já lido");
  EXPECT_FALSE(memo.gParar);
  EXPECT_TRUE(logged("Processamento interrompido!"));
}

// An empty PDF makes its reader throw. The exception leaves exibirDadosDrag with the file's path
// in its message, and depois.txt is never read.
TEST_F(MemoUtils, AReadersErrorEndsTheLoad) {
  qmtest::writeFile(dir / "vazio.pdf", "");
  qmtest::writeFile(dir / "depois.txt", "a@b.cd");
  std::string memoText;
  try {
    memo.exibirDadosDrag(memoText,
                         std::vector<std::string>{(dir / "vazio.pdf").string(), (dir / "depois.txt").string()});
    FAIL() << "loaded";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find((dir / "vazio.pdf").string()), std::string::npos) << e.what();
  }
  EXPECT_EQ(memoText, "");
}

}  // namespace
