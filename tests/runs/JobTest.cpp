// Every run started the same way, as a job: its result tells the files it
// wrote, the errors it logged, whether a stop ended it and the error that
// ended it; its stop flag is the one its work tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "core/TMemoLog.h"
#include "engine/TConvert.h"
#include "runs/TEmailJob.h"
#include "runs/TSplitRun.h"
#include "runs/TStructuredRun.h"
#include "store/TDatabase.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// This view drops every progress change. It fills the progress slots that no test inspects.
struct NoView : qm::TProgressView {
  void progressChanged(const qm::TMeuProgress&) override {}
};

// Asks the job to stop once a progress row shows a given text.
struct StopWhen : qm::TProgressView {
  // The text is moved into the member of the same name, which shadows the parameter inside the
  // constructor body.
  explicit StopWhen(std::string at) : at(std::move(at)) {}
  void progressChanged(const qm::TMeuProgress& p) override {
    // The view fires at most once, and only after a job is attached. Later changes to the same
    // text do not repeat the request.
    if (job && !fired && p.Texto() == at) {
      fired = true;
      job->requestStop();
    }
  }
  qm::TJob* job = nullptr;
  bool fired = false;
  std::string at;
};

class JobTest : public ::testing::Test {
 protected:
  // Each test gets three CSV sources, s1 to s3. Each has a header row "a,b" and one data row whose
  // first value is its number.
  void SetUp() override {
    db.abrirBD();
    for (int i = 1; i <= 3; ++i)
      qmtest::writeFile(home.home() / ("s" + std::to_string(i) + ".csv"), "a,b\n" + std::to_string(i) + ",x\n");
  }
  std::string src(const std::string& name) const { return (home.home() / name).string(); }
  qm::TRunServices services() {
    // No host is given. The stage slot reads the current value of stage, so a test must point
    // stage at its own view before calling make. The last member collects every path the front end
    // is told of, in order.
    return {log, db, nullptr, stage, &views[1], &views[2], [this](const fs::path& p) { told.push_back(p); }};
  }
  // Each job kind, built over `engine` where it has one.
  std::unique_ptr<qm::TJob> make(const std::string& kind, qm::TConvert& engine, std::vector<std::string> sources) {
    // "each" and "merge" build a structured conversion to ".CSV" that differs only in its merge
    // flag, with "junto" as the merged name. Every other kind builds a split into ".CSV" with
    // quantity "3" and mask "parte ii".
    if (kind == "each" || kind == "merge") {
      auto job = std::make_unique<qm::TStructuredRun>(
          engine, services(), qm::TStructuredRunOptions{std::move(sources), ".CSV", kind == "merge", "junto", ""});
      job->pastaSaidaFixa = out;
      return job;
    }
    qm::TSplitRunOptions opt;
    opt.arquivos = std::move(sources);
    opt.formato = ".CSV";
    opt.quantidade = "3";
    opt.mascara = "parte ii";
    auto job = std::make_unique<qm::TSplitRun>(engine, services(), opt);
    job->pastaSaidaFixa = out;
    return job;
  }
  // When the output folder was never created, the list is empty rather than an error.
  std::vector<fs::path> filesOut() const {
    std::vector<fs::path> r;
    if (!fs::exists(out)) return r;
    for (const auto& name : qmtest::listFiles(out)) r.push_back(out / name);
    return r;
  }
  qmtest::ScopedDataHome home;
  qm::TDatabase db;
  qmtest::MemoryLogView view;
  qm::TMemoLog log{&view};
  NoView views[3];
  qm::TProgressView* stage = &views[0];
  std::vector<fs::path> told;
  fs::path out = home.home() / "out";
};

// Sorting lets the written list be compared with a folder listing whose order the run does not
// set.
std::vector<fs::path> sorted(std::vector<fs::path> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Every test of this suite runs once for each kind given in the instantiation below.
class EveryRun : public JobTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(EveryRun, TellsTheFilesItWrote) {
  qm::TConvert engine;
  auto job = make(GetParam(), engine, {src("s1.csv"), src("s2.csv"), src("s3.csv")});
  const qm::TJobResult r = job->run();
  EXPECT_FALSE(r.failed()) << r.failure;
  EXPECT_FALSE(r.stopped);
  EXPECT_EQ(r.errors, 0);
  ASSERT_FALSE(r.written.empty());
  EXPECT_EQ(sorted(r.written), filesOut());
  // The told list is not sorted, so the front end must hear of the files in the same order as the
  // result.
  EXPECT_EQ(told, r.written) << "the front end hears of each file as the result has it";
}

// A missing middle source must not throw out of run(). The failure names "none.csv", and no output
// is left behind, including files that the first source would have produced.
TEST_P(EveryRun, ASourceThatCannotBeReadEndsItWithItsError) {
  qm::TConvert engine;
  auto job = make(GetParam(), engine, {src("s1.csv"), src("none.csv"), src("s3.csv")});
  qm::TJobResult r;
  EXPECT_NO_THROW(r = job->run());
  EXPECT_TRUE(r.failed());
  EXPECT_NE(r.failure.find("none.csv"), std::string::npos) << r.failure;
  EXPECT_GE(r.errors, 1) << "the log tells which source failed";
  EXPECT_TRUE(r.written.empty());
  EXPECT_TRUE(filesOut().empty());
}

TEST_P(EveryRun, AStopRequestEndsItStopped) {
  qm::TConvert engine;
  // The stage row tells the end of the reading; the stop comes then.
  StopWhen stopper("Etapa 1: Concluída");
  // stage is set before make, because services() reads the pointer when the job is built.
  stage = &stopper;
  auto job = make(GetParam(), engine, {src("s1.csv"), src("s2.csv"), src("s3.csv")});
  stopper.job = job.get();
  const qm::TJobResult r = job->run();
  EXPECT_TRUE(r.stopped);
  EXPECT_TRUE(r.failure.empty()) << r.failure;
  EXPECT_TRUE(r.written.empty());
  EXPECT_TRUE(filesOut().empty());
  EXPECT_FALSE(engine.gParar) << "the work clears the flag it noticed";
}

INSTANTIATE_TEST_SUITE_P(Kinds, EveryRun, ::testing::Values("each", "merge", "split"));

// A callback already on the engine is still called during the run, so it sees the same files as
// the result. It is still in place after the job is destroyed.
TEST_F(JobTest, TheEngineKeepsWhomItToldBeforeAndAfterARun) {
  qm::TConvert engine;
  std::vector<fs::path> before;
  engine.gOnFileWritten = [&](const fs::path& p) { before.push_back(p); };
  {
    auto job = make("each", engine, {src("s1.csv")});
    const qm::TJobResult r = job->run();
    EXPECT_EQ(before, r.written);
  }
  ASSERT_TRUE(engine.gOnFileWritten);
  engine.gOnFileWritten(out / "x");
  EXPECT_EQ(before.back(), out / "x") << "the run gone, the engine tells whom it told before";
}

// a.txt yields two addresses, b.xlsx cannot be read as a workbook, and c.txt is never loaded. The
// failure text stays empty because the error is only logged, yet failed() is true because the
// logged error is counted. The row before the last marks b.xlsx with [FALHA].
TEST_F(JobTest, EmailsOfWhatLoadedBeforeAFileThatFailsAreKept) {
  qmtest::writeFile(home.home() / "a.txt", "Ana <ana@example.com>; bob@example.org\n");
  qmtest::writeFile(home.home() / "b.xlsx", "PK\x03\x04 not a workbook");
  qmtest::writeFile(home.home() / "c.txt", "carla@example.net\n");
  qm::TEmailJob job(services(), {{src("a.txt"), src("b.xlsx"), src("c.txt")}, false, false});
  const qm::TJobResult r = job.run();
  EXPECT_EQ(job.emails(), "ana@example.com\r\nbob@example.org\r\n");
  EXPECT_GE(r.errors, 1);
  EXPECT_TRUE(r.failure.empty()) << "the error is logged, not thrown: " << r.failure;
  EXPECT_TRUE(r.failed());
  auto lines = view.texts();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NE(lines[lines.size() - 2].find("b.xlsx"), std::string::npos) << lines[lines.size() - 2];
  EXPECT_NE(lines[lines.size() - 2].find("[FALHA]"), std::string::npos) << lines[lines.size() - 2];
}

TEST_F(JobTest, EmailsTellAMissingFileOnlyWhenAskedTo) {
  qmtest::writeFile(home.home() / "a.txt", "ana@example.com ANA@example.com\n");
  // The missing file is logged as an error only when the second option asks for it. In both cases
  // the two spellings of the same address are kept once, with the first spelling.
  for (bool missingIsError : {false, true}) {
    qm::TEmailJob job(services(), {{src("sumiu.txt"), src("a.txt")}, true, missingIsError});
    const qm::TJobResult r = job.run();
    EXPECT_EQ(job.emails(), "ana@example.com\r\n") << "repeats left out, letter case ignored";
    EXPECT_EQ(r.errors, missingIsError ? 1 : 0);
  }
}

TEST_F(JobTest, AStoppedEmailJobKeepsWhatItFound) {
  qmtest::writeFile(home.home() / "a.txt", "ana@example.com\n");
  qmtest::writeFile(home.home() / "b.txt", "bob@example.org\n");
  // The stop comes when the stage row starts on b.txt, so the addresses from a.txt are kept and
  // b.txt adds none.
  StopWhen stopper("Processando arquivo b.txt");
  stage = &stopper;
  qm::TEmailJob job(services(), {{src("a.txt"), src("b.txt")}, false, false});
  stopper.job = &job;
  const qm::TJobResult r = job.run();
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(job.emails(), "ana@example.com\r\n");
}

}  // namespace
