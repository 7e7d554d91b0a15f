#include "cli/TEmailsCommand.h"

#include <cstdio>

#include "cli/TTerminalFrontEnd.h"
#include "core/TextUtils.h"
#include "runs/TEmailJob.h"
#include "cli/THelpText.h"
#include "engine/formats/TFormatCatalogue.h"

namespace qm {

const char* TEmailsCommand::help() const {
  const TFormatCatalogue& formats = TFormatCatalogue::standard();
  const std::vector<std::string> texts = formats.emailTextTypes();
  static const std::string help =
      "Usage: quillmar-cli emails [--unique] [--lang CODE] [--quiet] FILE...\n"
      "\n" +
      THelpText::wrapped("Writes every e-mail address found in the content of the FILEs to standard output, one a "
                         "line, in the order found. Files of the types " +
                         TFormatCatalogue::joined(formats.emailReadTypes()) + " are read as their text, " +
                         std::to_string(texts.size()) + " text types (" + TFormatCatalogue::joined(texts) +
                         ") as they are; the name of a file of any other type counts as its content.") +
      "  --unique     leave out an address seen before, letter case ignored, and tell how\n"
      "               many were left out\n"
      "  --lang CODE  message language: pt-br, en, es, zh-cn\n"
      "  --quiet      only error lines on standard error, no progress\n"
      "\n"
      "The activity log goes to standard error.\n"
      "Exit status: 0 finished, 1 a file was missing, of no readable type or could not be read,\n"
      "2 usage error, 128+N stopped by signal N (what was found by then is written).\n";
  return help.c_str();
}

int TEmailsCommand::run(const TCliOptions& o) {
  if (o.positional().empty()) throw TUsageError("emails needs at least one FILE");
  chooseLanguage(o);

  TTerminalFrontEnd fe(o.has("--quiet"));
  TEmailJobOptions opt;
  opt.arquivos = o.positional();
  opt.unique = o.has("--unique");
  // A file given by name that is not there is a mistake on the command
  // line, unlike a dropped file that vanished: it is told, the rest is read.
  opt.missingIsError = true;
  TEmailJob job(fe.services(), opt);
  const int status = fe.run(job, false);

  // What was found is written even when a file failed or a signal came.
  text::TLineReader lines(job.emails());
  std::string_view line;
  while (lines.next(line)) std::fprintf(stdout, "%.*s\n", static_cast<int>(line.size()), line.data());
  std::fflush(stdout);
  return status;
}

}  // namespace qm
