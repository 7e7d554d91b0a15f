/*
 * Declares the projects subcommand, with its name, its one-line description, its help and the two
 * valued options its parser accepts.
 */
#pragma once
#include "cli/TCliCommand.h"

namespace qm {

// quillmar-cli projects: the recorded projects, newest first.
class TProjectsCommand : public TCliCommand {
 public:
  using TCliCommand::TCliCommand;
  const char* name() const override { return "projects"; }
  const char* description() const override { return "list the recorded projects, newest first"; }
  // flags() is not overridden here.
  std::vector<std::string> valuedOptions() const override { return {"--filter", "--lang"}; }
  const char* help() const override;

 protected:
  int run(const TCliOptions& o) override;
};

}  // namespace qm
