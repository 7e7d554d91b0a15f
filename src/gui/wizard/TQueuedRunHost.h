#pragma once
#include <QObject>
#include <QString>
#include <functional>

#include "runs/TRunHost.h"

namespace qm::gui {

// What a run on a worker thread asks of the windows (the output window, the
// closing notice, window order), carried to the windows' thread by queued
// calls in the order asked. A call whose window is gone by then is dropped.
class TQueuedRunHost : public TRunHost {
 public:
  struct Actions {
    std::function<void(const QString& folder)> openOutputWindow;
    std::function<void()> refreshOutputWindow;
    std::function<void(const QString& text, int seconds)> showInformation;
    std::function<void()> bringWizardToFront;
  };
  // `context` lives on the windows' thread and outlives the run (its
  // owner waits for the run to end before it goes).
  TQueuedRunHost(QObject* context, Actions actions);

  void openOutputWindow(const std::filesystem::path& folder) override;
  void refreshOutputWindow() override;
  void showInformation(const std::string& text, int seconds) override;
  void bringWizardToFront() override;

 private:
  void post(std::function<void()> call);
  QObject* FContext;
  Actions FActions;
};

}  // namespace qm::gui
