#include "cli/TReadCommand.h"

#include <cstdio>

#include "cli/TStopSignals.h"
#include "engine/TConvert.h"

namespace qm {

const char* TReadCommand::help() const {
  return "Usage: quillmar-cli read [--xml-node NAME] [--lang CODE] FILE\n"
         "\n"
         "Writes FILE as the multi-table CSV text to standard output.\n"
         "  --xml-node NAME   an XML source is read as a run with this node reads it: each\n"
         "                    element NAME is one record\n";
}

int TReadCommand::run(const TCliOptions& o) {
  if (o.positional().size() != 1) throw TUsageError("read needs exactly one FILE");
  chooseLanguage(o);
  TConvert engine;
  // A stop signal ends a reader's tool and removes what it wrote.
  TStopSignals signals(engine.gParar);
  try {
    std::string text;
    const std::string node = o.value("--xml-node").value_or("");
    if (node.empty()) {
      text = engine.GetFileContent(o.positional()[0]);
    } else {
      // Read as a run reads its sources, the node going with the read.
      auto sources = engine.readSources({o.positional()[0]}, TReadUse::EachOutput, node);
      sources->readNext();
      text = sources->takeText(0);
    }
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
