#pragma once
#include "cli/TTerminal.h"
#include "core/TMemoLog.h"
#include "runs/TJob.h"
#include "runs/TRunHost.h"
#include "runs/TRunServices.h"
#include "store/TDatabase.h"

namespace qm {

// What a job sees of the terminal, as the window is for the same job: the
// activity log and the progress rows on standard error, the path of every
// file written on standard output, and the stop signals as the stop button.
class TTerminalFrontEnd {
 public:
  explicit TTerminalFrontEnd(bool quiet);

  TRunServices services();
  // Runs the job (opening the database first when it records a project),
  // tells an error that ended it, and gives the exit status.
  int run(TJob& job, bool recordsProject);
  const TJobResult& result() const { return FResult; }
  TMemoLog& log() { return FLog; }

 private:
  TTerminal FTerminal;
  TMemoLog FLog;
  TDatabase FDb;
  TRunHost FHost;
  TJobResult FResult;
};

}  // namespace qm
