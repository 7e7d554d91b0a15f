#pragma once
#include "cli/TCliCommand.h"

namespace qm {

// quillmar-cli read FILE: the multi-table CSV text a run reads from a source.
class TReadCommand : public TCliCommand {
 public:
  using TCliCommand::TCliCommand;
  const char* name() const override { return "read"; }
  const char* description() const override { return "print a source as the multi-table CSV text a run reads from it"; }
  std::vector<std::string> valuedOptions() const override { return {"--lang", "--xml-node"}; }
  const char* help() const override;

 protected:
  int run(const TCliOptions& o) override;
};

}  // namespace qm
