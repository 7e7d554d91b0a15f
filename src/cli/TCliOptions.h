#pragma once
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qm {

// A usage error: exit status 2 with the message and a hint to --help.
struct TUsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Command-line options of one subcommand: "--name value", "--name=value",
// flags, and the remaining arguments; "--" ends the options.
class TCliOptions {
 public:
  // valued: options that take a value; flags: options that take none.
  TCliOptions(const std::vector<std::string>& args, const std::vector<std::string>& valued,
             const std::vector<std::string>& flags);

  bool has(const std::string& name) const { return FValues.count(name) || FFlags.count(name); }
  std::optional<std::string> value(const std::string& name) const;
  const std::vector<std::string>& positional() const { return FPositional; }

 private:
  std::map<std::string, std::string> FValues;
  std::map<std::string, bool> FFlags;
  std::vector<std::string> FPositional;
};

}  // namespace qm
