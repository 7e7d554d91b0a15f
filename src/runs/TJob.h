#pragma once
#include <atomic>
#include <filesystem>
#include <mutex>

#include "runs/TJobResult.h"
#include "runs/TRunServices.h"

namespace qm {

// One piece of work a front end starts: a run of the wizard, the e-mail
// extraction. Every job is started the same way, on whatever thread calls
// run(): it logs and reports progress through its services, tests one stop
// flag at its checkpoints, and ends with one result.
class TJob {
 public:
  explicit TJob(TRunServices services) : FServices(services) {}
  virtual ~TJob() = default;
  TJob(const TJob&) = delete;
  TJob& operator=(const TJob&) = delete;

  // Does the work on the calling thread. Never throws: an error that ends
  // the job becomes the result's failure (the log holds what came before it).
  TJobResult run();
  // Asks the job to stop at its next checkpoint; from any thread.
  void requestStop() {
    FStopAsked.store(true);
    stopFlag().store(true);
  }
  // The flag requestStop sets, for a signal handler that may only store.
  virtual std::atomic<bool>& stopFlag() = 0;

 protected:
  // The work itself; it may throw to end the job.
  virtual void execute() = 0;
  // Tells the result and the front end that a file is complete; from any thread.
  void fileWritten(const std::filesystem::path& file);
  // Called where the work notices a stop request and ends early.
  void markStopped() { FResult.stopped = true; }
  // The files written so far.
  std::size_t writtenCount();

  TRunServices FServices;

 private:
  std::atomic<bool> FStopAsked{false};
  std::mutex FWrittenMutex;
  TJobResult FResult;
};

}  // namespace qm
