/*
 * Builds the fixed set of quillmar-cli subcommands, all sharing one language object, and looks
 * them up by name. The constructor's order is the order all() returns.
 */
#include "cli/TCliCommands.h"

#include "cli/TConvertCommand.h"
#include "cli/TEmailsCommand.h"
#include "cli/TMergeCommand.h"
#include "cli/TProjectsCommand.h"
#include "cli/TReadCommand.h"
#include "cli/TShowCommand.h"
#include "cli/TSplitCommand.h"

namespace qm {

TCliCommands::TCliCommands(TCliLanguage& language) {
  FCommands.push_back(std::make_unique<TConvertCommand>(language));
  FCommands.push_back(std::make_unique<TSplitCommand>(language));
  FCommands.push_back(std::make_unique<TMergeCommand>(language));
  FCommands.push_back(std::make_unique<TReadCommand>(language));
  FCommands.push_back(std::make_unique<TShowCommand>(language));
  FCommands.push_back(std::make_unique<TEmailsCommand>(language));
  FCommands.push_back(std::make_unique<TProjectsCommand>(language));
}

// The search is linear and matches the exact, case-sensitive name. If two commands had the same
// name, the earlier one would win.
TCliCommand* TCliCommands::find(const std::string& name) const {
  for (const auto& c : FCommands)
    if (name == c->name()) return c.get();
  return nullptr;
}

}  // namespace qm
