#include "wizard/TJobThread.h"

#include <exception>

#include <sys/resource.h>
#include <unistd.h>

#include "runs/TJob.h"

namespace qm::gui {

namespace {
constexpr int kNiceJob = 10;
}

TJobThread::TJobThread(TJob& job, std::function<void()> preparar, QObject* parent)
    : QThread(parent), FJob(job), FPreparar(std::move(preparar)) {
  setObjectName("TJobThread");
}

TJobThread::~TJobThread() {
  if (isRunning()) {
    FJob.requestStop();
    wait();
  }
}

void TJobThread::requestStop() { FJob.requestStop(); }

void TJobThread::run() {
  // The job's threads yield to the window's: this thread and every thread
  // the engine starts from it (they inherit it) run at a lower priority, so
  // the window keeps drawing and answering while the job uses every core.
  // A system that refuses leaves the priority as it was.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kNiceJob);
  TJobResult r;
  try {
    if (FPreparar) FPreparar();
    r = FJob.run();
  } catch (const std::exception& e) {
    r.failure = e.what();
  } catch (...) {
    r.failure = "?";
  }
  FResult = std::move(r);
  emit jobDone();
}

}  // namespace qm::gui
