// The normal conversion driven as a window drives it: log lines, host calls,
// the project record, one LibreOffice start for the sources it converts
// alike, and a failed conversion ending the run with the file named.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "core/TLogColor.h"
#include "core/TMemoLog.h"
#include "core/TTestSeam.h"
#include "engine/TConvert.h"
#include "engine/formats/workbook/TXlsxBookWriter.h"
#include "runs/TNormalRun.h"
#include "store/TDatabase.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Records each host call as a text in call order, so a test can compare the whole sequence at
// once; an information call keeps both its text and its seconds.
struct RecordingHost : qm::TRunHost {
  void openOutputWindow(const fs::path& folder) override { events.push_back("open " + folder.string()); }
  void refreshOutputWindow() override { events.push_back("refresh"); }
  void showInformation(const std::string& text, int seconds) override {
    events.push_back("info " + text + " " + std::to_string(seconds));
  }
  void bringWizardToFront() override { events.push_back("front"); }
  std::vector<std::string> events;
};

// Keeps each non-empty text a progress row showed and drops a text equal to the one just before
// it, so a text sent by many updates in a row appears once.
struct TextsView : qm::TProgressView {
  void progressChanged(const qm::TMeuProgress& p) override {
    if (!p.Texto().empty() && (texts.empty() || texts.back() != p.Texto())) texts.push_back(p.Texto());
  }
  std::vector<std::string> texts;
};

// Writes a one-sheet workbook with a text cell and a number cell, closed before any run opens it,
// so the conversion has a real workbook to work on.
void writeBook(const fs::path& path) {
  qm::TXlsxBookWriter book(path, "Dados", path.string());
  book.writeString(0, 0, "Nome");
  book.writeNumber(1, 0, 7);
  book.close();
}

// A program that stands in for LibreOffice, `body` being its shell script.
std::string standIn(const fs::path& path, const std::string& body) {
  // The "#!/bin/sh" line makes the file runnable as a shell script once chmod gives it mode 0755.
  qmtest::writeFile(path, "#!/bin/sh\n" + body + "\n");
  ::chmod(path.c_str(), 0755);
  return path.string();
}

class NormalRunTest : public ::testing::Test {
 protected:
  // A fixed "12:00" clock makes every log line predictable, so whole lines can be compared.
  void SetUp() override {
    db.abrirBD();
    log.setClock([] { return std::string("12:00"); });
  }
  // "<missing>" tells a project with no record apart from one whose description is the empty
  // string.
  std::string descricao(long long id) {
    for (const auto& p : db.ApplyCustomFilterProjetos(""))
      if (p.id_projeto == id) return p.descricao;
    return "<missing>";
  }
  fs::path in(const std::string& name) const { return home.home() / "in" / name; }
  // Members are built in declaration order, so the scoped data home exists before the database,
  // the view and the log are constructed.
  qmtest::ScopedDataHome home;
  qm::TDatabase db;
  qmtest::MemoryLogView view;
  // The view is declared before the log, so the pointer handed to the log refers to an object that
  // is already built.
  qm::TMemoLog log{&view};
  RecordingHost host;
  TextsView stage, step, engine;
};

TEST_F(NormalRunTest, EachSourceIsConvertedWholeInOneStartAndAnUnsupportedOneIsTold) {
  fs::create_directories(in(""));
  writeBook(in("norte.xlsx"));
  writeBook(in("sul.xlsx"));
  qmtest::writeFile(in("notas.csv"), "a;b\n1;2\n");
  // Counts the starts, then lets LibreOffice itself do the work.
  const std::string office =
      standIn(home.home() / "counting-office", "echo start >> \"" + (home.home() / "starts").string() +
                                                   "\"\nexec soffice \"$@\"");
  // The seam makes the run start the counting script, which logs each start and then passes every
  // argument on to soffice.
  qm::TSeamSwitch<const char*> program(qm::gTestSeam.libreOfficeProgram, office.c_str());

  qm::TConvert conv;
  qm::TNormalRun run(conv, {log, db, &host, &stage, &step, &engine},
                     {{in("norte.xlsx").string(), in("notas.csv").string(), in("sul.xlsx").string()}, ".PDF"});
  const qm::TJobResult result = run.run();
  // Appending "" gives the path a trailing separator, so its text matches the folder the log
  // prints.
  const fs::path folder = home.dataFolder() / "out" / std::to_string(run.gIdProjeto) / "";
  EXPECT_EQ(qmtest::listFiles(folder), (std::vector<std::string>{"norte.PDF", "sul.PDF"}));
  // A single "start" line means both workbooks were converted by one start of the program.
  EXPECT_EQ(qmtest::readFile(home.home() / "starts"), "start\n");
  EXPECT_EQ(result.written.size(), 2u);
  // The CSV counts as an error but does not fail the run: two outputs are written and no failure
  // text is set.
  EXPECT_EQ(result.errors, 1) << "the source without a conversion";
  EXPECT_TRUE(result.failure.empty()) << result.failure;

  const std::string p = "12:00 ";
  // Builds an expected log line from the fixed clock, the colour's symbol and the text.
  auto at = [&](int cor, const std::string& text) { return p + std::string(qm::logColorSymbol(cor)) + " " + text; };
  // The sources are logged in the order they were given, so the CSV's error falls between the two
  // workbooks, after a blank line that separates the heading.
  EXPECT_EQ(view.texts(),
            (std::vector<std::string>{
                at(qm::lcRoxo, "Iniciando o processamento..."),
                at(qm::lcImportante, "Pasta de destino: " + folder.string()),
                "",
                at(qm::lcRoxo, "Gerando arquivos de saída no formato .PDF"),
                at(qm::lcImportante, "Arquivo: norte.xlsx: convertendo para .PDF"),
                at(qm::lcSucesso, "norte.xlsx: Convertido para .PDF"),
                at(qm::lcErro, "notas.csv: no modo NORMAL não há conversão de .csv para .PDF. Tente a opção de "
                               "dados estruturados"),
                at(qm::lcImportante, "Arquivo: sul.xlsx: convertendo para .PDF"),
                at(qm::lcSucesso, "sul.xlsx: Convertido para .PDF"),
                at(qm::lcImportante, "Processamento total concluído"),
            }));
  // The window is opened and brought to the front before any refresh, and a last refresh follows
  // the "Fim" notice shown for 1 second.
  EXPECT_EQ(host.events, (std::vector<std::string>{"open " + folder.string(), "front", "refresh", "refresh",
                                                    "refresh", "info Fim 1", "refresh"}));
  // The description counts all three sources given, the unconverted CSV included.
  EXPECT_EQ(descricao(run.gIdProjeto), "Conversão de 3 arquivos para .PDF");
  EXPECT_EQ(stage.texts.front(), "Gerando arquivos de saída no formato .PDF");
  EXPECT_NE(std::find(stage.texts.begin(), stage.texts.end(), "Processando arquivo sul.xlsx"), stage.texts.end());
  EXPECT_NE(std::find(engine.texts.begin(), engine.texts.end(), "Exportação finalizada..."), engine.texts.end());
}

TEST_F(NormalRunTest, AFailedConversionEndsTheRunNamingTheFileAndLeavesTheDescriptionEmpty) {
  fs::create_directories(in(""));
  writeBook(in("norte.xlsx"));
  writeBook(in("sul.xlsx"));
  const std::string office = standIn(home.home() / "failing-office", "echo 'cannot start' >&2; exit 1");
  qm::TSeamSwitch<const char*> program(qm::gTestSeam.libreOfficeProgram, office.c_str());

  qm::TConvert conv;
  qm::TNormalRun run(conv, {log, db, &host, &stage, &step, &engine},
                     {{in("norte.xlsx").string(), in("sul.xlsx").string()}, ".pdf"});
  const qm::TJobResult result = run.run();
  // The failure text names the first source, the one whose conversion failed.
  EXPECT_TRUE(result.failed());
  EXPECT_NE(result.failure.find(in("norte.xlsx").string()), std::string::npos) << result.failure;
  EXPECT_EQ(result.errors, 1);
  const std::vector<std::string> lines = view.texts();
  ASSERT_FALSE(lines.empty());
  // The run's last log line carries the error colour and the failed file's path.
  EXPECT_NE(lines.back().find(std::string(qm::logColorSymbol(qm::lcErro))), std::string::npos) << lines.back();
  EXPECT_NE(lines.back().find(in("norte.xlsx").string()), std::string::npos) << lines.back();
  // An empty description marks a run that failed, unlike "<missing>", which means no record was
  // found.
  EXPECT_EQ(descricao(run.gIdProjeto), "");
  // Even after the failure, the host's output window is refreshed last.
  EXPECT_EQ(host.events.back(), "refresh");
  const fs::path folder = home.dataFolder() / "out" / std::to_string(run.gIdProjeto);
  // No output is left in the project folder after the failure.
  EXPECT_TRUE(qmtest::listFiles(folder).empty());
}

}  // namespace
