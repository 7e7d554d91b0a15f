// The structured-data and split runs driven as a window drives them: host
// calls, progress rows, the stop request and the project record.
#include <gtest/gtest.h>

#include <atomic>

#include "core/TMemoLog.h"
#include "engine/CsvNormaliser.h"
#include "engine/TConvert.h"
#include "runs/TSplitRun.h"
#include "runs/TStructuredRun.h"
#include "store/TDatabase.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

struct RecordingHost : qm::TRunHost {
  void openOutputWindow(const fs::path& folder) override { events.push_back("open " + folder.string()); }
  void refreshOutputWindow() override { events.push_back("refresh"); }
  void showInformation(const std::string& text, int seconds) override {
    events.push_back("info " + text + " " + std::to_string(seconds));
  }
  std::vector<std::string> events;
};

// Remembers every text a progress row showed.
struct TextsView : qm::TProgressView {
  void progressChanged(const qm::TMeuProgress& p) override {
    if (!p.Texto().empty() && (texts.empty() || texts.back() != p.Texto())) texts.push_back(p.Texto());
  }
  std::vector<std::string> texts;
};

// Asks the engine to stop as soon as the step row reaches a given text.
struct StopAt : TextsView {
  StopAt(std::atomic<bool>& flag, std::string at) : flag(flag), at(std::move(at)) {}
  void progressChanged(const qm::TMeuProgress& p) override {
    TextsView::progressChanged(p);
    if (p.Texto() == at && !fired) flag = fired = true;
  }
  bool fired = false;
  std::atomic<bool>& flag;
  std::string at;
};

class RunsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db.abrirBD();
    log.setClock([] { return std::string("12:00"); });
    for (int i = 1; i <= 3; ++i)
      qmtest::writeFile(home.home() / ("s" + std::to_string(i) + ".csv"), "a,b\n" + std::to_string(i) + ",x\n");
  }
  std::vector<std::string> sources() const {
    return {(home.home() / "s1.csv").string(), (home.home() / "s2.csv").string(), (home.home() / "s3.csv").string()};
  }
  std::string descricao(long long id) {
    for (const auto& p : db.ApplyCustomFilterProjetos(""))
      if (p.id_projeto == id) return p.descricao;
    return "<missing>";
  }
  qmtest::ScopedDataHome home;
  qm::TDatabase db;
  qmtest::MemoryLogView view;
  qm::TMemoLog log{&view};
  RecordingHost host;
  TextsView stage, step, engine;
};

TEST_F(RunsTest, OneOutputPerSourceIntoTheProjectFolder) {
  qm::TConvert conv;
  conv.gLog = &log;
  qm::TStructuredRun run(conv, {log, db, &host, &stage, &step, &engine},
                         {sources(), ".HTML", /*fundir=*/false, "", ""});
  run.processarDados();
  const fs::path folder = home.dataFolder() / "out" / std::to_string(run.gIdProjeto) / "";
  EXPECT_EQ(run.pastaSaida(), folder);
  EXPECT_EQ(qmtest::listFiles(folder),
            (std::vector<std::string>{"s1_s1csv.html", "s2_s2csv.html", "s3_s3csv.html"}));
  EXPECT_EQ(host.events, (std::vector<std::string>{"open " + folder.string(), "refresh", "refresh", "refresh",
                                                    "info Fim 1"}));
  EXPECT_EQ(descricao(run.gIdProjeto), "Conversão de 3 arquivos para .HTML");
  EXPECT_EQ(stage.texts.front(), "Etapa 1: Lendo o arquivo s1.csv");
  EXPECT_EQ(stage.texts.back(), "Etapa 1: Concluída");
  EXPECT_EQ(step.texts, (std::vector<std::string>{"Etapa 2: Conversão para o formato de arquivo final",
                                                   "Processando s1.csv", "Processando s2.csv", "Processando s3.csv"}));
  auto lines = view.texts();
  EXPECT_EQ(lines.back(), "12:00 \u25AA\uFE0F  Fim do processamento");
  EXPECT_EQ(lines[lines.size() - 2], "12:00 \u25AA\uFE0F  Convertendo de s3.csv para...  s3.html");
}

TEST_F(RunsTest, AStopBeforeTheNextOutputEndsTheRunWithoutDescription) {
  qm::TConvert conv;
  conv.gLog = &log;
  StopAt stopper(conv.gParar, "Processando s2.csv");
  qm::TStructuredRun run(conv, {log, db, &host, &stage, &stopper, &engine}, {sources(), ".CSV", false, "", ""});
  run.processarDados();
  const fs::path folder = home.dataFolder() / "out" / std::to_string(run.gIdProjeto);
  EXPECT_EQ(qmtest::listFiles(folder), (std::vector<std::string>{"s1_s1csv.csv", "s2_s2csv.csv"}));
  EXPECT_FALSE(conv.gParar) << "the run that notices the stop clears it";
  EXPECT_EQ(descricao(run.gIdProjeto), "");
  EXPECT_EQ(std::count(host.events.begin(), host.events.end(), "info Fim 1"), 0);
}

TEST_F(RunsTest, SplitRefusesABadMaximumBeforeWritingAnything) {
  for (std::string bad : {"0", "-3", "abc", "2.5", "", "10x"}) {
    qm::TConvert conv;
    conv.gLog = &log;
    qm::TSplitRunOptions opt;
    opt.arquivos = sources();
    opt.quantidade = bad;
    opt.formato = ".CSV";
    qm::TSplitRun run(conv, {log, db, &host, &stage, &step, &engine}, opt);
    EXPECT_THROW(run.processarDadosSplit(), std::runtime_error) << bad;
    EXPECT_FALSE(fs::exists(run.pastaSaida())) << bad;
    EXPECT_EQ(descricao(run.gIdProjeto), "") << bad;
  }
}

TEST_F(RunsTest, SplitOfAnEmptySourceEndsNormally) {
  // An empty file still gives a table (markers only), so the split has a header line to cut.
  qmtest::writeFile(home.home() / "vazio.csv", "");
  qm::TConvert conv;
  conv.gLog = &log;
  qm::TSplitRunOptions opt;
  opt.arquivos = {(home.home() / "vazio.csv").string()};
  opt.quantidade = "10";
  opt.formato = ".CSV";
  qm::TSplitRun run(conv, {log, db, &host, &stage, &step, &engine}, opt);
  EXPECT_NO_THROW(run.processarDadosSplit());
}

TEST_F(RunsTest, ProgressRowsAreResetWhenTheRunFails) {
  qmtest::writeFile(home.home() / "x.docx", "PK");
  qm::TConvert conv;
  conv.gLog = &log;
  qm::TStructuredRun run(conv, {log, db, &host, &stage, &step, &engine},
                         {{sources()[0], (home.home() / "x.docx").string()}, ".CSV", true, "m", ""});
  EXPECT_THROW(run.processarDados(), std::runtime_error);
  EXPECT_EQ(conv.gProgresso1.CurrentValue(), 0);
  EXPECT_EQ(descricao(run.gIdProjeto), "");
  EXPECT_FALSE(fs::exists(run.pastaSaida()));
}

// A lone large source is read in two halves on two cores; the pieces and the
// merged output must be what the whole text gives. With a second, empty
// source the halves are not used and the merge is the same, so the two runs
// must write the same files byte for byte.
TEST_F(RunsTest, ALargeLoneSourceSplitsAndMergesAsTheWholeText) {
  std::string src = "Nome,Valor,Obs\r\n";
  for (int i = 0; src.size() < qm::CsvNormaliser::kHalvesMinimum + 4096; ++i)
    src += "\"Pessoa " + std::to_string(i) + "\"," + std::to_string(i * 7) + ",\"nota \"\"" + std::to_string(i % 13) +
           "\"\"\r\nlinha\"\r\n";
  const fs::path big = home.home() / "grande.csv", empty = home.home() / "vazio.csv";
  qmtest::writeFile(big, src);
  qmtest::writeFile(empty, "");

  auto split = [&](std::vector<std::string> arquivos) {
    qm::TConvert conv;
    conv.gLog = &log;
    qm::TSplitRunOptions opt;
    opt.arquivos = std::move(arquivos);
    opt.mascara = "parte ii (qt)";
    opt.quantidade = "100000";
    opt.formato = ".CSV";
    qm::TSplitRun run(conv, {log, db, &host, &stage, &step, &engine}, opt);
    run.processarDadosSplit();
    return run.pastaSaida();
  };
  auto merge = [&](std::vector<std::string> arquivos) {
    qm::TConvert conv;
    conv.gLog = &log;
    qm::TStructuredRun run(conv, {log, db, &host, &stage, &step, &engine}, {std::move(arquivos), ".CSV", true, "m", ""});
    run.processarDados();
    return run.pastaSaida();
  };
  auto sameFiles = [](const fs::path& a, const fs::path& b) {
    const auto names = qmtest::listFiles(a);
    ASSERT_EQ(names, qmtest::listFiles(b));
    ASSERT_FALSE(names.empty());
    for (const auto& n : names) EXPECT_TRUE(qmtest::readFile(a / n) == qmtest::readFile(b / n)) << n;
  };
  const fs::path pieces = split({big.string()});
  EXPECT_GT(qmtest::listFiles(pieces).size(), 2u);
  sameFiles(pieces, split({big.string(), empty.string()}));
  sameFiles(merge({big.string()}), merge({big.string(), empty.string()}));
}

}  // namespace

