#pragma once
#include "cli/TCliCommand.h"

namespace qm {

// quillmar-cli emails [--unique] FILE...: the e-mail addresses found in the
// files' content, loaded as the lists window loads dropped files.
class TEmailsCommand : public TCliCommand {
 public:
  using TCliCommand::TCliCommand;
  const char* name() const override { return "emails"; }
  const char* description() const override { return "print the e-mail addresses found in files"; }
  std::vector<std::string> valuedOptions() const override { return {"--lang"}; }
  std::vector<std::string> flags() const override { return {"--unique", "--quiet"}; }
  const char* help() const override;

 protected:
  int run(const TCliOptions& o) override;
};

}  // namespace qm
