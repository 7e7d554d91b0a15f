#include "wizard/TJobThread.h"

#include <exception>

#include "runs/TJob.h"

namespace qm::gui {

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
