/*
 * Splits one subcommand's arguments into valued options, flags and positional arguments. Anything
 * else is refused as a usage error.
 */
#include "cli/TCliOptions.h"

#include <algorithm>

namespace qm {

TCliOptions::TCliOptions(const std::vector<std::string>& args, const std::vector<std::string>& valued,
                       const std::vector<std::string>& flags) {
  auto isValued = [&](const std::string& n) { return std::find(valued.begin(), valued.end(), n) != valued.end(); };
  auto isFlag = [&](const std::string& n) { return std::find(flags.begin(), flags.end(), n) != flags.end(); };
  bool optionsDone = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" and every word after "--" are positional. A word such as "-x" still goes through
    // the option checks.
    if (optionsDone || a.size() < 2 || a[0] != '-' || a == "-") {
      FPositional.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsDone = true;
      continue;
    }
    std::string name = a, val;
    bool inlineValue = false;
    // Only long options split at '='. "--to=pdf" gives the name "--to" and the value "pdf";
    // "--to=" gives an empty value.
    if (auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = a.substr(0, eq);
      val = a.substr(eq + 1);
      inlineValue = true;
    }
    if (isValued(name)) {
      if (!inlineValue) {
        if (i + 1 >= args.size()) throw TUsageError("option " + name + " needs a value");
        val = args[++i];
      }
      if (FValues.count(name)) throw TUsageError("option " + name + " given twice");
      FValues[name] = val;
    } else if (isFlag(name) && !inlineValue) {
      FFlags[name] = true;
    } else {
      throw TUsageError("unknown option " + a);
    }
  }
}

std::optional<std::string> TCliOptions::value(const std::string& name) const {
  auto it = FValues.find(name);
  if (it == FValues.end()) return std::nullopt;
  return it->second;
}

}  // namespace qm
