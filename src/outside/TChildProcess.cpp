#include "outside/TChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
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

// The signal that asks the watcher to end the program's group: sent by
// run() on a stop, and by the kernel when the process that started the
// watcher dies.
constexpr int kEndTheGroup = SIGTERM;

// Ends the program's group and awaits the watcher when run() leaves before
// the program has been awaited, so that no program outlives the call that
// started it.
struct TGroupGuard {
  pid_t watcher;
  bool armed = true;
  ~TGroupGuard() {
    if (!armed) return;
    ::kill(watcher, kEndTheGroup);
    int raw = 0;
    while (::waitpid(watcher, &raw, 0) < 0 && errno == EINTR) {
    }
  }
};

// The program as execve wants it: a name without a slash is looked up on
// PATH, as the shell would. Empty when there is no such program.
std::string programPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  const std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t from = 0;
  for (;;) {
    const std::size_t colon = dirs.find(':', from);
    const std::string dir = dirs.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (colon == std::string::npos) return {};
    from = colon + 1;
  }
}

// Writes all of n bytes, or as many as the pipe takes; only calls that are
// safe between fork and exec.
void writeAll(int fd, const void* p, std::size_t n) {
  const char* c = static_cast<const char*>(p);
  while (n > 0) {
    const ssize_t w = ::write(fd, c, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    c += w;
    n -= static_cast<std::size_t>(w);
  }
}

// The program's process, which leads the group of everything it starts; set
// in the watcher before the signal that ends the group can come.
volatile pid_t gProgram = 0;

void endTheGroup(int) {
  if (gProgram > 0) ::kill(-gProgram, SIGKILL);
}

// Everything a child is about to exec with, made before the fork: nothing
// between fork and exec may allocate.
struct TExec {
  const char* path;
  char* const* argv;
  char* const* envp;
  int output;  // write end of the output pipe
  int failure;  // write end of the pipe that carries errno when exec fails
};

// The program's process, leader of a group of its own: default signal
// handling, nothing blocked, and killed should the watcher end first.
[[noreturn]] void execProgram(const TExec& e, pid_t watcher) {
  ::setpgid(0, 0);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != watcher) ::_exit(127);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int s = 1; s < NSIG; ++s)
    if (s != SIGKILL && s != SIGSTOP) ::sigaction(s, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  const int in = ::open("/dev/null", O_RDONLY);
  if (in < 0 || ::dup2(in, 0) < 0 || ::dup2(e.output, 1) < 0 || ::dup2(e.output, 2) < 0) {
    const int err = errno;
    writeAll(e.failure, &err, sizeof err);
    ::_exit(127);
  }
  // A descriptor some library opened without close-on-exec must not reach
  // the program, nor keep a file or a pipe of this process open in it; the
  // failure pipe closes itself on exec.
  if (e.failure > 3) ::close_range(3, static_cast<unsigned>(e.failure) - 1, 0);
  ::close_range(static_cast<unsigned>(e.failure) + 1, ~0u, 0);
  ::execve(e.path, e.argv, e.envp);
  const int err = errno;
  writeAll(e.failure, &err, sizeof err);
  ::_exit(127);
}

// The watcher: the process this one starts, which starts the program in a
// group of its own, awaits it and ends as the program ended. It ends the
// program's group when run() asks (a stop) and when the kernel tells it
// that the process that started it died, however that died (a SIGKILL
// included), so that neither the program nor anything it started
// (LibreOffice starts its office process from a launcher) runs on without
// anyone to wait for it. It reaps the program before it ends itself.
[[noreturn]] void watch(const TExec& e, pid_t parent) {
  sigset_t all;
  sigfillset(&all);
  ::sigprocmask(SIG_SETMASK, &all, nullptr);
  struct sigaction end {};
  end.sa_handler = endTheGroup;
  sigfillset(&end.sa_mask);
  ::sigaction(kEndTheGroup, &end, nullptr);
  ::prctl(PR_SET_PDEATHSIG, kEndTheGroup);
  // The parent may have died before the line above: the watcher is then
  // someone else's child already, and nothing is started.
  if (::getppid() != parent) ::_exit(127);

  const pid_t self = ::getpid();
  const pid_t program = ::_Fork();
  if (program == 0) execProgram(e, self);
  if (program < 0) {
    const int err = errno;
    writeAll(e.failure, &err, sizeof err);
    ::_exit(127);
  }
  // Also here, so that the group exists before it can be asked to end.
  ::setpgid(program, program);
  gProgram = program;
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, kEndTheGroup);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  // Nothing of the parent's stays open here: not the pipes, whose ends
  // must close when the program's do, nor a file or a lock of a run.
  ::close_range(3, ~0u, 0);
  int raw = 0;
  while (::waitpid(program, &raw, 0) < 0)
    if (errno != EINTR) ::_exit(127);
  if (WIFEXITED(raw)) ::_exit(WEXITSTATUS(raw));
  if (WIFSIGNALED(raw)) {
    // Ended by the same signal, for the parent to see; without a core of its own.
    const int sig = WTERMSIG(raw);
    const struct rlimit noCore {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::sigprocmask(SIG_BLOCK, &all, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(sig, &dfl, nullptr);
    ::kill(self, sig);
    sigset_t just;
    sigemptyset(&just);
    sigaddset(&just, sig);
    ::sigprocmask(SIG_UNBLOCK, &just, nullptr);
  }
  ::_exit(127);
}

}  // namespace

TChildProcess::TChildProcess(std::vector<std::string> argv) : FArgv(std::move(argv)) {}

void TChildProcess::setEnv(std::string name, std::string value) {
  for (auto& [n, v] : FEnv)
    if (n == name) {
      v = std::move(value);
      return;
    }
  FEnv.emplace_back(std::move(name), std::move(value));
}

int TChildProcess::run(const std::atomic<bool>* stop) {
  if (FArgv.empty()) throw std::runtime_error("no program to run");
  FOutput.clear();
  FStopped = false;
  FSignal = 0;
  FStarted = false;
  const std::string& program = FArgv.front();
  const std::string path = programPath(program);
  if (path.empty()) throw std::runtime_error(program + ": " + std::strerror(ENOENT));

  std::vector<char*> args;
  args.reserve(FArgv.size() + 1);
  for (std::string& a : FArgv) args.push_back(a.data());
  args.push_back(nullptr);
  // This process's environment, less the names given a value of their own.
  std::vector<std::string> given;
  for (const auto& [n, v] : FEnv) given.push_back(n + "=" + v);
  std::vector<char*> env;
  for (char** e = environ; e && *e; ++e) {
    bool replaced = false;
    for (const auto& [n, v] : FEnv)
      if (std::strncmp(*e, n.c_str(), n.size()) == 0 && (*e)[n.size()] == '=') replaced = true;
    if (!replaced) env.push_back(*e);
  }
  for (std::string& g : given) env.push_back(g.data());
  env.push_back(nullptr);

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    throw std::runtime_error(program + ": " + std::strerror(errno));
  TFd readEnd{fds[0]}, writeEnd{fds[1]};
  int failFds[2];
  if (::pipe2(failFds, O_CLOEXEC) != 0)
    throw std::runtime_error(program + ": " + std::strerror(errno));
  TFd failRead{failFds[0]}, failWrite{failFds[1]};

  const TExec e{path.c_str(), args.data(), env.data(), writeEnd.fd, failWrite.fd};
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) watch(e, parent);
  if (pid < 0) throw std::runtime_error(program + ": " + std::strerror(errno));
  writeEnd.reset();
  failWrite.reset();
  TGroupGuard group{pid};

  // Nothing comes through when the program is running; errno when it
  // could not be started.
  int err = 0;
  std::size_t told = 0;
  while (told < sizeof err) {
    const ssize_t n = ::read(failRead.fd, reinterpret_cast<char*>(&err) + told, sizeof err - told);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    told += static_cast<std::size_t>(n);
  }
  if (told == sizeof err) throw std::runtime_error(program + ": " + std::strerror(err));
  FStarted = true;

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
      ::kill(pid, kEndTheGroup);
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
