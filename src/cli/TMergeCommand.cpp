/*
 * Implements the merge subcommand. The merge rule inspects the given files and picks a kind of
 * merge, or explains why they cannot be merged. A refusal is reported on standard error through
 * the same log the runs use and returns the error status without starting a run. Otherwise a
 * file-merge run receives the files, the mode string of the chosen kind and the target name, and
 * the terminal front end drives it.
 */
#include "cli/TMergeCommand.h"

#include <cstdio>

#include "cli/THelpText.h"
#include "cli/TTerminal.h"
#include "cli/TTerminalFrontEnd.h"
#include "core/TMemoLog.h"
#include "engine/TConvert.h"
#include "engine/TOutputNaming.h"
#include "engine/formats/TFormatCatalogue.h"
#include "engine/formats/TMergeRule.h"
#include "runs/TFileMergeRun.h"

namespace qm {

// The kinds of file merge come from the format catalogue.
const char* TMergeCommand::help() const {
  const TFormatCatalogue& formats = TFormatCatalogue::standard();
  // The text is static, so it is built once and the returned pointer stays valid after the call.
  static const std::string help =
      "Usage: quillmar-cli merge [--name NAME] [--output-dir DIR] [--lang CODE]\n"
      "                          [--quiet] FILE...\n"
      "\n" +
      THelpText::wrapped("Joins every FILE, in the order given, into one file of their kind: all FILEs must have "
                         "the same extension, spelt alike, one of " +
                         TFormatCatalogue::joined(formats.mergedTypes()) +
                         " (any letter case). PDFs keep all their pages, workbooks all their sheets, documents "
                         "their contents each from a new page.") +
      "  --name NAME       name of the merged file (default: the time stamp\n"
      "                    yyyy-mm-dd_hh-nn-ss), completed with the extension when\n"
      "                    it does not hold it\n"
      "  --output-dir DIR  write here instead of the project's folder (data\n"
      "                    folder/out/ID); a file of that name is kept and the\n"
      "                    merge takes the next free name\n"
      "  --lang CODE       message language: pt-br, en, es, zh-cn\n"
      "  --quiet           only error lines on standard error, no progress\n"
      "\n"
      "The activity log goes to standard error; the path of the file written goes to\n"
      "standard output.\n"
      "Exit status: 0 merged, 1 the files cannot be merged together or the merge\n"
      "failed, 2 usage error, 128+N stopped by signal N (a merge runs to its end once\n"
      "started).\n";
  return help.c_str();
}

int TMergeCommand::run(const TCliOptions& o) {
  if (o.positional().empty()) throw TUsageError("merge needs at least one FILE");
  chooseLanguage(o);

  const TMergeChoice choice = TMergeRule(TFormatCatalogue::standard()).choose(o.positional());
  if (choice.kind == TMergeKind::none) {
    // What the window shows in its error box, then the log's line; said once when they are the same.
    TTerminal terminal(stderr, o.has("--quiet"));
    TMemoLog log(&terminal);
    // When message and logLine are equal, only the log line is printed, so the same text does not
    // appear twice.
    if (choice.message != choice.logLine) {
      std::fprintf(stderr, "%s\n", choice.message.c_str());
      std::fflush(stderr);
    }
    log.LogAdd(lcErro, choice.logLine);
    // The terminal is finished here by hand, because no front end exists on this path.
    terminal.finish();
    return exitStatus(true);
  }

  TFileMergeRunOptions opt;
  opt.arquivos = o.positional();
  opt.modo = std::string(TMergeRule::mode(choice.kind));
  opt.destino = o.value("--name").value_or("");
  // An absent or empty --name is replaced by the current time stamp here, before the run is built.
  if (opt.destino.empty()) opt.destino = TOutputNaming::GetTimestamp();

  TTerminalFrontEnd fe(o.has("--quiet"));
  TConvert engine;
  TFileMergeRun job(engine, fe.services(), opt);
  if (auto dir = o.value("--output-dir")) job.pastaSaidaFixa = *dir;
  return fe.run(job, true);
}

}  // namespace qm
