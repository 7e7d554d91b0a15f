#include "cli/CliApp.h"

#include <cstdio>
#include <iostream>

#include "cli/CliOptions.h"
#include "cli/TEmailsCommand.h"
#include "cli/TShowCommand.h"
#include "cli/THelpText.h"
#include "cli/TStopSignals.h"
#include "cli/TTerminal.h"
#include "core/AppDataPath.h"
#include "core/TFormConfig.h"
#include "core/TIdiomaCaptions.h"
#include "core/TMemoLog.h"
#include "engine/TConvert.h"
#include "engine/formats/TFormatCatalogue.h"
#include "runs/TSplitRun.h"
#include "runs/TStructuredRun.h"
#include "store/TDatabase.h"

namespace qm {

namespace {

const char* kMainHelp =
    "Usage: quillmar-cli COMMAND [OPTIONS]\n"
    "\n"
    "Commands:\n"
    "  convert   convert sources to one format, merged into one output or one per source\n"
    "  split     merge sources and cut the data into files of at most N lines\n"
    "  read      print a source as the multi-table CSV text a run reads from it\n"
    "  show      print a source as the view as text shows it\n"
    "  emails    print the e-mail addresses found in files\n"
    "  projects  list the recorded projects, newest first\n"
    "\n"
    "Run 'quillmar-cli COMMAND --help' for the options of a command.\n";

// The lists of formats come from the format catalogue.
const std::string& convertHelp() {
  const TFormatCatalogue& formats = TFormatCatalogue::standard();
  static const std::string help =
      "Usage: quillmar-cli convert --to FORMAT [--merge NAME | --each] [--output-dir DIR]\n"
      "                            [--lang CODE] [--quiet] FILE...\n"
      "\n" +
      THelpText::wrapped("Reads every FILE (" + TFormatCatalogue::joined(formats.sourceExtensions()) +
                         ") and writes it in FORMAT (" + TFormatCatalogue::joined(formats.writtenTypes()) + ").") +
      "  --to FORMAT       output format in any letter case, as the wizard lists it too; a leading\n"
      "                    dot is added\n"
      "  --merge NAME      merge all data into one output named NAME (empty: a time stamp); the default\n"
      "  --each            one output for each source file\n"
      "  --output-dir DIR  write here instead of the project's folder (data folder/out/ID)\n"
      "  --lang CODE       message language: pt-br, en, es, zh-cn\n"
      "  --quiet           only error lines on standard error, no progress\n"
      "\n"
      "The activity log goes to standard error; the path of every file written goes to standard output.\n"
      "Exit status: 0 finished, 1 the run logged an error, 2 usage error, 128+N stopped by signal N\n"
      "(130 Ctrl-C, 143 SIGTERM, 129 SIGHUP: the first asks the run to stop at its next checkpoint,\n"
      "a second one ends it at once).\n";
  return help;
}

const std::string& splitHelp() {
  const TFormatCatalogue& formats = TFormatCatalogue::standard();
  static const std::string help =
      "Usage: quillmar-cli split --to FORMAT --max N [--mask MASK] [--header] [--output-dir DIR]\n"
      "                          [--lang CODE] [--quiet] FILE...\n"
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
      "  --lang CODE       message language: pt-br, en, es, zh-cn\n"
      "  --quiet           only error lines on standard error, no progress\n"
      "\n"
      "Exit status as for convert.\n";
  return help;
}

const char* kReadHelp =
    "Usage: quillmar-cli read [--lang CODE] FILE\n"
    "\n"
    "Writes FILE as the multi-table CSV text to standard output.\n";

const char* kProjectsHelp =
    "Usage: quillmar-cli projects [--filter TEXT] [--lang CODE]\n"
    "\n"
    "Lists the projects (id, date, name, description, separated by tabs), newest first.\n"
    "  --filter TEXT  only projects whose name or description holds one of the terms\n";

bool wantsHelp(const std::vector<std::string>& args) {
  for (const auto& a : args) {
    if (a == "--") return false;
    if (a == "--help" || a == "-h") return true;
  }
  return false;
}

// The output type as the run takes it (the given letters, a dot in front);
// a type the program does not know is refused before anything is read.
std::string normaliseFormat(std::string f) {
  const TFormatCatalogue& formats = TFormatCatalogue::standard();
  if (f.empty()) throw TUsageError("--to needs a format, one of " + TFormatCatalogue::joined(formats.wizardFormats()));
  if (f[0] != '.') f = "." + f;
  if (!formats.isOutput(f))
    throw TUsageError("unknown output type '" + f +
                      "' (known, in any letter case: " + TFormatCatalogue::joined(formats.outputTypes()) + ")");
  return f;
}

std::string checkedMax(const std::string& texto) {
  try {
    TSplitRun::lerQuantidade(texto);
  } catch (const std::exception& e) {
    throw TUsageError(std::string("--max: ") + e.what());
  }
  return texto;
}

// Sends every written file to standard output as it lands.
void printWritten(const std::filesystem::path& p) {
  std::error_code ec;
  auto abs = std::filesystem::absolute(p, ec);
  std::fprintf(stdout, "%s\n", (ec ? p : abs).c_str());
  std::fflush(stdout);
}

class TCliHost : public TRunHost {};

struct RunFrontEnd {
  explicit RunFrontEnd(bool quiet) : terminal(stderr, quiet), log(&terminal) {}
  TTerminal terminal;
  TMemoLog log;
  TDatabase db;
  TCliHost host;
  TRunServices services() {
    return TRunServices{log, db, &host, &terminal.row(0), &terminal.row(1), &terminal.row(2)};
  }
};

int runWith(RunFrontEnd& fe, TConvert& engine, const std::function<void()>& body) {
  engine.gLog = &fe.log;
  engine.gOnFileWritten = printWritten;
  auto signals = std::make_unique<TStopSignals>(engine.gParar);
  int rc = 0;
  try {
    fe.db.onSchemaMessage = [&](const std::string& m) { fe.log.LogAdd(lcErro, m); };
    fe.db.abrirBD();
    body();
  } catch (const std::exception& e) {
    fe.terminal.finish();
    std::fprintf(stderr, "%s%s\n", t("Erro no processamento: ").c_str(), e.what());
    rc = 1;
  }
  fe.terminal.finish();
  const int signal = TStopSignals::received();
  signals.reset();
  if (signal) return 128 + signal;
  // A run goes on past a file it could not read or write; a script must
  // still learn that something is missing.
  if (fe.log.errorCount() > 0) rc = 1;
  return rc;
}

}  // namespace

CliApp::CliApp() = default;
CliApp::~CliApp() { TIdiomaCaptions::setCurrent(nullptr); }

void CliApp::chooseLanguage(const std::string& code) {
  std::string lang = code;
  if (lang.empty()) {
    try {
      TFormConfig cfg;
      if (cfg.LoadFile("frmprincipal.json")) lang = cfg.GetValue("lang");
    } catch (const std::exception&) {
      // A damaged settings file must not stop a conversion; messages stay in Portuguese.
    }
  }
  if (lang.empty()) lang = "pt-br";
  try {
    FCaptions = std::make_unique<TIdiomaCaptions>(TIdiomaCaptions::defaultLangRoot(), lang);
  } catch (const std::invalid_argument&) {
    if (!code.empty()) throw TUsageError("unknown language code '" + code + "'");
    FCaptions = std::make_unique<TIdiomaCaptions>(TIdiomaCaptions::defaultLangRoot(), "pt-br");
  }
  TIdiomaCaptions::setCurrent(FCaptions.get());
}

int CliApp::run(const std::vector<std::string>& args) {
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::fputs(kMainHelp, args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  const std::string cmd = args[0];
  std::vector<std::string> rest(args.begin() + 1, args.end());
  std::unique_ptr<TCliCommand> command;
  if (cmd == "show") command = std::make_unique<TShowCommand>(*this);
  if (cmd == "emails") command = std::make_unique<TEmailsCommand>(*this);
  const char* help = command            ? command->help()
                     : cmd == "convert" ? convertHelp().c_str()
                     : cmd == "split" ? splitHelp().c_str()
                     : cmd == "read"  ? kReadHelp
                     : cmd == "projects" ? kProjectsHelp
                                         : nullptr;
  try {
    if (!help) throw TUsageError("unknown command '" + cmd + "'");
    if (wantsHelp(rest)) {
      std::fputs(help, stdout);
      return 0;
    }
    if (command) return command->execute(rest);
    if (cmd == "convert") return convert(rest);
    if (cmd == "split") return split(rest);
    if (cmd == "read") return read(rest);
    return projects(rest);
  } catch (const TUsageError& e) {
    std::fprintf(stderr, "quillmar-cli: %s\n", e.what());
    std::fprintf(stderr, "Try 'quillmar-cli %s--help'.\n", help ? (cmd + " ").c_str() : "");
    return 2;
  }
}

int CliApp::convert(const std::vector<std::string>& args) {
  CliOptions o(args, {"--to", "--merge", "--output-dir", "--lang"}, {"--each", "--quiet"});
  if (!o.value("--to")) throw TUsageError("convert needs --to FORMAT");
  if (o.has("--merge") && o.has("--each")) throw TUsageError("--merge and --each exclude each other");
  if (o.positional().empty()) throw TUsageError("convert needs at least one FILE");
  chooseLanguage(o.value("--lang").value_or(""));

  TStructuredRunOptions opt;
  opt.arquivos = o.positional();
  opt.formato = normaliseFormat(*o.value("--to"));
  opt.fundir = !o.has("--each");
  opt.nomeArquivo = o.value("--merge").value_or("");

  RunFrontEnd fe(o.has("--quiet"));
  TConvert engine;
  TStructuredRun runObj(engine, fe.services(), opt);
  if (auto dir = o.value("--output-dir")) runObj.pastaSaidaFixa = *dir;
  return runWith(fe, engine, [&] { runObj.processarDados(); });
}

int CliApp::split(const std::vector<std::string>& args) {
  CliOptions o(args, {"--to", "--max", "--mask", "--output-dir", "--lang"}, {"--header", "--quiet"});
  if (!o.value("--to")) throw TUsageError("split needs --to FORMAT");
  if (!o.value("--max")) throw TUsageError("split needs --max N");
  if (o.positional().empty()) throw TUsageError("split needs at least one FILE");
  chooseLanguage(o.value("--lang").value_or(""));

  TSplitRunOptions opt;
  opt.arquivos = o.positional();
  opt.formato = normaliseFormat(*o.value("--to"));
  opt.quantidade = checkedMax(*o.value("--max"));
  if (auto m = o.value("--mask")) opt.mascara = *m;
  opt.cabecalho = o.has("--header");

  RunFrontEnd fe(o.has("--quiet"));
  TConvert engine;
  TSplitRun runObj(engine, fe.services(), opt);
  if (auto dir = o.value("--output-dir")) runObj.pastaSaidaFixa = *dir;
  return runWith(fe, engine, [&] { runObj.processarDadosSplit(); });
}

int CliApp::read(const std::vector<std::string>& args) {
  CliOptions o(args, {"--lang"}, {});
  if (o.positional().size() != 1) throw TUsageError("read needs exactly one FILE");
  chooseLanguage(o.value("--lang").value_or(""));
  TConvert engine;
  // A stop signal ends a reader's tool and removes what it wrote.
  TStopSignals signals(engine.gParar);
  try {
    std::string texto = engine.GetFileContent(o.positional()[0]);
    if (TStopSignals::received()) return 128 + TStopSignals::received();
    std::fwrite(texto.data(), 1, texto.size(), stdout);
    std::fflush(stdout);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}

int CliApp::projects(const std::vector<std::string>& args) {
  CliOptions o(args, {"--filter", "--lang"}, {});
  if (!o.positional().empty()) throw TUsageError("projects takes no FILE");
  chooseLanguage(o.value("--lang").value_or(""));
  try {
    TDatabase db;
    db.abrirBD();
    for (const auto& p : db.ApplyCustomFilterProjetos(o.value("--filter").value_or(""))) {
      auto clean = [](std::string s) {
        // One project per line: tabs and line breaks inside a field would break the columns.
        for (char& c : s)
          if (c == '\t' || c == '\n' || c == '\r') c = ' ';
        return s;
      };
      std::printf("%lld\t%s\t%s\t%s\n", p.id_projeto, clean(p.data_cadastro).c_str(), clean(p.nome).c_str(),
                  clean(p.descricao).c_str());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace qm
