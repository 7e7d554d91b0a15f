#pragma once
#include <string>
#include <vector>

#include "cli/TCliCommands.h"
#include "cli/TCliLanguage.h"

namespace qm {

// quillmar-cli: the headless front end over the same jobs as the window.
// Finds the command, shows help, and turns a usage error into exit status 2.
class TCliApp {
 public:
  TCliApp();
  int run(const std::vector<std::string>& args);

 private:
  std::string mainHelp() const;

  TCliLanguage FLanguage;
  TCliCommands FCommands;
};

}  // namespace qm
