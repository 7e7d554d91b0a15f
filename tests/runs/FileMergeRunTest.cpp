// The file-merge run driven as the wizard drives it: the destination's
// name, the project record, the log, the progress rows and the output
// window, in success and in failure. The PDF merge runs qpdf for real.
#include <algorithm>

#include "runs/FileMergeRunFixture.h"

namespace fs = std::filesystem;

namespace {

using qmtest::FileMergeRunTest;

// The extension is added only when the lowercased text does not contain it anywhere.
// "Relatorio.pdf.final" and ".pdf de março" are kept because ".pdf" appears inside them.
// "Relatorio.pd" lacks ".pdf" and becomes "Relatorio.pd.pdf". "Contratos.doc" lacks ".docx" and
// gains it. An empty field becomes just ".pdf".
TEST(FileMergeRunDestination, IsCompletedWithTheExtensionOnlyWhenItsLowerCasedTextLacksIt) {
  struct Case {
    const char* description;
    const char* texto;
    const char* extensao;
    const char* completo;
  };
  for (const Case& c : {
           Case{"a bare name", "Relatorio", ".pdf", "Relatorio.pdf"},
           Case{"the extension in capitals", "Relatorio.PDF", ".pdf", "Relatorio.PDF"},
           Case{"the extension in mixed case", "Relatorio.Pdf", ".pdf", "Relatorio.Pdf"},
           Case{"the extension in the middle", "Relatorio.pdf.final", ".pdf", "Relatorio.pdf.final"},
           Case{"the extension at the start", ".pdf de março", ".pdf", ".pdf de março"},
           Case{"part of the extension", "Relatorio.pd", ".pdf", "Relatorio.pd.pdf"},
           Case{"the dotless extension", "Relatoriopdf", ".pdf", "Relatoriopdf.pdf"},
           Case{"a workbook", "Planilhas", ".xlsx", "Planilhas.xlsx"},
           Case{"a workbook named in capitals", "PLANILHAS.XLSX", ".xlsx", "PLANILHAS.XLSX"},
           Case{"a document", "Contratos 2024", ".docx", "Contratos 2024.docx"},
           Case{"another type's extension", "Contratos.doc", ".docx", "Contratos.doc.docx"},
           Case{"letters beyond ASCII", "Relatório Ç", ".pdf", "Relatório Ç.pdf"},
           Case{"an empty field", "", ".pdf", ".pdf"},
       }) {
    SCOPED_TRACE(c.description);
    // completarDestino is static, so the rule is checked without a run or a fixture.
    EXPECT_EQ(qm::TFileMergeRun::completarDestino(c.texto, c.extensao), c.completo);
  }
}

// The run is built with no sources and never run. Only the name completion for each mode is
// checked.
TEST_F(FileMergeRunTest, EachKindCompletesTheFieldWithItsOwnExtension) {
  struct Case {
    const char* modo;
    const char* completo;
  };
  for (const Case& c : {Case{"fundir_pdf", "Relatorio.pdf"}, Case{"fundir_excel", "Relatorio.xlsx"},
                        Case{"fundir_word", "Relatorio.docx"}}) {
    qm::TFileMergeRun run(conv, services(), {{}, c.modo, "Relatorio"});
    EXPECT_EQ(run.destinoCompleto(), c.completo) << c.modo;
  }
}

// The sources have one page and two pages, so the merged file must have 3 pages, counted by qpdf
// --show-npages.
TEST_F(FileMergeRunTest, TwoPdfsAreMergedIntoTheProjectFolder) {
  const std::string a = pdf("a.pdf", {"Alpha"});
  const std::string b = pdf("b.pdf", {"Beta", "Gamma"});
  qm::TFileMergeRun run(conv, services(), {{a, b}, "fundir_pdf", "Relatorio"});
  const qm::TJobResult result = run.run();
  EXPECT_FALSE(result.failed()) << result.failure;

  const fs::path folder = projectFolder(run.gIdProjeto);
  // With no fixed folder, the output folder is the project folder named by the new project's id.
  EXPECT_EQ(run.pastaSaida(), folder);
  EXPECT_EQ(run.destinoCompleto(), "Relatorio.pdf");
  EXPECT_EQ(qmtest::listFiles(folder), std::vector<std::string>{"Relatorio.pdf"});
  EXPECT_EQ(result.written, std::vector<fs::path>{folder / "Relatorio.pdf"});
  qm::TConvert::TCommandResult pages;
  ASSERT_TRUE(conv.RunCommand({"qpdf", "--show-npages", (folder / "Relatorio.pdf").string()}, &pages));
  EXPECT_EQ(pages.message, "3");

  EXPECT_EQ(descricao(run.gIdProjeto), "Fusão de 2 em um PDF");
  // The whole log in order: a header, one "Incluindo" row per source in source order, the merge
  // row with [OK], and the finishing line. The fixed clock gives each row the "12:00" prefix.
  EXPECT_EQ(view.texts(), (std::vector<std::string>{"12:00 \u2139\uFE0F Processando fusão de dados...",
                                                    "12:00 \u25AA\uFE0F  Incluindo " + a,
                                                    "12:00 \u25AA\uFE0F  Incluindo " + b,
                                                    "12:00 \u2139\uFE0F Executando a fusão de dados...  [OK]",
                                                    "12:00 \u25AA\uFE0F  Processamento finalizado"}));
  // The first colour run of the last log line is purple.
  EXPECT_EQ(view.lines.back().front().cor, qm::lcRoxo);
  // No "info" event: a successful merge opens and refreshes the output window but shows no timed
  // message.
  EXPECT_EQ(host.events, (std::vector<std::string>{"open " + folder.string(), "front", "refresh"}))
      << "no closing message window";
  EXPECT_EQ(stage.texts, std::vector<std::string>{"Processando fusão de arquivos PDF"});
  // The engine reports on the second row.
  EXPECT_NE(std::find(step.texts.begin(), step.texts.end(), "Processando..."), step.texts.end());
}

// "Relatorio.PDF" lowercased contains ".pdf", so no extension is added and the file keeps the
// capitals as typed.
TEST_F(FileMergeRunTest, ANameWithTheExtensionInCapitalsIsKeptAsTyped) {
  const std::string a = pdf("a.pdf", {"Alpha"});
  qm::TFileMergeRun run(conv, services(), {{a}, "fundir_pdf", "Relatorio.PDF"});
  EXPECT_FALSE(run.run().failed());
  EXPECT_EQ(qmtest::listFiles(run.pastaSaida()), std::vector<std::string>{"Relatorio.PDF"});
}

// pastaSaidaFixa replaces the project folder. The two missing levels "novo/fundo" are both
// created.
TEST_F(FileMergeRunTest, AFixedFolderIsMadeWithItsParents) {
  const std::string a = pdf("a.pdf", {"Alpha"});
  qm::TFileMergeRun run(conv, services(), {{a}, "fundir_pdf", "x"});
  run.pastaSaidaFixa = home.home() / "novo" / "fundo";
  EXPECT_FALSE(run.run().failed());
  EXPECT_EQ(qmtest::listFiles(home.home() / "novo" / "fundo"), std::vector<std::string>{"x.pdf"});
}

// A file already named "Relatorio.pdf" keeps its content. The merge is written under the first
// free numbered name, "Relatorio(2).pdf", and the result lists only that file.
TEST_F(FileMergeRunTest, AFileOfTheSameNameIsKeptAndTheMergeTakesTheNextFreeName) {
  const std::string a = pdf("a.pdf", {"Alpha"});
  const fs::path folder = home.home() / "saida";
  qmtest::writeFile(folder / "Relatorio.pdf", "older");
  qm::TFileMergeRun run(conv, services(), {{a}, "fundir_pdf", "Relatorio"});
  run.pastaSaidaFixa = folder;
  const qm::TJobResult result = run.run();
  EXPECT_FALSE(result.failed()) << result.failure;
  EXPECT_EQ(qmtest::readFile(folder / "Relatorio.pdf"), "older");
  EXPECT_EQ(result.written, std::vector<fs::path>{folder / "Relatorio(2).pdf"});
}

// A destination typed with a folder in it would be written outside the
// output folder: it is refused, and nothing is written anywhere.
TEST_F(FileMergeRunTest, ADestinationNameThatReachesAnotherFolderIsRefused) {
  const std::string a = pdf("a.pdf", {"Alpha"});
  // Each name reaches another folder through a parent step, a subfolder, an absolute path or only
  // "../". The checks look both where a parent step or an absolute path would have led and in the
  // fixed folder, which must stay empty.
  for (const std::string nome : {"../fora", "sub/dentro", "/tmp/absoluto", "../"}) {
    qm::TFileMergeRun run(conv, services(), {{a}, "fundir_pdf", nome});
    run.pastaSaidaFixa = home.home() / "saida" / "aqui";
    const qm::TJobResult result = run.run();
    EXPECT_TRUE(result.failed()) << nome;
    EXPECT_NE(result.failure.find("não pode conter uma pasta"), std::string::npos) << result.failure;
    EXPECT_TRUE(result.written.empty()) << nome;
    EXPECT_FALSE(fs::exists(home.home() / "saida" / "fora.pdf")) << nome;
    EXPECT_FALSE(fs::exists("/tmp/absoluto.pdf")) << nome;
    EXPECT_TRUE(qmtest::listFiles(home.home() / "saida" / "aqui").empty()) << nome;
  }
}

// The second source is cut to its first 100 bytes, which qpdf cannot read. The result carries the
// fixed PDF failure message and no written file. The log shows qpdf's own error text, and the
// closing steps still run: the project is recorded, the finishing line is logged, the window is
// refreshed and the progress rows are reset.
TEST_F(FileMergeRunTest, AFailedPdfMergeEndsTheJobAfterTheClosingSteps) {
  const std::string a = pdf("a.pdf", {"Alpha"});
  const fs::path bad = home.home() / "bad.pdf";
  qmtest::writeFile(bad, qmtest::readFile(a).substr(0, 100));
  qm::TFileMergeRun run(conv, services(), {{a, bad.string()}, "fundir_pdf", "Relatorio"});
  const qm::TJobResult result = run.run();

  EXPECT_TRUE(result.failed());
  EXPECT_EQ(result.failure, "Falha ao mesclar os arquivos PDF.");
  EXPECT_GT(result.errors, 0);
  EXPECT_TRUE(result.written.empty());
  // anyOk scans every log row, so no row may carry [OK] once the merge wrote nothing.
  EXPECT_FALSE(anyOk()) << "a merge that wrote nothing is no success";
  EXPECT_TRUE(qmtest::listFiles(run.pastaSaida()).empty());
  const auto errors = errorLines();
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.back().find("unable to find trailer dictionary"), std::string::npos) << errors.back();
  // The closing steps ran all the same.
  EXPECT_EQ(descricao(run.gIdProjeto), "Fusão de 2 em um PDF");
  EXPECT_EQ(view.texts().back(), "12:00 \u25AA\uFE0F  Processamento finalizado");
  EXPECT_EQ(host.events.back(), "refresh");
  EXPECT_EQ(conv.gProgresso1.CurrentValue(), 0) << "the progress rows are reset";
}

// The workbook and document merges throw on failure: the run logs what
// failed, naming the destination, runs its closing steps, and the error
// ends the job.
TEST_F(FileMergeRunTest, AnOfficeMergeThatThrowsEndsTheJobAfterTheClosingSteps) {
  struct Case {
    const char* modo;
    const char* extensao;
    const char* descricao;
  };
  for (const Case& c : {Case{"fundir_excel", ".xlsx", "Fusão de 2 em um arquivo Excel (.xlsx)"},
                        Case{"fundir_word", ".docx", "Fusão de 2 em um arquivo Word (.docx)"}}) {
    SCOPED_TRACE(c.modo);
    view.lines.clear();
    host.events.clear();
    // Not a package at all.
    const fs::path bad1 = home.home() / (std::string("ruim1") + c.extensao);
    const fs::path bad2 = home.home() / (std::string("ruim2") + c.extensao);
    qmtest::writeFile(bad1, "not a zip package");
    qmtest::writeFile(bad2, "not one either");
    qm::TFileMergeRun run(conv, services(), {{bad1.string(), bad2.string()}, c.modo, "Junto"});
    const qm::TJobResult result = run.run();
    EXPECT_TRUE(result.failed());
    EXPECT_FALSE(result.failure.empty());
    EXPECT_FALSE(anyOk());
    const std::string nome = std::string("Junto") + c.extensao;
    // The error line names the completed destination name, with its extension, before the thrown
    // message.
    const std::string prefix = "12:00 \u274C  Falha na fusão dos arquivos em " + nome + ": ";
    const auto errors = errorLines();
    EXPECT_NE(std::find_if(errors.begin(), errors.end(), [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }),
              errors.end());
    // A failed merge leaves no partly written file in the output folder.
    EXPECT_FALSE(fs::exists(run.pastaSaida() / nome));
    EXPECT_EQ(descricao(run.gIdProjeto), c.descricao);
    EXPECT_EQ(view.texts().back(), "12:00 \u25AA\uFE0F  Processamento finalizado");
    EXPECT_EQ(host.events.back(), "refresh");
  }
}

// "fundir_odt" has no extension of its own, so the field stays "x". The run ends before any
// project is recorded (gIdProjeto stays 0) and before the host is called.
TEST_F(FileMergeRunTest, AnUnknownModeEndsTheJobBeforeAnythingIsRecorded) {
  qm::TFileMergeRun run(conv, services(), {{pdf("a.pdf", {"Alpha"})}, "fundir_odt", "x"});
  EXPECT_EQ(run.destinoCompleto(), "x");
  const qm::TJobResult result = run.run();
  EXPECT_FALSE(result.failure.empty());
  EXPECT_EQ(run.gIdProjeto, 0);
  EXPECT_TRUE(host.events.empty());
}

}  // namespace
