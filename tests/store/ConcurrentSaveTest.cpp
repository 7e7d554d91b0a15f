// Several programs (or threads of one) opening the database and recording a
// project at the same moment: every one must succeed and get the id of its
// own row, since the id names the folder the run writes into.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <latch>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "store/StoreTestUtil.h"
#include "store/TDatabase.h"
#include "store/TProjectStore.h"
#include "support/TestSupport.h"

namespace {

using qmtest::execRaw;
using qmtest::valueRaw;

constexpr int kWorkers = 16;
constexpr int kSeededProjects = 100000;

// What one worker got: the id, or the error that stopped it.
struct Outcome {
  long long id = 0;
  std::string error;
};

std::string workerName(int i) { return "worker " + std::to_string(i); }

Outcome openAndSave(int i) {
  Outcome o;
  try {
    qm::TDatabase db;
    db.abrirBD();
    o.id = qm::TProjectStore(db).salvarProjeto(workerName(i), "");
  } catch (const std::exception& e) {
    o.error = e.what();
    if (o.error.empty()) o.error = "failed";
  }
  return o;
}

std::vector<Outcome> inThreads() {
  std::vector<Outcome> out(kWorkers);
  std::latch start(kWorkers);
  std::vector<std::thread> threads;
  for (int i = 0; i < kWorkers; ++i)
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      out[i] = openAndSave(i);
    });
  for (auto& t : threads) t.join();
  return out;
}

// Threads of one program sharing one connection: each insert must still give
// the id of its own row, not the last one the connection made.
std::vector<Outcome> inThreadsOnOneConnection() {
  std::vector<Outcome> out(kWorkers);
  qm::TDatabase db;
  db.abrirBD();
  qm::TProjectStore store(db);
  std::latch start(kWorkers);
  std::vector<std::thread> threads;
  for (int i = 0; i < kWorkers; ++i)
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      try {
        out[i].id = store.salvarProjeto(workerName(i), "");
      } catch (const std::exception& e) {
        out[i].error = e.what();
        if (out[i].error.empty()) out[i].error = "failed";
      }
    });
  for (auto& t : threads) t.join();
  return out;
}

// Children wait until the parent closes the "go" pipe, so they all start
// together; each reports "index id" or "index !error" as one short line on a
// shared pipe (writes this small are never interleaved).
std::vector<Outcome> inProcesses() {
  std::vector<Outcome> out(kWorkers);
  int go[2], report[2];
  if (::pipe(go) != 0 || ::pipe(report) != 0) throw std::runtime_error("pipe failed");
  std::vector<pid_t> children;
  for (int i = 0; i < kWorkers; ++i) {
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
      ::close(go[1]);
      ::close(report[0]);
      char c;
      (void)::read(go[0], &c, 1);
      const Outcome o = openAndSave(i);
      std::string line = std::to_string(i) + " " + (o.error.empty() ? std::to_string(o.id) : "!" + o.error);
      line = line.substr(0, 400) + "\n";
      (void)::write(report[1], line.data(), line.size());
      ::_exit(0);
    }
    children.push_back(pid);
  }
  ::close(go[0]);
  ::close(report[1]);
  ::close(go[1]);
  std::string all;
  char buf[4096];
  for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;) all.append(buf, static_cast<std::size_t>(n));
  ::close(report[0]);
  for (pid_t pid : children) ::waitpid(pid, nullptr, 0);

  for (auto& o : out) o.error = "no report";
  std::size_t pos = 0;
  while (pos < all.size()) {
    const std::size_t nl = all.find('\n', pos);
    const std::string line = all.substr(pos, nl - pos);
    pos = nl == std::string::npos ? all.size() : nl + 1;
    const std::size_t sp = line.find(' ');
    Outcome& o = out.at(static_cast<std::size_t>(std::stoi(line.substr(0, sp))));
    const std::string rest = line.substr(sp + 1);
    o.error = rest[0] == '!' ? rest.substr(1) : "";
    if (o.error.empty()) o.id = std::stoll(rest);
  }
  return out;
}

struct ConcurrencyCase {
  const char* name;
  std::vector<Outcome> (*run)();
};

void PrintTo(const ConcurrencyCase& c, std::ostream* os) { *os << c.name; }

class ConcurrentSave : public ::testing::TestWithParam<ConcurrencyCase> {
 protected:
  // Descriptions of a few hundred characters, as long runs leave them, so the
  // file has the size of one in long use.
  void SetUp() override {
    qm::TDatabase db;
    db.abrirBD();
    execRaw(db.fdConnection(),
            "INSERT INTO tbprojetos (data_cadastro, nome, descricao) "
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                std::to_string(kSeededProjects) +
                ") SELECT '2020-01-01 00:00:00.000', 'seed ' || i, 'old project ' || hex(randomblob(100)) FROM n");
  }
  qmtest::ScopedDataHome home;
};

TEST_P(ConcurrentSave, EveryWorkerGetsTheIdOfItsOwnRow) {
  const std::vector<Outcome> got = GetParam().run();

  qm::TDatabase db;
  db.abrirBD();
  std::set<long long> ids;
  for (int i = 0; i < kWorkers; ++i) {
    const Outcome& o = got[static_cast<std::size_t>(i)];
    EXPECT_EQ(o.error, "") << workerName(i);
    if (!o.error.empty()) continue;
    EXPECT_GT(o.id, kSeededProjects) << workerName(i);
    ids.insert(o.id);
    EXPECT_EQ(valueRaw(db.fdConnection(), "SELECT nome FROM tbprojetos WHERE id_projeto = " + std::to_string(o.id)),
              workerName(i));
  }
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kWorkers)) << "ids are shared";
  EXPECT_EQ(valueRaw(db.fdConnection(), "SELECT count(*) FROM tbprojetos"),
            std::to_string(kSeededProjects + kWorkers));
}

INSTANTIATE_TEST_SUITE_P(Workers, ConcurrentSave,
                         ::testing::Values(ConcurrencyCase{"Threads", inThreads},
                                           ConcurrencyCase{"ThreadsOnOneConnection", inThreadsOnOneConnection},
                                           ConcurrencyCase{"Processes", inProcesses}),
                         [](const ::testing::TestParamInfo<ConcurrencyCase>& i) { return std::string(i.param.name); });

}  // namespace
