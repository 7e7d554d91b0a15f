#pragma once
#include "cli/TCliCommand.h"

namespace qm {

class CliApp;

// quillmar-cli show FILE: the text "Exibir como texto" shows for a source.
class TShowCommand : public TCliCommand {
 public:
  explicit TShowCommand(CliApp& app) : FApp(app) {}
  const char* help() const override;
  int execute(const std::vector<std::string>& args) override;

 private:
  CliApp& FApp;
};

}  // namespace qm
