#pragma once
#include <atomic>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace qm {

// A program started with an argument vector (never through a shell) and
// awaited. It runs in a process group of its own, so that a stop request
// ends it together with every process it started; the group also ends when
// this process dies, however it dies (a small watcher process between the
// two starts the program, ends its group then, and reaps it). It gets no
// standard input and inherits nothing this process has open but the three
// standard streams. The thread that calls run() must live until run()
// returns, as it does.
class TChildProcess {
 public:
  // argv[0] is looked up on PATH when it holds no slash.
  explicit TChildProcess(std::vector<std::string> argv);

  // An environment variable the program gets instead of this process's own.
  void setEnv(std::string name, std::string value);

  // Runs the program to its end and gives its exit status (128 + the signal
  // when a signal ended it). When `stop` becomes true while it runs, the
  // whole group is killed and stopped() says so. Throws std::runtime_error
  // naming the program when it cannot be started, and std::system_error
  // naming it when it cannot be awaited (the group is then killed).
  int run(const std::atomic<bool>* stop = nullptr);

  // Whether the last run() got the program going, to tell a program that
  // could not start from one that could not be awaited.
  bool started() const { return FStarted; }
  bool stopped() const { return FStopped; }
  // The signal that ended the program, 0 when it exited by itself: an exit
  // status above 128 may be the program's own.
  int signal() const { return FSignal; }
  // The last bytes the program wrote on standard output and standard error,
  // for an error message.
  const std::string& output() const { return FOutput; }
  // The last line of output() that holds anything besides blanks, control
  // characters made blanks and the ends trimmed: the program's own reason in
  // a line of the log.
  std::string lastOutputLine() const;

  // How much of the output is kept.
  static constexpr std::size_t kOutputKept = 16 * 1024;

 private:
  std::vector<std::string> FArgv;
  std::vector<std::pair<std::string, std::string>> FEnv;
  std::string FOutput;
  bool FStarted = false;
  bool FStopped = false;
  int FSignal = 0;
};

}  // namespace qm
