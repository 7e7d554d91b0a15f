/*
 * Runs a job's execute() and folds whatever ends it into one TJobResult: a stop, an exception's
 * message, and the errors logged meanwhile.
 */
#include "runs/TJob.h"

#include <exception>

#include "core/TMemoLog.h"
#include "engine/TRunStopped.h"

namespace qm {

TJobResult TJob::run() {
  FResult = TJobResult{};
  FStopAsked = false;
  // Errors are counted as the log's growth during this run, so earlier entries don't count.
  const int errorsBefore = FServices.log.errorCount();
  try {
    execute();
  } catch (const TRunStopped&) {
    FResult.stopped = true;
  } catch (const std::exception& e) {
    FResult.failure = e.what();
  }
  // The work clears the flag where it notices it; a request through
  // requestStop is remembered apart.
  if (stopFlag().load() || FStopAsked.load()) FResult.stopped = true;
  FResult.errors = FServices.log.errorCount() - errorsBefore;
  // fileWritten may still be adding from another thread; the result is copied out under the lock.
  std::lock_guard lock(FWrittenMutex);
  return FResult;
}

void TJob::fileWritten(const std::filesystem::path& file) {
  {
    std::lock_guard lock(FWrittenMutex);
    FResult.written.push_back(file);
  }
  if (FServices.fileWritten) FServices.fileWritten(file);
}

std::size_t TJob::writtenCount() {
  std::lock_guard lock(FWrittenMutex);
  return FResult.written.size();
}

}  // namespace qm
