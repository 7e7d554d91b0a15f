// A run killed while LibreOffice converts a .doc leaves nothing running and
// nothing the next run does not sweep; a stopped run leaves nothing at all
// in the temporary folder, LibreOffice's own files included.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/TestSupport.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Whether some process runs with `text` (and `also`) on its command line.
bool processMentions(const std::string& text, const std::string& also = {}) {
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    // Read by hand: a process may end while its command line is read.
    const int fd = ::open((it->path() / "cmdline").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    std::string cmd;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) cmd.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    if (cmd.find(text) != std::string::npos && cmd.find(also) != std::string::npos) return true;
  }
  return false;
}

// Whether a file whose name begins with `start` lies anywhere under `dir`.
bool holds(const fs::path& dir, const std::string& start) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().rfind(start, 0) == 0) return true;
  return false;
}

// Waits for `what` to hold, giving up after `seconds`.
template <class F>
bool waitFor(F what, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!what()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

class KilledRun : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp);
    // LibreOffice reads this as a document whatever its extension says.
    qmtest::writeFile(doc, "{\\rtf1 texto do documento}");
  }
  // quillmar-cli with its own data folder and temporary folder.
  pid_t start(const std::vector<std::string>& args) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string v(*e);
      if (v.rfind("XDG_DATA_HOME=", 0) == 0 || v.rfind("TMPDIR=", 0) == 0) continue;
      env.push_back(v);
    }
    env.push_back("XDG_DATA_HOME=" + (work / "home").string());
    env.push_back("TMPDIR=" + tmp.string());
    std::vector<char*> cenv;
    for (auto& v : env) cenv.push_back(v.data());
    cenv.push_back(nullptr);
    std::vector<std::string> all{QM_CLI_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> cargs;
    for (auto& a : all) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, cargs[0], &fa, nullptr, cargs.data(), cenv.data()), 0);
    posix_spawn_file_actions_destroy(&fa);
    return pid;
  }
  int wait(pid_t pid) {
    int raw = 0;
    EXPECT_EQ(::waitpid(pid, &raw, 0), pid);
    return raw;
  }
  // Once LibreOffice's office process runs for the run.
  bool officeRuns() {
    return waitFor([&] { return processMentions("soffice.bin", tmp.string()); }, 120);
  }

  qmtest::TempDir work;
  fs::path tmp = work / "tmp";
  fs::path doc = work / "fonte.doc";
};

TEST_F(KilledRun, LibreOfficeEndsWithTheRunAndTheNextRunSweepsItsFolder) {
  const pid_t cli = start({"read", doc.string()});
  ASSERT_TRUE(officeRuns());
  ::kill(cli, SIGKILL);
  wait(cli);
  // Nothing of the run is left running: not the launcher, not the office process.
  EXPECT_TRUE(waitFor([&] { return !processMentions(tmp.string()); }, 60));
  ASSERT_FALSE(fs::is_empty(tmp));  // the killed run could not remove its folder
  for (const auto& e : fs::directory_iterator(tmp))
    EXPECT_EQ(e.path().filename().string().rfind("quillmar-doc-" + std::to_string(cli) + "-", 0), 0u) << e.path();

  // Any next start sweeps it.
  EXPECT_EQ(WEXITSTATUS(wait(start({"show", (work / "nao-existe.csv").string()}))), 1);
  EXPECT_TRUE(fs::is_empty(tmp));
}

TEST_F(KilledRun, AStoppedRunLeavesNothingInTheTemporaryFolder) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    const pid_t cli = start({"read", doc.string()});
    ASSERT_TRUE(officeRuns());
    // Once LibreOffice has made its own temporary files.
    waitFor([&] { return holds(tmp, "lu"); }, 30);
    ::kill(cli, sig);
    const int raw = wait(cli);
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 128 + sig);
    EXPECT_FALSE(processMentions(tmp.string()));
    for (const auto& e : fs::directory_iterator(tmp)) ADD_FAILURE() << e.path();
  }
}

}  // namespace
