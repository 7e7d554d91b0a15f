#pragma once
#include <string>
#include <vector>

namespace qm {

// One subcommand of quillmar-cli with its own options and help text.
// execute() throws TUsageError for a command line it cannot take.
class TCliCommand {
 public:
  virtual ~TCliCommand() = default;
  virtual const char* help() const = 0;
  virtual int execute(const std::vector<std::string>& args) = 0;
};

}  // namespace qm
