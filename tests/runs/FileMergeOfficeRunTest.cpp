// Workbooks and documents merged by the file-merge run: the merged file in
// the project folder holds every source's content, and the run records the
// project and ends its log as the PDF merge does.
#include <algorithm>

#include "runs/FileMergeRunFixture.h"

namespace fs = std::filesystem;

namespace {

// This subclass adds no members. It gives the workbook and document cases their own suite name
// over the shared file-merge fixture.
class FileMergeOfficeRunTest : public qmtest::FileMergeRunTest {};

TEST_F(FileMergeOfficeRunTest, WorkbooksAndDocumentsAreMergedIntoTheProjectFolder) {
  struct Case {
    const char* modo;
    const char* extensao;
    const char* destino;
    const char* descricao;
    const char* etapa;
  };
  // Each case pairs a merge mode with the extension its sources and merged file carry, the
  // destination field, the description the project record must hold, and the one text the stage
  // row must show.
  for (const Case& c :
       {Case{"fundir_excel", ".xlsx", "Planilhas",
             "Fusão de 2 em um arquivo Excel (.xlsx)", "Processando fusão de arquivos do Excel"},
        Case{"fundir_word", ".docx", "Contratos",
             "Fusão de 2 em um arquivo Word (.docx)", "Processando fusão de arquivos do Word"}}) {
    SCOPED_TRACE(c.modo);
    // Both cases share one fixture. The log lines, host calls and stage texts are emptied first,
    // so the second case's checks on the last log row and on the exact host sequence see only its
    // own run.
    view.lines.clear();
    host.events.clear();
    stage.texts.clear();
    // The extension picks the writer: ".xlsx" sources are made as workbooks, and any other
    // extension as documents.
    const bool livro = std::string(c.extensao) == ".xlsx";
    const auto fonte = [&](const std::string& nome, const std::string& palavra) {
      return livro ? workbook(nome + c.extensao, palavra) : document(nome + c.extensao, palavra);
    };
    const std::string a = fonte("a", "Alpha");
    const std::string b = fonte("b", "Beta");
    qm::TFileMergeRun run(conv, services(), {{a, b}, c.modo, c.destino});
    const qm::TJobResult result = run.run();
    ASSERT_FALSE(result.failed()) << result.failure;

    const fs::path folder = projectFolder(run.gIdProjeto);
    const std::string nome = std::string(c.destino) + c.extensao;
    EXPECT_EQ(run.destinoCompleto(), nome);
    EXPECT_EQ(qmtest::listFiles(folder), std::vector<std::string>{nome});
    EXPECT_EQ(result.written, std::vector<fs::path>{folder / nome});
    // Every sheet or body of every source, in source order.
    qm::TConvert reader;
    reader.gLog = &log;
    // The merged file is read back with a separate TConvert that logs to the same log. A workbook
    // goes through ExcelGetText and a document through WordGetText.
    const std::string text = livro ? reader.ExcelGetText((folder / nome).string(), 0)
                                                                : reader.WordGetText((folder / nome).string());
    const std::size_t alpha = text.find("Alpha"), beta = text.find("Beta");
    EXPECT_NE(alpha, std::string::npos) << text;
    EXPECT_NE(beta, std::string::npos) << text;
    // "Alpha" before "Beta" shows that the first source's table comes first in the merged file.
    EXPECT_LT(alpha, beta) << text;

    EXPECT_EQ(descricao(run.gIdProjeto), c.descricao);
    const auto texts = view.texts();
    ASSERT_GE(texts.size(), 2u);
    // The same ending as the PDF merge: the row before the last closes with " [OK]", and the last
    // row is the finishing line.
    EXPECT_EQ(texts.back(), "12:00 \u25AA\uFE0F  Processamento finalizado");
    EXPECT_TRUE(texts[texts.size() - 2].ends_with(" [OK]")) << texts[texts.size() - 2];
    EXPECT_TRUE(errorLines().empty());
    // The output window opens on the project folder before the wizard is brought to the front, and
    // it is refreshed last.
    EXPECT_EQ(host.events, (std::vector<std::string>{"open " + folder.string(), "front", "refresh"}));
    EXPECT_EQ(stage.texts, std::vector<std::string>{c.etapa});
  }
}

}  // namespace
