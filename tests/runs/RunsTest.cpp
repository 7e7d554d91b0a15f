// The structured-data and split runs driven as a window drives them: host
// calls, progress rows, the stop request and the project record.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <map>

#include "core/TFileText.h"
#include "core/TMemoLog.h"
#include "core/TTestSeam.h"
#include "engine/TCsvNormaliser.h"
#include "engine/TConvert.h"
#include "engine/TOutputFile.h"
#include "engine/readers/TDelimitedTextReader.h"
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

TEST_F(RunsTest, AStopWhileAWordDocumentIsWrittenLeavesItOutAndEndsTheRun) {
  qm::TConvert conv;
  conv.gLog = &log;
  // Asked after the loop looked at the stop request, before the writer runs.
  StopAt stopper(conv.gParar, "Processando s2.csv");
  qm::TStructuredRun run(conv, {log, db, &host, &stage, &stopper, &engine}, {sources(), ".docx", false, "", ""});
  EXPECT_NO_THROW(run.processarDados());
  const fs::path folder = home.dataFolder() / "out" / std::to_string(run.gIdProjeto);
  EXPECT_EQ(qmtest::listFiles(folder), (std::vector<std::string>{"s1.docx"}));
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
  qmtest::writeFile(home.home() / "x.odt", "PK");
  qm::TConvert conv;
  conv.gLog = &log;
  qm::TStructuredRun run(conv, {log, db, &host, &stage, &step, &engine},
                         {{sources()[0], (home.home() / "x.odt").string()}, ".CSV", true, "m", ""});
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
  for (int i = 0; src.size() < qm::TCsvNormaliser::kHalvesMinimum + 4096; ++i)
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

// The source a test makes grow once the loader has opened it.
fs::path gGrows;

void growIfWatched(const fs::path& p) {
  if (p != gGrows) return;
  std::string bytes = qmtest::readFile(p);
  qmtest::writeFile(p, bytes + "9,y\n");
}

// A source that cannot be read ends the run at its turn, whether it is read
// here or ahead on another thread, alone for a split or among others for a
// merge: its line gets "[FALHA]", the next line, an error, names it and says
// why, and the sources before it were read and logged as such.
TEST_F(RunsTest, ASourceThatCannotBeReadIsLoggedAsAnErrorWithItsPath) {
  const fs::path fifo = home.home() / "fila.csv", folder = home.home() / "pasta.csv",
                 zero = home.home() / "zero.csv", grows = home.home() / "cresce.csv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(folder);
  fs::create_symlink("/dev/zero", zero);
  qmtest::writeFile(grows, "a,b\n4,x\n");
  gGrows = grows;
  const qm::TSeamSwitch<qm::TTestSeam::TFileOpened> hook(qm::gTestSeam.fileOpened, growIfWatched);
  struct Case {
    fs::path source;
    const char* why;
  };
  const std::vector<Case> cases = {
      {fifo, " não é um arquivo comum"},
      {folder, " não é um arquivo comum"},
      {zero, " não é um arquivo comum"},
      {grows, " mudou durante a leitura"},
  };
  const std::string square = "12:00 \u25AA\uFE0F  ", cross = "12:00 \u274C  ";
  for (const auto& c : cases) {
    const std::string name = c.source.filename().string();
    const std::string failed = square + "Convertendo " + name + " para CSV... [FALHA]";
    const std::string error = cross + "O arquivo " + c.source.string() + c.why;
    // Merged as the third of four sources: the first is read here, the
    // others ahead on other threads.
    {
      view.clear();
      qm::TConvert conv;
      conv.gLog = &log;
      std::vector<std::string> arquivos = sources();
      arquivos.insert(arquivos.begin() + 2, c.source.string());
      qm::TStructuredRun run(conv, {log, db, &host, &stage, &step, &engine}, {arquivos, ".CSV", true, "m", ""});
      EXPECT_THROW(run.processarDados(), std::runtime_error) << name;
      const auto lines = view.texts();
      ASSERT_GE(lines.size(), 4u) << name;
      EXPECT_EQ(lines[lines.size() - 3], square + "Convertendo s2.csv para CSV... [OK]") << name;
      EXPECT_EQ(lines[lines.size() - 2], failed) << name;
      EXPECT_EQ(lines.back(), error) << name;
      EXPECT_FALSE(fs::exists(run.pastaSaida())) << name;
    }
    // Alone, for a split that may take it a segment at a time.
    {
      view.clear();
      qm::TConvert conv;
      conv.gLog = &log;
      qm::TSplitRunOptions opt;
      opt.arquivos = {c.source.string()};
      opt.quantidade = "10";
      opt.formato = ".CSV";
      qm::TSplitRun run(conv, {log, db, &host, &stage, &step, &engine}, opt);
      EXPECT_THROW(run.processarDadosSplit(), std::runtime_error) << name;
      const auto lines = view.texts();
      ASSERT_GE(lines.size(), 2u) << name;
      EXPECT_EQ(lines[lines.size() - 2], failed) << name;
      EXPECT_EQ(lines.back(), error) << name;
    }
    qmtest::writeFile(grows, "a,b\n4,x\n");
  }
}

}  // namespace


namespace {

// A run whose sources are read in halves on two cores against the same run
// on the whole texts, and runs whose writes fail: the same files, the same
// log and the same project record, whatever way the sources were read.
class ReadPathsTest : public RunsTest {
 protected:
  void TearDown() override {
    qm::TDelimitedTextReader::gMinimoSegmentos = qm::TCsvNormaliser::kHalvesMinimum;
    qm::gTestSeam.failWriteAt = 0;
    qm::gTestSeam.failLandingAt = 0;
  }

  struct Result {
    std::vector<std::string> files;  // every file in the output folder, temporary ones too
    std::map<std::string, std::string> contents;
    std::vector<std::string> log;    // the output folder written as {out}
    std::vector<std::string> written;
    std::string descricao;
    bool threw = false;
  };
  enum class Kind { Split, Merge };
  struct Options {
    Kind kind = Kind::Split;
    std::string formato = ".CSV";
    std::string quantidade = "700";
    bool cabecalho = false;
    std::size_t stopAfterFiles = 0;  // asks for a stop once this many files landed; 0: never
  };

  Result run(const std::vector<std::string>& srcs, bool halves, const Options& o) {
    qm::TDelimitedTextReader::gMinimoSegmentos = halves ? 1 : static_cast<std::size_t>(-1);
    const fs::path out = home.home() / ("out" + std::to_string(++FRuns));
    qm::TConvert conv;
    Result r;
    conv.gOnFileWritten = [&](const fs::path& p) {
      r.written.push_back(fs::path(p).filename().string());
      if (o.stopAfterFiles && r.written.size() == o.stopAfterFiles) conv.gParar = true;
    };
    qmtest::MemoryLogView lines;
    qm::TMemoLog runLog{&lines};
    runLog.setClock([] { return std::string("12:00"); });
    conv.gLog = &runLog;
    long long id = 0;
    try {
      if (o.kind == Kind::Split) {
        qm::TSplitRunOptions opt;
        opt.arquivos = srcs;
        opt.mascara = "parte ii";
        opt.quantidade = o.quantidade;
        opt.formato = o.formato;
        opt.cabecalho = o.cabecalho;
        qm::TSplitRun split(conv, {runLog, db, &host, &stage, &step, &engine}, opt);
        split.pastaSaidaFixa = out;
        try {
          split.processarDadosSplit();
        } catch (...) {
          id = split.gIdProjeto;
          throw;
        }
        id = split.gIdProjeto;
      } else {
        qm::TStructuredRun merge(conv, {runLog, db, &host, &stage, &step, &engine}, {srcs, o.formato, true, "junto", ""});
        merge.pastaSaidaFixa = out;
        try {
          merge.processarDados();
        } catch (...) {
          id = merge.gIdProjeto;
          throw;
        }
        id = merge.gIdProjeto;
      }
    } catch (const std::exception&) {
      r.threw = true;
    }
    r.files = fs::exists(out) ? qmtest::listFiles(out) : std::vector<std::string>{};
    for (const auto& f : r.files) r.contents[f] = qmtest::readFile(out / f);
    const std::string folder = fs::absolute(out).string();
    for (std::string l : lines.texts()) {
      for (std::size_t at; (at = l.find(folder)) != std::string::npos;) l.replace(at, folder.size(), "{out}");
      r.log.push_back(l);
    }
    r.descricao = descricao(id);
    return r;
  }

  static void expectSame(const Result& a, const Result& b, const std::string& what) {
    EXPECT_EQ(a.files, b.files) << what;
    EXPECT_TRUE(a.contents == b.contents) << what;
    EXPECT_EQ(a.log, b.log) << what;
    EXPECT_EQ(a.written, b.written) << what;
    EXPECT_EQ(a.descricao, b.descricao) << what;
    EXPECT_EQ(a.threw, b.threw) << what;
  }
  static bool hasTemporary(const Result& r) {
    return std::any_of(r.files.begin(), r.files.end(),
                       [](const std::string& f) { return fs::path(f).extension() == ".part"; });
  }
  static bool logsError(const Result& r) {
    return std::any_of(r.log.begin(), r.log.end(),
                       [](const std::string& l) { return l.find("\u274C") != std::string::npos; });
  }
  fs::path source(const std::string& name, const std::string& text) {
    const fs::path p = home.home() / name;
    qmtest::writeFile(p, text);
    return p;
  }
  static std::string people(int n, const std::string& extra = "") {
    std::string s = "Nome,Valor,Obs,Extra\r\n";
    for (int i = 0; i < n; ++i)
      s += "\"Pessoa " + std::to_string(i) + "\"," + std::to_string(i * 7) + ",\"nota \"\"" + std::to_string(i % 13) +
           "\"\"\r\nlinha\"," + (i % 5 ? "x" : "") + "\r\n";
    return s + extra;
  }
  int FRuns = 0;
};

TEST_F(ReadPathsTest, HalvesAndWholeTextsGiveTheSameRun) {
  struct Case {
    const char* what;
    std::string text;
    bool halves;  // whether the text can be read in halves at all
  };
  const std::vector<Case> texts = {
      {"uniform rows", people(3000), true},
      {"a ragged row at the end", people(3000, "curta\r\n"), false},
      {"bytes that are not UTF-8 at the end", people(3000, "\xE9,1,2,3\r\n"), false},
  };
  const std::vector<std::pair<const char*, Options>> runs = {
      {"split to CSV", {Kind::Split, ".CSV", "700", false, 0}},
      {"split to JSON with headers", {Kind::Split, ".JSon", "999", true, 0}},
      {"split stopped after two pieces", {Kind::Split, ".CSV", "500", false, 2}},
      {"merge to TXT", {Kind::Merge, ".txt", "", false, 0}},
      {"merge to a type not written", {Kind::Merge, ".PDF", "", false, 0}},
  };
  for (const auto& t : texts) {
    const std::string src = source("fonte.csv", t.text).string();
    qm::TDelimitedTextReader::gMinimoSegmentos = 1;
    qm::TReadContext ctx;
    EXPECT_EQ(qm::TDelimitedTextReader().readSegments(src, ctx).size(), t.halves ? 2u : 1u) << t.what;
    for (const auto& [name, o] : runs) {
      const std::string what = std::string(t.what) + ", " + name;
      const Result halves = run({src}, true, o);
      const Result whole = run({src}, false, o);
      expectSame(halves, whole, what);
      EXPECT_FALSE(hasTemporary(halves)) << what;
      if (o.stopAfterFiles) {
        EXPECT_EQ(halves.written.size(), o.stopAfterFiles) << what << ": the pieces written before the stop stay";
        EXPECT_EQ(halves.log.back(), "12:00 \u274C  Processamento interrompido") << what;
        EXPECT_EQ(halves.descricao, "") << what;
      }
    }
  }
}

// Every write and every landing of a run made to fail in turn, workbooks and
// documents among its outputs: the run logs an error, leaves nothing under a
// temporary name, and every file it leaves is whole (as the run without
// failures wrote it).
TEST_F(ReadPathsTest, AFailedWriteOrLandingLosesOnlyItsOwnFile) {
  const std::string src = source("fonte.csv", people(3000)).string();
  for (const char* formato : {".CSV", ".xlsx", ".docx"})
  for (const Kind kind : {Kind::Split, Kind::Merge}) {
    Options o;
    o.kind = kind;
    o.formato = formato;
    o.quantidade = "700";
    const Result clean = run({src}, true, o);
    ASSERT_FALSE(logsError(clean));
    ASSERT_FALSE(clean.written.empty());
    for (const bool landing : {false, true}) {
      for (long n = 1;; ++n) {
        const std::string what = std::string(kind == Kind::Split ? "split to " : "merge to ") + formato +
                                 (landing ? ", landing " : ", write ") + std::to_string(n);
        (landing ? qm::gTestSeam.failLandingAt : qm::gTestSeam.failWriteAt) = n;
        const Result r = run({src}, true, o);
        qm::gTestSeam.failWriteAt = 0;
        qm::gTestSeam.failLandingAt = 0;
        if (!logsError(r)) {
          // Past the run's last write: it must be the run without failures.
          EXPECT_EQ(r.files, clean.files) << what;
          EXPECT_GT(n, 1) << what;
          break;
        }
        EXPECT_FALSE(hasTemporary(r)) << what;
        EXPECT_LT(r.written.size(), clean.written.size()) << what;
        EXPECT_EQ(r.written.size(), r.files.size()) << what << ": no file that was not told";
        for (const auto& f : r.files) EXPECT_EQ(r.contents.at(f), clean.contents.at(f)) << what << ": " << f;
        // Every piece but the last is told saved once written, and only then.
        const long told = kind == Kind::Split ? static_cast<long>(std::count_if(
                                                    r.written.begin(), r.written.end(),
                                                    [&](const std::string& f) { return f != clean.written.back(); }))
                                              : 0;
        EXPECT_EQ(std::count_if(r.log.begin(), r.log.end(),
                                [](const std::string& l) { return l.find("Arquivo salvo") != std::string::npos; }),
                  told)
            << what;
        ASSERT_LT(n, 200) << what;
      }
    }
  }
}

}  // namespace
