/*
 * Implements the convert subcommand. It checks the option combinations and sets the message
 * language. It then hands the sources to either a structured-data run (merged, or one output per
 * source) or a normal whole-document run. A terminal front end drives either run, logs to standard
 * error and returns the exit status. outputType validates --to against the format catalogue before
 * any file is read.
 */
#include "cli/TConvertCommand.h"

#include "cli/THelpText.h"
#include "cli/TTerminalFrontEnd.h"
#include "engine/TConvert.h"
#include "engine/formats/TFormatCatalogue.h"
#include "runs/TNormalRun.h"
#include "runs/TStructuredRun.h"

namespace qm {

// The lists of formats come from the format catalogue.
const char* TConvertCommand::help() const {
  const TFormatCatalogue& formats = TFormatCatalogue::standard();
  // The text is built once, on the first call, and kept static so the returned pointer stays
  // valid. The catalogue lists are read only then.
  static const std::string help =
      "Usage: quillmar-cli convert --to FORMAT [--merge NAME | --each] [--output-dir DIR]\n"
      "                            [--xml-node NAME] [--lang CODE] [--quiet] FILE...\n"
      "       quillmar-cli convert --normal --to FORMAT [--output-dir DIR] [--lang CODE] [--quiet] FILE...\n"
      "\n" +
      THelpText::wrapped("Reads every FILE (" + TFormatCatalogue::joined(formats.sourceExtensions()) +
                         ") and writes it in FORMAT (" + TFormatCatalogue::joined(formats.writtenTypes()) + ").") +
      "  --to FORMAT       output format in any letter case, as the wizard lists it too; a leading\n"
      "                    dot is added\n"
      "  --merge NAME      merge all data into one output named NAME (empty: a time stamp); the default\n"
      "  --each            one output for each source file\n"
      "  --normal          convert every FILE as a whole document instead (a workbook into a PDF, a\n"
      "                    page into a Word document, ...), one output each, named after it\n"
      "  --output-dir DIR  write here instead of the project's folder (data folder/out/ID)\n"
      "  --xml-node NAME   in XML sources, each element NAME is one record: its attributes and the\n"
      "                    elements inside it are the columns\n"
      "  --lang CODE       message language: pt-br, en, es, zh-cn\n"
      "  --quiet           only error lines on standard error, no progress\n"
      "\n"
      "The activity log goes to standard error; the path of every file written goes to standard output.\n"
      "Exit status: 0 finished, 1 the run logged an error, 2 usage error, 128+N stopped by signal N\n"
      "(130 Ctrl-C, 143 SIGTERM, 129 SIGHUP: the first asks the run to stop at its next checkpoint,\n"
      "a second one ends it at once).\n";
  return help.c_str();
}

std::string TConvertCommand::outputType(std::string f) {
  const TFormatCatalogue& formats = TFormatCatalogue::standard();
  // An empty --to, as in "--to=", is refused with the wizard's formats listed, not all output
  // types.
  if (f.empty()) throw TUsageError("--to needs a format, one of " + TFormatCatalogue::joined(formats.wizardFormats()));
  // "pdf" becomes ".pdf" and ".pdf" stays as it is. Letter case is left as given for the
  // catalogue's check.
  if (f[0] != '.') f = "." + f;
  if (!formats.isOutput(f))
    throw TUsageError("unknown output type '" + f +
                      "' (known, in any letter case: " + TFormatCatalogue::joined(formats.outputTypes()) + ")");
  return f;
}

int TConvertCommand::run(const TCliOptions& o) {
  // Every option combination is checked before the language is chosen or any run is built.
  if (!o.value("--to")) throw TUsageError("convert needs --to FORMAT");
  if (o.has("--merge") && o.has("--each")) throw TUsageError("--merge and --each exclude each other");
  if (o.has("--normal") && (o.has("--merge") || o.has("--each")))
    throw TUsageError("--normal converts each file as a whole: it takes neither --merge nor --each");
  if (o.positional().empty()) throw TUsageError("convert needs at least one FILE");
  chooseLanguage(o);
  // The normal run does not use --xml-node, although the parser accepts it.
  if (o.has("--normal")) return runNormal(o);

  TStructuredRunOptions opt;
  opt.arquivos = o.positional();
  opt.formato = outputType(*o.value("--to"));
  // Merging is the default unless --each is given. An absent or empty --merge leaves nomeArquivo
  // empty, which the help describes as a time stamp.
  opt.fundir = !o.has("--each");
  opt.nomeArquivo = o.value("--merge").value_or("");
  opt.xmlNode = o.value("--xml-node").value_or("");

  TTerminalFrontEnd fe(o.has("--quiet"));
  TConvert engine;
  TStructuredRun job(engine, fe.services(), opt);
  // The fixed output folder is set on the job after it is constructed and before fe.run starts it.
  if (auto dir = o.value("--output-dir")) job.pastaSaidaFixa = *dir;
  return fe.run(job, true);
}

int TConvertCommand::runNormal(const TCliOptions& o) {
  TNormalRunOptions opt;
  opt.arquivos = o.positional();
  opt.formato = outputType(*o.value("--to"));
  TTerminalFrontEnd fe(o.has("--quiet"));
  TConvert engine;
  TNormalRun job(engine, fe.services(), opt);
  if (auto dir = o.value("--output-dir")) job.pastaSaidaFixa = *dir;
  return fe.run(job, true);
}

}  // namespace qm
