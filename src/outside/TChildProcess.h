#pragma once
#include <atomic>
#include <string>
#include <vector>

namespace qm {

// A program started with an argument vector (never through a shell) and
// awaited. It runs in a process group of its own, so that a stop request
// ends it together with every process it started.
class TChildProcess {
 public:
  // argv[0] is looked up on PATH.
  explicit TChildProcess(std::vector<std::string> argv);

  // Runs the program to its end and gives its exit status (128 + the signal
  // when a signal ended it). When `stop` becomes true while it runs, the
  // whole group is killed and stopped() says so. Throws std::runtime_error
  // naming the program when it cannot be started.
  int run(const std::atomic<bool>* stop = nullptr);

  bool stopped() const { return FStopped; }
  // The last bytes the program wrote on standard output and standard error,
  // for an error message.
  const std::string& output() const { return FOutput; }

  // How much of the output is kept.
  static constexpr std::size_t kOutputKept = 16 * 1024;

 private:
  std::vector<std::string> FArgv;
  std::string FOutput;
  bool FStopped = false;
};

}  // namespace qm
