/*
 * Implements the split subcommand. It validates --to and --max before the language is set or
 * anything is read. It then builds a split run that merges the sources and cuts the data into
 * files of at most N lines. The output type is checked by convert's rule and --max by the run's
 * own parser, so the command and the run accept the same values.
 */
#include "cli/TSplitCommand.h"

#include "cli/TConvertCommand.h"
#include "cli/THelpText.h"
#include "cli/TTerminalFrontEnd.h"
#include "engine/formats/TFormatCatalogue.h"
#include "engine/TConvert.h"
#include "runs/TSplitRun.h"

namespace qm {

const char* TSplitCommand::help() const {
  const TFormatCatalogue& formats = TFormatCatalogue::standard();
  static const std::string help =
      "Usage: quillmar-cli split --to FORMAT --max N [--mask MASK] [--header] [--output-dir DIR]\n"
      "                          [--xml-node NAME] [--lang CODE] [--quiet] FILE...\n"
      "\n"
      "Merges every FILE into one table and cuts it into files of at most N lines.\n"
      "  --to FORMAT       " +
      THelpText::wrapped("output format (" + TFormatCatalogue::joined(formats.writtenTypes()) + "), in any letter case",
                         20, 80, 20) +
      "  --max N           maximum lines per file, a whole number above 0\n"
      "  --mask MASK       file name mask; masks: yy, mm, dd, hh, mmm, sss, (qt), ii\n"
      "                    (default \"yy-mm-dd hh_mmm_sss (qt) ii\")\n"
      "  --header          the first line of every file holds the field names\n"
      "  --output-dir DIR  write here instead of the project's folder\n"
      "  --xml-node NAME   in XML sources, each element NAME is one record: its attributes and the\n"
      "                    elements inside it are the columns\n"
      "  --lang CODE       message language: pt-br, en, es, zh-cn\n"
      "  --quiet           only error lines on standard error, no progress\n"
      "\n"
      "Exit status as for convert.\n";
  return help.c_str();
}

int TSplitCommand::run(const TCliOptions& o) {
  if (!o.value("--to")) throw TUsageError("split needs --to FORMAT");
  if (!o.value("--max")) throw TUsageError("split needs --max N");
  if (o.positional().empty()) throw TUsageError("split needs at least one FILE");
  chooseLanguage(o);

  TSplitRunOptions opt;
  opt.arquivos = o.positional();
  opt.formato = TConvertCommand::outputType(*o.value("--to"));
  // The count is kept as the given text; lerQuantidade is called only to check it, and its result
  // is discarded.
  opt.quantidade = *o.value("--max");
  try {
    TSplitRun::lerQuantidade(opt.quantidade);
  } catch (const std::exception& e) {
    // Any error from the check becomes a usage error prefixed with "--max: ", so it is reported as
    // misuse, not as a run failure.
    throw TUsageError(std::string("--max: ") + e.what());
  }
  if (auto m = o.value("--mask")) opt.mascara = *m;
  opt.cabecalho = o.has("--header");
  opt.xmlNode = o.value("--xml-node").value_or("");

  TTerminalFrontEnd fe(o.has("--quiet"));
  TConvert engine;
  TSplitRun job(engine, fe.services(), opt);
  if (auto dir = o.value("--output-dir")) job.pastaSaidaFixa = *dir;
  return fe.run(job, true);
}

}  // namespace qm
