#pragma once
#include <atomic>
#include <string>
#include <vector>

#include "runs/TJob.h"
#include "runs/TMemoUtils.h"

namespace qm {

// The choices of the e-mail extraction.
struct TEmailJobOptions {
  std::vector<std::string> arquivos;  // files whose content is searched, in order
  bool unique = false;                // leave out an address seen before, letter case ignored
  // A file that is not there is an error (a name typed by hand), not a
  // dropped file that vanished, which is skipped.
  bool missingIsError = false;
};

// Loads the content of files as the lists window loads dropped ones, and
// keeps the e-mail addresses found in it. A stop or a file that cannot be
// read ends the loading; the addresses of what was loaded by then are kept.
class TEmailJob : public TJob {
 public:
  TEmailJob(TRunServices services, TEmailJobOptions options);

  std::atomic<bool>& stopFlag() override { return FMemo.gParar; }
  // The addresses found, one a line, each followed by a line break.
  const std::string& emails() const { return FEmails; }

 protected:
  void execute() override;

 private:
  TEmailJobOptions FOptions;
  TMemoUtils FMemo;
  std::string FEmails;
};

}  // namespace qm
