#pragma once
#include <QThread>
#include <functional>

#include "runs/TJobResult.h"

namespace qm {
class TJob;
}

namespace qm::gui {

// Runs one job on a thread of its own, so the windows keep serving their
// events while it works and nothing the user does can re-enter the job.
// What the job reports travels to the window's thread by queued calls;
// jobDone() is queued after all of them, so it arrives last.
class TJobThread : public QThread {
  Q_OBJECT
 public:
  // `preparar` runs on the worker before the job (opening what the job needs
  // there); an error it throws ends the job as a failure.
  TJobThread(TJob& job, std::function<void()> preparar, QObject* parent = nullptr);
  // Asks the job to stop and waits for it.
  ~TJobThread() override;

  // Asks the job to stop at its next checkpoint; from the window's thread.
  void requestStop();
  // What the job did; read once jobDone() has arrived.
  const TJobResult& result() const { return FResult; }

 signals:
  // Emitted on the worker as the job ends; reaches the window's thread after
  // every report the job sent before it.
  void jobDone();

 protected:
  void run() override;

 private:
  TJob& FJob;
  std::function<void()> FPreparar;
  TJobResult FResult;
};

}  // namespace qm::gui
