#include "cli/TReadCommand.h"

#include <cstdio>

#include "cli/TStopSignals.h"
#include "engine/TConvert.h"

namespace qm {

const char* TReadCommand::help() const {
  return "Usage: quillmar-cli read [--lang CODE] FILE\n"
         "\n"
         "Writes FILE as the multi-table CSV text to standard output.\n";
}

int TReadCommand::run(const TCliOptions& o) {
  if (o.positional().size() != 1) throw TUsageError("read needs exactly one FILE");
  chooseLanguage(o);
  TConvert engine;
  // A stop signal ends a reader's tool and removes what it wrote.
  TStopSignals signals(engine.gParar);
  try {
    std::string text = engine.GetFileContent(o.positional()[0]);
    if (TStopSignals::received()) return exitStatus(false);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return exitStatus(true);
  }
  return exitStatus(false);
}

}  // namespace qm
