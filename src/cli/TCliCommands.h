#pragma once
#include <memory>
#include <string>
#include <vector>

#include "cli/TCliCommand.h"

namespace qm {

// The commands of quillmar-cli, in the order the list of commands shows them.
class TCliCommands {
 public:
  explicit TCliCommands(TCliLanguage& language);
  const std::vector<std::unique_ptr<TCliCommand>>& all() const { return FCommands; }
  // The command of that name; null when there is none.
  TCliCommand* find(const std::string& name) const;

 private:
  std::vector<std::unique_ptr<TCliCommand>> FCommands;
};

}  // namespace qm
