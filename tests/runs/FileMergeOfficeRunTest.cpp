// Workbooks and documents merged by the file-merge run: the merged file in
// the project folder holds every source's content, and the run records the
// project and ends its log as the PDF merge does.
#include <algorithm>

#include "runs/FileMergeRunFixture.h"

namespace fs = std::filesystem;

namespace {

class FileMergeOfficeRunTest : public qmtest::FileMergeRunTest {};

TEST_F(FileMergeOfficeRunTest, TwoWorkbooksAreMergedIntoTheProjectFolder) {
  const std::string a = workbook("a.xlsx", "Alpha");
  const std::string b = workbook("b.xlsx", "Beta");
  qm::TFileMergeRun run(conv, services(), {{a, b}, "fundir_excel", "Planilhas"});
  const qm::TJobResult result = run.run();
  ASSERT_FALSE(result.failed()) << result.failure;

  const fs::path folder = projectFolder(run.gIdProjeto);
  EXPECT_EQ(run.destinoCompleto(), "Planilhas.xlsx");
  EXPECT_EQ(qmtest::listFiles(folder), std::vector<std::string>{"Planilhas.xlsx"});
  EXPECT_EQ(result.written, std::vector<fs::path>{folder / "Planilhas.xlsx"});
  // Every sheet of every source, in source order.
  qm::TConvert reader;
  const std::string text = reader.ExcelGetText((folder / "Planilhas.xlsx").string(), 0);
  const std::size_t alpha = text.find("Alpha"), beta = text.find("Beta");
  EXPECT_NE(alpha, std::string::npos) << text;
  EXPECT_NE(beta, std::string::npos) << text;
  EXPECT_LT(alpha, beta) << text;

  EXPECT_EQ(descricao(run.gIdProjeto), "Fusão de 2 em um arquivo Excel (.xlsx)");
  const auto texts = view.texts();
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts.back(), "12:00 \u25AA\uFE0F  Processamento finalizado");
  EXPECT_TRUE(texts[texts.size() - 2].ends_with(" [OK]")) << texts[texts.size() - 2];
  EXPECT_TRUE(errorLines().empty());
  EXPECT_EQ(host.events, (std::vector<std::string>{"open " + folder.string(), "front", "refresh"}));
  EXPECT_EQ(stage.texts, std::vector<std::string>{"Processando fusão de arquivos do Excel"});
}

TEST_F(FileMergeOfficeRunTest, TwoDocumentsAreMergedIntoTheProjectFolder) {
  const std::string a = document("a.docx", "Alpha");
  const std::string b = document("b.docx", "Beta");
  qm::TFileMergeRun run(conv, services(), {{a, b}, "fundir_word", "Contratos"});
  const qm::TJobResult result = run.run();
  ASSERT_FALSE(result.failed()) << result.failure;

  const fs::path folder = projectFolder(run.gIdProjeto);
  EXPECT_EQ(run.destinoCompleto(), "Contratos.docx");
  EXPECT_EQ(qmtest::listFiles(folder), std::vector<std::string>{"Contratos.docx"});
  EXPECT_EQ(result.written, std::vector<fs::path>{folder / "Contratos.docx"});
  qm::TConvert reader;
  reader.gLog = &log;
  const std::string text = reader.WordGetText((folder / "Contratos.docx").string());
  const std::size_t alpha = text.find("Alpha"), beta = text.find("Beta");
  EXPECT_NE(alpha, std::string::npos) << text;
  EXPECT_NE(beta, std::string::npos) << text;
  EXPECT_LT(alpha, beta) << text;

  EXPECT_EQ(descricao(run.gIdProjeto), "Fusão de 2 em um arquivo Word (.docx)");
  const auto texts = view.texts();
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts.back(), "12:00 \u25AA\uFE0F  Processamento finalizado");
  EXPECT_TRUE(texts[texts.size() - 2].ends_with(" [OK]")) << texts[texts.size() - 2];
  EXPECT_TRUE(errorLines().empty());
  EXPECT_EQ(host.events, (std::vector<std::string>{"open " + folder.string(), "front", "refresh"}));
  EXPECT_EQ(stage.texts, std::vector<std::string>{"Processando fusão de arquivos do Word"});
}

}  // namespace
