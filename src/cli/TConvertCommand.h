#pragma once
#include "cli/TCliCommand.h"

namespace qm {

// quillmar-cli convert: the structured-data run, merged into one output or
// one per source; with --normal, the normal conversion of whole documents.
class TConvertCommand : public TCliCommand {
 public:
  using TCliCommand::TCliCommand;
  const char* name() const override { return "convert"; }
  const char* description() const override {
    return "convert sources to one format, merged into one output or one per source";
  }
  std::vector<std::string> valuedOptions() const override {
    return {"--to", "--merge", "--output-dir", "--lang", "--xml-node"};
  }
  std::vector<std::string> flags() const override { return {"--each", "--quiet", "--normal"}; }
  const char* help() const override;

  // The output type as a run takes it (the given letters, a dot in front);
  // a type the program does not know is refused before anything is read.
  static std::string outputType(std::string given);

 protected:
  int run(const TCliOptions& o) override;

 private:
  // --normal: every source converted as a whole document.
  int runNormal(const TCliOptions& o);
};

}  // namespace qm
