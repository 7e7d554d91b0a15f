#include "outside/TChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

extern char** environ;

namespace qm {

namespace {

// Closes what it holds however the run ends.
struct TFd {
  int fd = -1;
  ~TFd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// Ends and reaps the group when run() leaves before the program has been
// awaited, so that no program outlives the call that started it.
struct TGroupGuard {
  pid_t pid;
  bool armed = true;
  ~TGroupGuard() {
    if (!armed) return;
    ::kill(-pid, SIGKILL);
    int raw = 0;
    while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
  }
};

}  // namespace

TChildProcess::TChildProcess(std::vector<std::string> argv) : FArgv(std::move(argv)) {}

int TChildProcess::run(const std::atomic<bool>* stop) {
  if (FArgv.empty()) throw std::runtime_error("no program to run");
  FOutput.clear();
  FStopped = false;
  FSignal = 0;
  FStarted = false;
  const std::string& program = FArgv.front();

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    throw std::runtime_error(program + ": " + std::strerror(errno));
  TFd readEnd{fds[0]}, writeEnd{fds[1]};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.fd, 1);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.fd, 2);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // A descriptor some library opened without close-on-exec must not reach
  // the program, nor keep a file or a pipe of this process open in it.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own group, so that killing the group reaches its children too; the
  // signals this program catches or ignores are back to their defaults there.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT}) sigaddset(&defaults, s);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> args;
  args.reserve(FArgv.size() + 1);
  for (std::string& a : FArgv) args.push_back(a.data());
  args.push_back(nullptr);

  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, program.c_str(), &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) throw std::runtime_error(program + ": " + std::strerror(rc));
  writeEnd.reset();
  FStarted = true;
  TGroupGuard group{pid};

  auto keep = [&](const char* p, std::size_t n) {
    FOutput.append(p, n);
    if (FOutput.size() > 2 * kOutputKept) FOutput.erase(0, FOutput.size() - kOutputKept);
  };
  auto drain = [&] {
    char buf[4096];
    for (;;) {
      const ssize_t got = ::read(readEnd.fd, buf, sizeof buf);
      if (got > 0) keep(buf, static_cast<std::size_t>(got));
      else if (got < 0 && errno == EINTR) continue;
      else return got == 0;  // end of output, or nothing more for now
    }
  };

  int raw = 0;
  bool exited = false;
  bool outputOpen = true;
  while (!exited) {
    if (stop && stop->load()) {
      FStopped = true;
      ::kill(-pid, SIGKILL);
      while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
      }
      exited = true;
      break;
    }
    if (outputOpen) {
      pollfd p{readEnd.fd, POLLIN, 0};
      const int ready = ::poll(&p, 1, 100);
      if (ready > 0) {
        char buf[4096];
        const ssize_t got = ::read(readEnd.fd, buf, sizeof buf);
        if (got > 0) keep(buf, static_cast<std::size_t>(got));
        else if (got == 0) outputOpen = false;
      }
    } else {
      ::usleep(50 * 1000);
    }
    const pid_t w = ::waitpid(pid, &raw, WNOHANG);
    if (w == pid) exited = true;
    else if (w < 0 && errno != EINTR) throw std::system_error(errno, std::generic_category(), program);
  }
  if (!FStopped && outputOpen) {
    // What the program wrote just before it ended; a process it left behind
    // may keep the pipe open, so nothing here waits for the end of the output.
    ::fcntl(readEnd.fd, F_SETFL, O_NONBLOCK);
    drain();
  }
  group.armed = false;
  if (FOutput.size() > kOutputKept) FOutput.erase(0, FOutput.size() - kOutputKept);
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) {
    FSignal = WTERMSIG(raw);
    return 128 + FSignal;
  }
  return -1;
}

std::string TChildProcess::lastOutputLine() const {
  std::size_t end = FOutput.size();
  while (end > 0) {
    const std::size_t lf = FOutput.rfind('\n', end - 1);
    const std::size_t begin = lf == std::string::npos ? 0 : lf + 1;
    std::string line = FOutput.substr(begin, end - begin);
    for (char& c : line)
      if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
    const std::size_t first = line.find_first_not_of(' ');
    if (first != std::string::npos) return line.substr(first, line.find_last_not_of(' ') - first + 1);
    end = lf == std::string::npos ? 0 : lf;
  }
  return {};
}

}  // namespace qm
