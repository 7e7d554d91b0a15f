#pragma once
#include "cli/TCliCommand.h"

namespace qm {

class CliApp;

// quillmar-cli emails [--unique] FILE...: the e-mail addresses found in the
// files' content, loaded as the lists window loads dropped files.
class TEmailsCommand : public TCliCommand {
 public:
  explicit TEmailsCommand(CliApp& app) : FApp(app) {}
  const char* help() const override;
  int execute(const std::vector<std::string>& args) override;

 private:
  CliApp& FApp;
};

}  // namespace qm
