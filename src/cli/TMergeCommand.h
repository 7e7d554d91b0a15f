#pragma once
#include "cli/TCliCommand.h"

namespace qm {

// quillmar-cli merge: joins files of one kind (PDF, workbook, document) into one file.
class TMergeCommand : public TCliCommand {
 public:
  using TCliCommand::TCliCommand;
  const char* name() const override { return "merge"; }
  const char* description() const override { return "join PDFs, workbooks or documents into one file of their kind"; }
  std::vector<std::string> valuedOptions() const override { return {"--name", "--output-dir", "--lang"}; }
  std::vector<std::string> flags() const override { return {"--quiet"}; }
  const char* help() const override;

 protected:
  int run(const TCliOptions& o) override;
};

}  // namespace qm
