#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace qm {

// What a job did, as a front end tells it: the window in its log and
// notices, quillmar-cli in its exit status.
struct TJobResult {
  // Every file written, complete under its final name, in the order written.
  std::vector<std::filesystem::path> written;
  int errors = 0;         // what the job logged in lcErro: lines, and suffixes such as "[FALHA]"
  bool stopped = false;   // a stop request ended it early
  std::string failure;    // the error that ended it; empty when it ran to its end

  bool failed() const { return errors > 0 || !failure.empty(); }
};

}  // namespace qm
