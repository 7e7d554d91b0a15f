#pragma once
#include <sys/types.h>

#include <atomic>
#include <string>
#include <vector>

namespace qm {

// How a child process ended.
struct TChildResult {
  bool stopped = false;  // ended by us because a stop was asked for
  bool exited = false;   // ended by itself with an exit status
  int exitCode = -1;     // when exited
  int signal = 0;        // the signal that ended it, when it did not exit
};

// A program run as a child process from an argument vector, never through a
// shell, so no argument can change what is run. The program is looked for on
// the PATH when its name holds no slash. It gets no standard input, its
// standard output is dropped, and the tail of what it writes on standard
// error is kept for the error message of whoever ran it.
class TChildProcess {
 public:
  explicit TChildProcess(std::vector<std::string> argv);
  ~TChildProcess();  // a child still running is killed and reaped
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  // Throws std::system_error when the program cannot be started (not found,
  // not executable).
  void start();
  // Waits for the end without a time limit. A stop request, polled while
  // waiting, ends the child (SIGTERM, then SIGKILL if it lingers) instead of
  // waiting for it. Throws std::system_error when waiting fails.
  TChildResult wait(const std::atomic<bool>* stop);

  pid_t pid() const { return FPid; }
  // The last line the child wrote on standard error that holds anything
  // besides blanks, control characters made blanks.
  std::string lastErrorLine() const;

  // Time between two looks at the stop request, and how long a child may
  // linger after SIGTERM before it is killed.
  static constexpr int kPollMs = 20;
  static constexpr int kGraceMs = 2000;

 private:
  void readErrors();
  void terminate();
  bool reap(int options, int& status);

  std::vector<std::string> FArgv;
  pid_t FPid = -1;
  int FErrFd = -1;
  std::string FErrTail;
};

}  // namespace qm
