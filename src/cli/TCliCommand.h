#pragma once
#include <string>
#include <vector>

#include "cli/TCliOptions.h"

namespace qm {

class TCliLanguage;
struct TJobResult;

// One command of quillmar-cli: its name, its line in the list of commands,
// its options, its help text and what it does. Every command lives in a
// file pair of its own and is listed once, in TCliCommands.
class TCliCommand {
 public:
  explicit TCliCommand(TCliLanguage& language) : FLanguage(language) {}
  virtual ~TCliCommand() = default;

  virtual const char* name() const = 0;
  // Its line in the list of commands.
  virtual const char* description() const = 0;
  // The options that take a value, and the flags.
  virtual std::vector<std::string> valuedOptions() const = 0;
  virtual std::vector<std::string> flags() const { return {}; }
  virtual const char* help() const = 0;

  // Reads the command line by the options and does the work; throws
  // TUsageError for a command line it cannot take. Returns the exit status.
  int execute(const std::vector<std::string>& args);

  // The exit status of every command: 128+N when signal N asked it to
  // stop, 1 when it failed or logged an error, 0 otherwise.
  static int exitStatus(bool failed);
  static int exitStatus(const TJobResult& result);

 protected:
  virtual int run(const TCliOptions& options) = 0;
  // The message language of --lang (once the command line is checked).
  void chooseLanguage(const TCliOptions& options);

 private:
  TCliLanguage& FLanguage;
};

}  // namespace qm
