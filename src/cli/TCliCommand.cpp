#include "cli/TCliCommand.h"

#include "cli/TCliLanguage.h"
#include "cli/TStopSignals.h"
#include "runs/TJobResult.h"

namespace qm {

int TCliCommand::execute(const std::vector<std::string>& args) {
  return run(TCliOptions(args, valuedOptions(), flags()));
}

void TCliCommand::chooseLanguage(const TCliOptions& options) { FLanguage.choose(options.value("--lang").value_or("")); }

int TCliCommand::exitStatus(bool failed) {
  if (const int signal = TStopSignals::received()) return 128 + signal;
  return failed ? 1 : 0;
}

int TCliCommand::exitStatus(const TJobResult& result) { return exitStatus(result.failed()); }

}  // namespace qm
