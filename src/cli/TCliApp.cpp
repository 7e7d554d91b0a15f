#include "cli/TCliApp.h"

#include <algorithm>
#include <cstdio>

namespace qm {

namespace {

bool wantsHelp(const std::vector<std::string>& args) {
  for (const auto& a : args) {
    if (a == "--") return false;
    if (a == "--help" || a == "-h") return true;
  }
  return false;
}

}  // namespace

TCliApp::TCliApp() : FCommands(FLanguage) {}

std::string TCliApp::mainHelp() const {
  std::string s =
      "Usage: quillmar-cli COMMAND [OPTIONS]\n"
      "\n"
      "Commands:\n";
  for (const auto& c : FCommands.all()) {
    std::string name = c->name();
    name.resize(std::max<std::size_t>(name.size() + 1, 10), ' ');
    s += "  " + name + c->description() + "\n";
  }
  s += "\n"
       "Run 'quillmar-cli COMMAND --help' for the options of a command.\n";
  return s;
}

int TCliApp::run(const std::vector<std::string>& args) {
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::fputs(mainHelp().c_str(), args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  const std::string name = args[0];
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  TCliCommand* command = FCommands.find(name);
  try {
    if (!command) throw TUsageError("unknown command '" + name + "'");
    if (wantsHelp(rest)) {
      std::fputs(command->help(), stdout);
      return 0;
    }
    return command->execute(rest);
  } catch (const TUsageError& e) {
    std::fprintf(stderr, "quillmar-cli: %s\n", e.what());
    std::fprintf(stderr, "Try 'quillmar-cli %s--help'.\n", command ? (name + " ").c_str() : "");
    return 2;
  }
}

}  // namespace qm
