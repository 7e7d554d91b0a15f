// Programs started with an argument vector and awaited; a stop ends them and
// what they started; private temporary folders; LibreOffice's command line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/TTestSeam.h"
#include "outside/TChildProcess.h"
#include "outside/TLibreOffice.h"
#include "outside/TTempFolder.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

TEST(ChildProcess, ExitStatusAndOutputOfTheProgram) {
  struct Case {
    std::vector<std::string> argv;
    int status;
    int signal;
    std::string output;
  };
  const std::vector<Case> cases = {
      {{"sh", "-c", "exit 3"}, 3, 0, ""},
      {{"sh", "-c", "echo out; echo err >&2"}, 0, 0, "out\nerr\n"},
      {{"sh", "-c", "kill -TERM $$"}, 128 + SIGTERM, SIGTERM, ""},
      {{"sh", "-c", "kill -KILL $$"}, 128 + SIGKILL, SIGKILL, ""},
      // A status above 128 of the program's own is no signal.
      {{"sh", "-c", "exit 137"}, 137, 0, ""},
      // Standard input is empty: a program that reads it does not wait.
      {{"cat"}, 0, 0, ""},
      // Arguments reach the program as they are, no shell in between.
      {{"printf", "%s|", "a b", "$HOME", ";echo x"}, 0, 0, "a b|$HOME|;echo x|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv.back());
    qm::TChildProcess p(c.argv);
    EXPECT_EQ(p.run(), c.status);
    EXPECT_EQ(p.signal(), c.signal);
    EXPECT_EQ(p.output(), c.output);
    EXPECT_TRUE(p.started());
    EXPECT_FALSE(p.stopped());
  }
}

TEST(ChildProcess, TheLastLineThatSaysSomething) {
  struct Case {
    const char* script;
    const char* last;
  };
  const std::vector<Case> cases = {
      {"true", ""},
      {"echo one >&2; echo '  two  words ' >&2", "two  words"},
      {"echo one >&2; echo >&2; printf '   \\n\\n' >&2", "one"},
      {"printf 'no break at the end' >&2", "no break at the end"},
      {"printf 'tab\\there\\r\\n' >&2", "tab here"},
      // More than the kept output: the end survives.
      {"i=0; while [ $i -lt 4000 ]; do echo line $i >&2; i=$((i+1)); done", "line 3999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    qm::TChildProcess p({"sh", "-c", c.script});
    p.run();
    EXPECT_EQ(p.lastOutputLine(), c.last);
  }
}

TEST(ChildProcess, OnlyTheStandardStreamsAreInherited) {
  const int fd = ::open("/dev/null", O_RDONLY);  // no close-on-exec on purpose
  ASSERT_GE(fd, 3);
  const std::string probe = "/proc/self/fd/" + std::to_string(fd);
  qm::TChildProcess p({"sh", "-c", "if [ -e " + probe + " ]; then echo open; else echo closed; fi"});
  p.run();
  ::close(fd);
  EXPECT_EQ(p.output(), "closed\n");
}

TEST(ChildProcess, OnlyTheEndOfALongOutputIsKept) {
  qm::TChildProcess p({"sh", "-c", "head -c 100000 /dev/zero | tr '\\0' a; printf fim"});
  EXPECT_EQ(p.run(), 0);
  EXPECT_EQ(p.output().size(), qm::TChildProcess::kOutputKept);
  EXPECT_EQ(p.output().substr(p.output().size() - 4), "afim");
}

TEST(ChildProcess, AProgramThatCannotStartIsAnErrorNamingIt) {
  qm::TChildProcess p({"quillmar-programa-que-nao-existe", "x"});
  try {
    p.run();
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("quillmar-programa-que-nao-existe"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(p.started());
}

// Whether a process is gone: no longer there, or ended and waiting to be reaped.
bool gone(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  if (!stat) return true;
  std::string line;
  std::getline(stat, line);
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

TEST(ChildProcess, AStopEndsTheProgramAndWhatItStarted) {
  qmtest::TempDir dir;
  const fs::path pidFile = dir / "neto.pid";
  std::atomic<bool> stop{false};
  // The stop comes once the program has started a process of its own.
  std::thread watcher([&] {
    while (!fs::exists(pidFile) || fs::file_size(pidFile) == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stop = true;
  });
  qm::TChildProcess p({"sh", "-c", "sleep 300 & echo $! > \"$0\"; wait", pidFile.string()});
  const int status = p.run(&stop);
  watcher.join();
  EXPECT_TRUE(p.stopped());
  EXPECT_EQ(status, 128 + SIGKILL);
  std::string neto;
  std::ifstream(pidFile) >> neto;
  ASSERT_FALSE(neto.empty());
  // The orphan is reaped by whoever adopts it; it must not live on.
  for (int i = 0; i < 500 && !gone(neto); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(gone(neto)) << neto;

  // A stop already asked: the program does not run on.
  qm::TChildProcess q({"sleep", "300"});
  q.run(&stop);
  EXPECT_TRUE(q.stopped());
}

TEST(ChildProcess, TheProgramAndWhatItStartedEndWhenThisProcessIsKilled) {
  qmtest::TempDir dir;
  const fs::path pids = dir / "pids";
  // A process of its own runs the program, which starts a process in the
  // background and tells both ids; then it is killed, with no chance to
  // end them itself.
  const pid_t runner = ::fork();
  ASSERT_GE(runner, 0);
  if (runner == 0) {
    qm::TChildProcess p({"sh", "-c", "sleep 300 & echo $$ $! > \"$0.part\"; mv \"$0.part\" \"$0\"; wait",
                         pids.string()});
    p.run();
    ::_exit(0);
  }
  for (int i = 0; i < 3000 && !fs::exists(pids); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::string program, background;
  std::ifstream(pids) >> program >> background;
  ::kill(runner, SIGKILL);
  int raw = 0;
  ASSERT_EQ(::waitpid(runner, &raw, 0), runner);
  ASSERT_FALSE(program.empty());
  ASSERT_FALSE(background.empty());
  for (int i = 0; i < 500 && !(gone(program) && gone(background)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(gone(program)) << program;
  EXPECT_TRUE(gone(background)) << background;
}

TEST(ChildProcess, TheEnvironmentGivenReplacesThisProcesssOwn) {
  ::setenv("QUILLMAR_TESTE_A", "deste processo", 1);
  ::setenv("QUILLMAR_TESTE_B", "fica", 1);
  qm::TChildProcess p({"sh", "-c", "printf '%s|%s|%s' \"$QUILLMAR_TESTE_A\" \"$QUILLMAR_TESTE_B\" \"$QUILLMAR_TESTE_C\""});
  p.setEnv("QUILLMAR_TESTE_A", "dado");
  p.setEnv("QUILLMAR_TESTE_C", "novo");
  EXPECT_EQ(p.run(), 0);
  EXPECT_EQ(p.output(), "dado|fica|novo");
  ::unsetenv("QUILLMAR_TESTE_A");
  ::unsetenv("QUILLMAR_TESTE_B");
}

// Points the temporary folder of this process at another for the object's lifetime.
class ScopedTmpDir {
 public:
  explicit ScopedTmpDir(const fs::path& p) {
    if (const char* old = std::getenv("TMPDIR")) FOld = old, FHad = true;
    ::setenv("TMPDIR", p.c_str(), 1);
  }
  ~ScopedTmpDir() {
    if (FHad) ::setenv("TMPDIR", FOld.c_str(), 1);
    else ::unsetenv("TMPDIR");
  }

 private:
  std::string FOld;
  bool FHad = false;
};

// The id of a process that has ended.
pid_t deadPid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  return pid;
}

TEST(TempFolder, NamedByTheProcessAndLocked) {
  qmtest::TempDir base;
  ScopedTmpDir scoped(base.path());
  qm::TTempFolder t("quillmar-doc");
  const std::string name = t.path().filename().string();
  const std::string start = "quillmar-doc-" + std::to_string(::getpid()) + "-";
  EXPECT_EQ(name.rfind(start, 0), 0u) << name;
  EXPECT_EQ(name.size(), start.size() + 6) << name;
  EXPECT_EQ(t.path().parent_path(), base.path());
  const int fd = ::open(t.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);  // held by its owner
  ::close(fd);
}

TEST(TempFolder, LeftoversOfEndedProcessesAreSweptAndNothingElse) {
  qmtest::TempDir base, outside;
  ScopedTmpDir scoped(base.path());
  const std::string dead = std::to_string(deadPid());
  qmtest::writeFile(outside / "alvo" / "manter.txt", "x");
  struct Case {
    std::string name;
    bool swept;
  };
  const std::vector<Case> folders = {
      {"quillmar-doc-" + dead + "-Ab3dEf", true},
      {"quillmar-" + dead + "-zzzzzz", true},
      {"quillmar-doc-" + std::to_string(::getpid()) + "-Ab3dEf", false},  // a live process
      {"quillmar-doc-1-Ab3dEf", false},                                     // init, alive
      {"outro-doc-" + dead + "-Ab3dEf", false},                             // not ours
      {"quillmar-doc-" + dead + "-curto", false},                           // not of the form
      {"quillmar-doc-x" + dead + "-Ab3dEf", false},
      {"quillmar-doc-Ab3dEf", false},                                       // no process id
  };
  for (const Case& c : folders) qmtest::writeFile(base / c.name / "profile" / "registrymodifications.xcu", "x");
  // A leftover holding a link to a folder elsewhere: the link goes, never what it leads to.
  fs::create_directory_symlink(outside / "alvo", base / folders[0].name / "link");
  // A link that has the form of a leftover is no folder of ours.
  fs::create_directory_symlink(outside / "alvo", base / ("quillmar-doc-" + dead + "-linkkk"));
  // A leftover whose lock is held: some process still works in it.
  const fs::path held = base / ("quillmar-doc-" + dead + "-Held00");
  fs::create_directories(held);
  const int fd = ::open(held.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);

  EXPECT_EQ(qm::TTempFolder::sweepLeftovers(), 2);
  ::close(fd);
  for (const Case& c : folders) EXPECT_EQ(fs::exists(base / c.name), !c.swept) << c.name;
  EXPECT_TRUE(fs::is_symlink(base / ("quillmar-doc-" + dead + "-linkkk")));
  EXPECT_TRUE(fs::exists(outside / "alvo" / "manter.txt"));
  EXPECT_TRUE(fs::exists(held));
}

TEST(TempFolder, PrivateAndRemovedWithEverythingInIt) {
  fs::path kept;
  {
    qm::TTempFolder t("quillmar-teste");
    kept = t.path();
    struct stat st {};
    ASSERT_EQ(::stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(kept.filename().string().rfind("quillmar-teste-", 0), 0u);
    fs::create_directories(kept / "a" / "b");
    qmtest::writeFile(kept / "a" / "b" / "c.txt", "x");
  }
  EXPECT_FALSE(fs::exists(kept));
}

TEST(LibreOffice, ProfileFolderAsAFileUrl) {
  EXPECT_EQ(qm::TLibreOffice::fileUrl("/tmp/a b/\xC3\xA7%#?x"), "file:///tmp/a%20b/%C3%A7%25%23%3Fx");
}

TEST(LibreOffice, AConversionThatWritesNothingIsAnErrorNamingTheSource) {
  qmtest::TempDir dir;
  const fs::path source = dir / "-origem.doc";
  qmtest::writeFile(source, "x");
  const qm::TSeamSwitch<const char*> restore(qm::gTestSeam.libreOfficeProgram, "soffice");
  // Programs that end well or badly without writing anything, and none at all.
  for (const char* program : {"true", "false", "quillmar-sem-libreoffice"}) {
    SCOPED_TRACE(program);
    qm::gTestSeam.libreOfficeProgram = program;
    try {
      qm::TLibreOffice::convert(source, "docx", dir / "trabalho");
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).rfind("\"" + source.string() + "\": ", 0), 0u) << e.what();
    }
  }
}

}  // namespace
