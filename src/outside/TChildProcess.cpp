#include "outside/TChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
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

int statusOf(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

}  // namespace

TChildProcess::TChildProcess(std::vector<std::string> argv) : FArgv(std::move(argv)) {}

int TChildProcess::run(const std::atomic<bool>* stop) {
  if (FArgv.empty()) throw std::runtime_error("no program to run");
  FOutput.clear();
  FStopped = false;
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
  }
  if (!FStopped && outputOpen) {
    // What the program wrote just before it ended; a process it left behind
    // may keep the pipe open, so nothing here waits for the end of the output.
    ::fcntl(readEnd.fd, F_SETFL, O_NONBLOCK);
    drain();
  }
  if (FOutput.size() > kOutputKept) FOutput.erase(0, FOutput.size() - kOutputKept);
  return statusOf(raw);
}

}  // namespace qm
