/*
 * Checks TChildProcess through start followed by wait, whose optional stop flag can end the child
 * early. TChildResult reports an exit code or the ending signal and whether a stop was asked. A
 * program missing from the path is thrown as a system_error carrying ENOENT; arguments reach the
 * child with no shell between, and only the standard streams are inherited. The last non-blank
 * error line is kept from a bounded tail. A stop request, a child that ignores TERM, and the
 * owner's destruction each end the child and reap it.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

#include "outside/TChildProcess.h"

namespace {

using qm::TChildProcess;
using qm::TChildResult;

// A null stop flag lets wait run until the child ends.
TChildResult runToEnd(TChildProcess& p) {
  p.start();
  return p.wait(nullptr);
}

struct ExitCase {
  const char* script;
  int code;
};

class ExitStatus : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitStatus, IsTheChildsOwn) {
  TChildProcess p({"sh", "-c", GetParam().script});
  TChildResult r = runToEnd(p);
  EXPECT_TRUE(r.exited);
  EXPECT_FALSE(r.stopped);
  EXPECT_EQ(r.exitCode, GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Codes, ExitStatus,
                         ::testing::Values(ExitCase{"exit 0", 0}, ExitCase{"exit 1", 1}, ExitCase{"exit 3", 3},
                                           ExitCase{"echo out; echo err >&2; exit 99", 99}),
                         [](const auto& info) { return "code" + std::to_string(info.param.code); });

TEST(TChildProcess, ASignalThatEndsTheChildIsTold) {
  TChildProcess p({"sh", "-c", "kill -KILL $$"});
  TChildResult r = runToEnd(p);
  EXPECT_FALSE(r.exited);
  EXPECT_EQ(r.signal, SIGKILL);
}

TEST(TChildProcess, AProgramNotOnThePathCannotStart) {
  TChildProcess p({"quillmar-no-such-program-here"});
  try {
    p.start();
    FAIL() << "started";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), ENOENT);
  }
}

TEST(TChildProcess, ArgumentsReachTheProgramAsTheyAre) {
  // No shell of ours sees them: the child's own shell prints its first
  // argument back untouched.
  const std::string tricky = "$(touch /tmp/quillmar-never) *; \"quoted\" 'single'";
  // The "sh" after the script is the child shell's $0, so tricky becomes $1.
  TChildProcess p({"sh", "-c", "printf '%s\\n' \"$1\" >&2", "sh", tricky});
  TChildResult r = runToEnd(p);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(p.lastErrorLine(), tricky);
}

struct ErrorLineCase {
  const char* script;
  const char* last;
};

class LastErrorLine : public ::testing::TestWithParam<ErrorLineCase> {};

TEST_P(LastErrorLine, IsTheLastThatSaysSomething) {
  TChildProcess p({"sh", "-c", GetParam().script});
  runToEnd(p);
  EXPECT_EQ(p.lastErrorLine(), GetParam().last);
}

// Rows are named by index, since the scripts cannot serve as test names.
INSTANTIATE_TEST_SUITE_P(
    Lines, LastErrorLine,
    ::testing::Values(ErrorLineCase{"true", ""}, ErrorLineCase{"echo one >&2; echo '  two  words ' >&2", "two  words"},
                      ErrorLineCase{"echo one >&2; echo >&2; printf '   \\n\\n' >&2", "one"},
                      ErrorLineCase{"printf 'no break at the end' >&2", "no break at the end"},
                      ErrorLineCase{"printf 'tab\\there\\r\\n' >&2", "tab here"},
                      // More than the kept tail: the end survives.
                      ErrorLineCase{"i=0; while [ $i -lt 2000 ]; do echo line $i >&2; i=$((i+1)); done", "line 1999"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(TChildProcess, OnlyTheStandardStreamsAreInherited) {
  const int fd = ::open("/dev/null", O_RDONLY);  // no close-on-exec on purpose
  // A descriptor of 3 or more is none of the standard streams, so its presence in the child would
  // show it was inherited.
  ASSERT_GE(fd, 3);
  const std::string probe = "/proc/self/fd/" + std::to_string(fd);
  TChildProcess p({"sh", "-c", "if [ -e " + probe + " ]; then echo open >&2; else echo closed >&2; fi"});
  runToEnd(p);
  ::close(fd);
  EXPECT_EQ(p.lastErrorLine(), "closed");
}

TEST(TChildProcess, AStopRequestEndsASlowChild) {
  std::atomic<bool> stop{false};
  TChildProcess p({"sleep", "600"});
  p.start();
  // The id is read before wait, so it can be probed once the child is reaped.
  const pid_t pid = p.pid();
  std::thread asker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop = true;
  });
  TChildResult r = p.wait(&stop);
  asker.join();
  EXPECT_TRUE(r.stopped);
  EXPECT_FALSE(r.exited);
  // Reaped: the process is gone, not left as a zombie.
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

TEST(TChildProcess, AChildThatIgnoresTheRequestIsKilled) {
  // mkstemp only yields a unique name; the file is removed at once so that its return shows the
  // trap is in place.
  char mark[] = "/tmp/quillmar-trap-XXXXXX";
  const int fd = ::mkstemp(mark);
  ASSERT_GE(fd, 0);
  ::close(fd);
  ::unlink(mark);
  // The stop is already asked before wait begins, so wait must end the child straight away.
  std::atomic<bool> stop{true};
  TChildProcess p({"sh", "-c", std::string("trap '' TERM; : > ") + mark + "; while :; do sleep 0.05; done"});
  p.start();
  const pid_t pid = p.pid();
  // Asked only once it is deaf to the polite request.
  while (::access(mark, F_OK) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ::unlink(mark);
  TChildResult r = p.wait(&stop);
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(::kill(pid, 0), -1);
}

TEST(TChildProcess, AChildStillRunningIsKilledWithItsOwner) {
  pid_t pid = -1;
  {
    // p goes out of scope with the child still running; its destructor must end and reap it.
    TChildProcess p({"sleep", "600"});
    p.start();
    pid = p.pid();
  }
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

}  // namespace
