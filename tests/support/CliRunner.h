#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace qmtest {

struct CliResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs the built quillmar-cli with the given arguments (no shell), with
// XDG_DATA_HOME pointed at dataHome, and collects what it printed.
CliResult runCli(const std::vector<std::string>& args, const std::filesystem::path& dataHome);
// The same, sending `signal` to the program once it has printed `afterLines`
// lines on standard output (or at once when 0).
CliResult runCliSignalled(const std::vector<std::string>& args, const std::filesystem::path& dataHome, int signal,
                          std::size_t afterLines);

// The same with a limit on the size of any file the program writes
// (RLIMIT_FSIZE, as `ulimit -f` sets it), set in the child before it starts.
CliResult runCliWithFileSizeLimit(const std::vector<std::string>& args, const std::filesystem::path& dataHome,
                                  unsigned long long maxBytes);

std::vector<std::string> lines(const std::string& text);

}  // namespace qmtest
