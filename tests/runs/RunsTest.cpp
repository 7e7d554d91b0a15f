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

namespace {

// A run that takes its sources a segment at a time against the same run on
// the whole texts.
class SegmentsTest : public RunsTest {
 protected:
  void TearDown() override { qm::TProcessingRun::gMinimoSegmentos = qm::CsvNormaliser::kHalvesMinimum; }

  struct Result {
    fs::path folder;
    std::vector<std::string> log;  // without the folder line, which names the project
    std::vector<std::string> steps;
    std::vector<std::string> engineTexts;
    std::vector<fs::path> written;
  };
  // Keeps the run's log lines but the one that names the project's folder.
  static std::vector<std::string> logOf(const qmtest::MemoryLogView& lines) {
    std::vector<std::string> r;
    for (const auto& l : lines.texts())
      if (l.find("Pasta de destino") == std::string::npos) r.push_back(l);
    return r;
  }
  // The same files byte for byte and the same log.
  static void expectSame(const Result& seg, const Result& whole, const std::string& what) {
    const auto names = qmtest::listFiles(seg.folder);
    ASSERT_EQ(names, qmtest::listFiles(whole.folder)) << what;
    ASSERT_FALSE(names.empty()) << what;
    for (const auto& n : names)
      EXPECT_TRUE(qmtest::readFile(seg.folder / n) == qmtest::readFile(whole.folder / n)) << what << ": " << n;
    EXPECT_EQ(seg.log, whole.log) << what;
    EXPECT_EQ(seg.written.size(), whole.written.size()) << what;
  }
};

// A lone source split a segment at a time against the same split of the
// whole text: the same files byte for byte, the same log, and nothing left
// behind when the segments give up.
class SegmentedSplitTest : public SegmentsTest {
 protected:
  Result split(const fs::path& src, bool segments, qm::TSplitRunOptions opt) {
    qm::TProcessingRun::gMinimoSegmentos = segments ? 1 : static_cast<std::size_t>(-1);
    qm::TConvert conv;
    Result r;
    conv.gOnFileWritten = [&](const fs::path& p) { r.written.push_back(p); };
    opt.arquivos = {src.string()};
    TextsView steps;
    qmtest::MemoryLogView lines;
    qm::TMemoLog runLog{&lines};
    runLog.setClock([] { return std::string("12:00"); });
    conv.gLog = &runLog;
    qm::TSplitRun run(conv, {runLog, db, &host, &stage, &steps, &engine}, opt);
    run.processarDadosSplit();
    r.folder = run.pastaSaida();
    r.steps = steps.texts;
    r.log = logOf(lines);
    return r;
  }
  static bool streamed(const Result& r) {
    return std::find(r.steps.begin(), r.steps.end(), "Etapa 2: Juntando todos os dados...") == r.steps.end();
  }
};

std::string uniformRows(int n) {
  std::string s;
  for (int i = 0; i < n; ++i)
    s += "\"Pessoa " + std::to_string(i) + "\"," + std::to_string(i * 7) + ",\"nota \"\"" + std::to_string(i % 13) +
         "\"\"\r\nlinha\"," + (i % 5 ? "x" : "") + "\r\n";
  return s;
}

TEST_F(SegmentedSplitTest, PiecesLogAndLeftoversAsTheWholeText) {
  const std::string header = "Nome,Valor,Obs,Extra\r\n";
  const std::string rows = uniformRows(6000);
  struct Case {
    const char* what;
    std::string src;
    std::string mascara, quantidade, formato;
    bool cabecalho;
    bool segments;  // whether the segments can give this text
  };
  const std::vector<Case> cases = {
      {"CSV pieces", header + rows, "parte ii (qt)", "1000", ".CSV", false, true},
      {"JSON pieces with the header in each", header + rows, "ii", "777", ".JSon", true, true},
      {"one piece", header + rows, "ii", "100000", ".CSV", false, true},
      {"no final line break", header + rows + "\"fim\",1,2,3", "ii", "2500", ".txt", false, true},
      {"a ragged row at the end", header + rows + "curta\r\n", "ii", "1000", ".CSV", false, false},
      {"bytes that are not UTF-8 at the end", header + rows + "\xE9,1,2,3\r\n", "ii", "1000", ".CSV", false, false},
      {"a mask without the piece number", header + rows, "parte (qt)", "1000", ".CSV", false, false},
  };
  for (const auto& c : cases) {
    const fs::path src = home.home() / "fonte.csv";
    qmtest::writeFile(src, c.src);
    qm::TSplitRunOptions opt;
    opt.mascara = c.mascara;
    opt.quantidade = c.quantidade;
    opt.formato = c.formato;
    opt.cabecalho = c.cabecalho;
    const Result seg = split(src, true, opt);
    const Result whole = split(src, false, opt);
    EXPECT_EQ(streamed(seg), c.segments) << c.what;
    EXPECT_FALSE(streamed(whole)) << c.what;
    expectSame(seg, whole, c.what);
  }
}

TEST_F(SegmentedSplitTest, AStopLandsNoPiece) {
  const fs::path src = home.home() / "fonte.csv";
  qmtest::writeFile(src, "Nome,Valor,Obs,Extra\r\n" + uniformRows(6000));
  qm::TProcessingRun::gMinimoSegmentos = 1;
  qm::TConvert conv;
  conv.gLog = &log;
  StopAt stopper(conv.gParar, "Etapa 3: Dividindo em arquivos...");
  qm::TSplitRunOptions opt;
  opt.arquivos = {src.string()};
  opt.quantidade = "500";
  opt.formato = ".CSV";
  qm::TSplitRun run(conv, {log, db, &host, &stage, &stopper, &engine}, opt);
  run.processarDadosSplit();
  ASSERT_TRUE(stopper.fired);
  EXPECT_TRUE(!fs::exists(run.pastaSaida()) || qmtest::listFiles(run.pastaSaida()).empty());
  EXPECT_FALSE(conv.gParar) << "the run that notices the stop clears it";
  EXPECT_EQ(view.texts().back(), "12:00 \u274C  Processamento interrompido");
  EXPECT_EQ(descricao(run.gIdProjeto), "");
}

// Sources merged a segment at a time against the same merge of the whole
// texts: the same output byte for byte, the same log, and nothing left
// behind when the segments give up.
class SegmentedMergeRunTest : public SegmentsTest {
 protected:
  Result merge(const std::vector<std::string>& srcs, bool segments, const std::string& formato,
               std::atomic<bool>* stopAt = nullptr) {
    qm::TProcessingRun::gMinimoSegmentos = segments ? 1 : static_cast<std::size_t>(-1);
    qm::TConvert conv;
    Result r;
    conv.gOnFileWritten = [&](const fs::path& p) { r.written.push_back(p); };
    TextsView steps, engineView;
    StopAt stopper(conv.gParar, "Etapa 2: Juntando todos os dados...");
    qmtest::MemoryLogView lines;
    qm::TMemoLog runLog{&lines};
    runLog.setClock([] { return std::string("12:00"); });
    conv.gLog = &runLog;
    qm::TStructuredRun run(conv, {runLog, db, &host, &stage, stopAt ? &stopper : &steps, &engineView},
                           {srcs, formato, true, "junto", ""});
    run.processarDados();
    r.folder = run.pastaSaida();
    r.steps = stopAt ? stopper.texts : steps.texts;
    r.engineTexts = engineView.texts;
    r.log = logOf(lines);
    if (stopAt) *stopAt = conv.gParar.load();
    return r;
  }
  // Whether the segments carried the run: only the whole-text merge shows its progress.
  static bool streamed(const Result& r) { return r.engineTexts.empty(); }
  fs::path source(const std::string& name, const std::string& text) {
    const fs::path p = home.home() / name;
    qmtest::writeFile(p, text);
    return p;
  }
};

std::string people(const std::string& header, char sep, int n) {
  std::string s = header + "\r\n";
  for (int i = 0; i < n; ++i) {
    const std::string id = std::to_string(i);
    s += "\"Pessoa " + id + "\"" + sep + id + sep + "\"nota \"\"" + id + "\"\"\r\nlinha\"" + sep + (i % 3 ? "x" : "") +
         "\r\n";
  }
  return s;
}

TEST_F(SegmentedMergeRunTest, OutputAndLogAsTheWholeTexts) {
  struct Case {
    const char* what;
    std::vector<std::string> texts;  // one a source
    std::string formato;
    bool segments;
  };
  const std::string a = people("Nome,Valor,Obs,Extra", ',', 3000), b = people("VALOR;nome;OBS;Outra", ';', 2500);
  const std::vector<Case> cases = {
      {"two sources, other orders and delimiters", {a, b}, ".CSV", true},
      {"one source into JSON", {a}, ".JSon", true},
      {"three sources into HTML", {b, a, b}, ".html", true},
      {"a ragged row in the last source", {a, b + "curta\r\n"}, ".JSon", false},
      {"bytes that are not UTF-8 in the first source", {a + "\xE9,1,2,3\r\n", b}, ".CSV", false},
      {"an empty source", {a, ""}, ".CSV", false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> srcs;
    for (std::size_t k = 0; k < c.texts.size(); ++k)
      srcs.push_back(source("f" + std::to_string(k) + ".csv", c.texts[k]).string());
    const Result seg = merge(srcs, true, c.formato);
    const Result whole = merge(srcs, false, c.formato);
    EXPECT_EQ(streamed(seg), c.segments) << c.what;
    EXPECT_FALSE(streamed(whole)) << c.what;
    expectSame(seg, whole, c.what);
  }
}

TEST_F(SegmentedMergeRunTest, AnOutputTypeNotWrittenHereIsToldWhereTheWholeTextsTellIt) {
  const std::vector<std::string> srcs = {source("a.csv", people("Nome,Valor,Obs,Extra", ',', 2000)).string()};
  const Result seg = merge(srcs, true, ".xlsx");
  const Result whole = merge(srcs, false, ".xlsx");
  EXPECT_EQ(seg.log, whole.log);
  EXPECT_TRUE(seg.written.empty());
}

TEST_F(SegmentedMergeRunTest, AStopLandsNothing) {
  const std::vector<std::string> srcs = {source("a.csv", people("Nome,Valor,Obs,Extra", ',', 4000)).string()};
  std::atomic<bool> stopLeft{true};
  const Result r = merge(srcs, true, ".CSV", &stopLeft);
  EXPECT_FALSE(stopLeft) << "the run that notices the stop clears it";
  EXPECT_TRUE(!fs::exists(r.folder) || qmtest::listFiles(r.folder).empty());
  EXPECT_TRUE(r.written.empty());
  EXPECT_EQ(r.log.back(), "12:00 \u274C  Processamento interrompido");
  EXPECT_EQ(std::count(host.events.begin(), host.events.end(), "info Fim 1"), 0);
}

}  // namespace
