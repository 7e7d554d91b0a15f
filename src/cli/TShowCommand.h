#pragma once
#include "cli/TCliCommand.h"

namespace qm {

// quillmar-cli show FILE: the text "Exibir como texto" shows for a source.
class TShowCommand : public TCliCommand {
 public:
  using TCliCommand::TCliCommand;
  const char* name() const override { return "show"; }
  const char* description() const override { return "print a source as the view as text shows it"; }
  std::vector<std::string> valuedOptions() const override { return {"--lang"}; }
  const char* help() const override;

 protected:
  int run(const TCliOptions& o) override;
};

}  // namespace qm
