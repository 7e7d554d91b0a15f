#include "cli/TEmailsCommand.h"

#include <cstdio>
#include <filesystem>

#include "cli/CliApp.h"
#include "cli/CliOptions.h"
#include "cli/THelpText.h"
#include "cli/TStopSignals.h"
#include "cli/TTerminal.h"
#include "core/TIdiomaCaptions.h"
#include "core/TMemoLog.h"
#include "core/TextUtils.h"
#include "engine/formats/TFormatCatalogue.h"
#include "runs/TMemoUtils.h"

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

int TEmailsCommand::execute(const std::vector<std::string>& args) {
  CliOptions o(args, {"--lang"}, {"--unique", "--quiet"});
  if (o.positional().empty()) throw TUsageError("emails needs at least one FILE");
  FApp.chooseLanguage(o.value("--lang").value_or(""));

  TTerminal terminal(stderr, o.has("--quiet"));
  TMemoLog log(&terminal);
  TMemoUtils memo(&log);
  memo.gProgresso.ConfigAll(&terminal.row(0), 1, false);
  memo.gConvert.gProgresso1.ConfigAll(&terminal.row(2), 1, false);
  memo.gConvert.gProgresso1.gInativo = false;

  // A file given by name that is not there is a mistake on the command
  // line, unlike a dropped file that vanished: it is told, the rest is read.
  for (const std::string& f : o.positional()) {
    std::error_code ec;
    const std::string caminho(text::trim(f));
    if (!std::filesystem::exists(caminho, ec))
      log.LogAdd(lcErro, t("O arquivo ") + caminho + t(" não foi encontrado"));
  }

  std::string lista;
  int rc = 0, signal = 0;
  {
    TStopSignals signals(memo.gParar);
    try {
      std::string conteudo;
      memo.exibirDadosDrag(conteudo, o.positional());
      lista = TMemoUtils::ExtractEmails(conteudo);
      if (o.has("--unique")) lista = memo.RemoverEmailsRepetidos(lista);
    } catch (const std::exception& e) {
      terminal.finish();
      std::fprintf(stderr, "%s%s\n", t("Erro no processamento: ").c_str(), e.what());
      rc = 1;
    }
    signal = TStopSignals::received();
  }
  terminal.finish();

  text::LineReader lines(lista);
  std::string_view line;
  while (lines.next(line)) std::fprintf(stdout, "%.*s\n", static_cast<int>(line.size()), line.data());
  std::fflush(stdout);
  if (signal) return 128 + signal;
  if (log.errorCount() > 0) rc = 1;
  return rc;
}

}  // namespace qm
