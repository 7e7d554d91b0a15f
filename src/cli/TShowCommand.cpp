#include "cli/TShowCommand.h"

#include <cstdio>

#include "cli/TStopSignals.h"
#include "cli/TTerminal.h"
#include "core/TMemoLog.h"
#include "engine/TConvert.h"
#include "runs/TViewAsText.h"

namespace qm {

const char* TShowCommand::help() const {
  return "Usage: quillmar-cli show [--lang CODE] FILE\n"
         "\n"
         "Writes FILE to standard output as the view as text shows it: a .csv or .txt\n"
         "source as one table named after the moment, a .pdf, .html, Word or Excel source\n"
         "as its tables and free text, a .json or .xml source as its one table. An\n"
         "unsupported or missing file gives the unsupported-type message.\n"
         "Exit status: 0 shown, 1 not shown or a reader logged an error, 128+N stopped\n"
         "by signal N.\n";
}

int TShowCommand::run(const TCliOptions& o) {
  if (o.positional().size() != 1) throw TUsageError("show needs exactly one FILE");
  chooseLanguage(o);

  TTerminal terminal(stderr, false);
  TMemoLog log(&terminal);
  TConvert engine;
  engine.gLog = &log;
  std::string text;
  try {
    TStopSignals signals(engine.gParar);
    text = TViewAsText(engine).texto(o.positional()[0]);
  } catch (const std::exception& e) {
    terminal.finish();
    std::fprintf(stderr, "%s\n", e.what());
    return exitStatus(true);
  }
  terminal.finish();
  if (TStopSignals::received()) return exitStatus(false);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  return exitStatus(log.errorCount() > 0);
}

}  // namespace qm
