/*
 * Implements the show subcommand. It reads one file through the view-as-text code, with the engine
 * logging to standard error. It writes the text to standard output unless a stop signal came or an
 * exception was thrown.
 */
#include "cli/TShowCommand.h"

#include <cstdio>

#include "cli/THelpText.h"
#include "cli/TStopSignals.h"
#include "cli/TTerminal.h"
#include "core/TMemoLog.h"
#include "engine/TConvert.h"
#include "engine/formats/TFormatCatalogue.h"
#include "runs/TViewAsText.h"

namespace qm {

const char* TShowCommand::help() const {
  const TFormatCatalogue& formats = TFormatCatalogue::standard();
  static const std::string help =
      "Usage: quillmar-cli show [--lang CODE] FILE\n"
      "\n" +
      THelpText::wrapped("Writes FILE to standard output as the view as text shows it, read as its type says (" +
                         TFormatCatalogue::joined(formats.namedViewable()) +
                         " and their variants): as its tables and free text, a delimited text as one table named "
                         "after the moment. An unsupported or missing file gives the unsupported-type message.") +
      "Exit status: 0 shown, 1 not shown or a reader logged an error, 128+N stopped\n"
      "by signal N.\n";
  return help.c_str();
}

int TShowCommand::run(const TCliOptions& o) {
  if (o.positional().size() != 1) throw TUsageError("show needs exactly one FILE");
  chooseLanguage(o);

  // The terminal is built with quiet set to false; show's help offers no --quiet.
  TTerminal terminal(stderr, false);
  TMemoLog log(&terminal);
  TConvert engine;
  engine.gLog = &log;
  std::string text;
  try {
    // The signal handlers cover only the read and are removed before any text is written.
    TStopSignals signals(engine.gParar);
    text = TViewAsText(engine).texto(o.positional()[0]);
  } catch (const std::exception& e) {
    terminal.finish();
    std::fprintf(stderr, "%s\n", e.what());
    return exitStatus(true);
  }
  terminal.finish();
  // After a stop signal nothing is written, and the status comes from exitStatus(false).
  if (TStopSignals::received()) return exitStatus(false);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  // The text is still written when a reader logged an error, but the status is then the error one.
  return exitStatus(log.errorCount() > 0);
}

}  // namespace qm
