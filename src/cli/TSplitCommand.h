#pragma once
#include "cli/TCliCommand.h"

namespace qm {

// quillmar-cli split: the split run, the merged data cut into files of at most N lines.
class TSplitCommand : public TCliCommand {
 public:
  using TCliCommand::TCliCommand;
  const char* name() const override { return "split"; }
  const char* description() const override { return "merge sources and cut the data into files of at most N lines"; }
  std::vector<std::string> valuedOptions() const override {
    return {"--to", "--max", "--mask", "--output-dir", "--lang", "--xml-node"};
  }
  std::vector<std::string> flags() const override { return {"--header", "--quiet"}; }
  const char* help() const override;

 protected:
  int run(const TCliOptions& o) override;
};

}  // namespace qm
