#include "outside/TChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <system_error>

extern char** environ;

namespace qm {

namespace {

// Enough of the child's complaints to hold its last message.
constexpr std::size_t kErrTailMax = 4096;

void sleepMs(int ms) {
  timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (::nanosleep(&ts, &ts) == -1 && errno == EINTR) {
  }
}

// Frees the spawn attributes whatever happens on the way to the start.
struct TSpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  TSpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~TSpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
};

}  // namespace

TChildProcess::TChildProcess(std::vector<std::string> argv) : FArgv(std::move(argv)) {}

TChildProcess::~TChildProcess() {
  if (FPid > 0) {
    ::kill(FPid, SIGKILL);
    int status = 0;
    reap(0, status);
  }
  if (FErrFd >= 0) ::close(FErrFd);
}

void TChildProcess::start() {
  if (FArgv.empty()) throw std::system_error(EINVAL, std::generic_category(), "no program to run");
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) == -1) throw std::system_error(errno, std::generic_category(), "pipe");
  TSpawnSetup s;
  posix_spawn_file_actions_addopen(&s.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&s.actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&s.actions, pipeFds[1], 2);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // Nothing this process has open reaches the child but the three above.
  posix_spawn_file_actions_addclosefrom_np(&s.actions, 3);
#endif
  // The signals a front end catches or ignores act on the child as usual,
  // so that it can be stopped.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&s.attr, &none);
  posix_spawnattr_setsigdefault(&s.attr, &defaults);
  posix_spawnattr_setflags(&s.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> args;
  args.reserve(FArgv.size() + 1);
  for (std::string& a : FArgv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, args[0], &s.actions, &s.attr, args.data(), environ);
  ::close(pipeFds[1]);
  if (rc != 0) {
    ::close(pipeFds[0]);
    throw std::system_error(rc, std::generic_category(), FArgv[0]);
  }
  FPid = pid;
  FErrFd = pipeFds[0];
  ::fcntl(FErrFd, F_SETFL, ::fcntl(FErrFd, F_GETFL) | O_NONBLOCK);
}

void TChildProcess::readErrors() {
  if (FErrFd < 0) return;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(FErrFd, buf, sizeof buf);
    if (n > 0) {
      FErrTail.append(buf, static_cast<std::size_t>(n));
      if (FErrTail.size() > kErrTailMax) FErrTail.erase(0, FErrTail.size() - kErrTailMax);
      continue;
    }
    if (n == -1 && errno == EINTR) continue;
    if (n == 0 || errno != EAGAIN) {
      // The child closed its end (or the pipe broke): nothing more to read.
      ::close(FErrFd);
      FErrFd = -1;
    }
    return;
  }
}

bool TChildProcess::reap(int options, int& status) {
  for (;;) {
    const pid_t r = ::waitpid(FPid, &status, options);
    if (r == FPid) {
      FPid = -1;
      return true;
    }
    if (r == 0) return false;
    if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "waitpid");
  }
}

void TChildProcess::terminate() {
  ::kill(FPid, SIGTERM);
  int status = 0;
  for (int waited = 0; waited < kGraceMs; waited += kPollMs) {
    if (reap(WNOHANG, status)) return;
    sleepMs(kPollMs);
  }
  ::kill(FPid, SIGKILL);
  reap(0, status);
}

TChildResult TChildProcess::wait(const std::atomic<bool>* stop) {
  TChildResult result;
  if (FPid <= 0) throw std::system_error(ECHILD, std::generic_category(), "no child to wait for");
  int status = 0;
  for (;;) {
    if (stop && stop->load()) {
      terminate();
      readErrors();
      result.stopped = true;
      return result;
    }
    if (FErrFd >= 0) {
      pollfd p{FErrFd, POLLIN, 0};
      if (::poll(&p, 1, kPollMs) > 0) readErrors();
    } else {
      sleepMs(kPollMs);
    }
    if (reap(WNOHANG, status)) break;
  }
  // What the child wrote just before it ended is still in the pipe.
  readErrors();
  if (WIFEXITED(status)) {
    result.exited = true;
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

std::string TChildProcess::lastErrorLine() const {
  std::size_t end = FErrTail.size();
  while (end > 0) {
    std::size_t begin = FErrTail.rfind('\n', end - 1);
    begin = begin == std::string::npos ? 0 : begin + 1;
    std::string line = FErrTail.substr(begin, end - begin);
    bool blank = true;
    for (char& c : line) {
      if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
      if (c != ' ') blank = false;
    }
    if (!blank) {
      const std::size_t b = line.find_first_not_of(' '), e = line.find_last_not_of(' ');
      return line.substr(b, e - b + 1);
    }
    end = begin == 0 ? 0 : begin - 1;
  }
  return {};
}

}  // namespace qm
