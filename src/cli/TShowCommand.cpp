#include "cli/TShowCommand.h"

#include <cstdio>

#include "cli/CliApp.h"
#include "cli/CliOptions.h"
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

int TShowCommand::execute(const std::vector<std::string>& args) {
  CliOptions o(args, {"--lang"}, {});
  if (o.positional().size() != 1) throw TUsageError("show needs exactly one FILE");
  FApp.chooseLanguage(o.value("--lang").value_or(""));

  TTerminal terminal(stderr, false);
  TMemoLog log(&terminal);
  TConvert engine;
  engine.gLog = &log;
  std::string texto;
  int signal = 0;
  try {
    TStopSignals signals(engine.gParar);
    texto = TViewAsText(engine).texto(o.positional()[0]);
    signal = TStopSignals::received();
  } catch (const std::exception& e) {
    terminal.finish();
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  terminal.finish();
  if (signal) return 128 + signal;
  std::fwrite(texto.data(), 1, texto.size(), stdout);
  std::fflush(stdout);
  return log.errorCount() > 0 ? 1 : 0;
}

}  // namespace qm
