/*
 * Implements the run host by wrapping each request in a closure posted with a queued call to the
 * context object, so the actions run later on that object's thread; folders and text become Qt
 * strings before posting, and an action left unset is skipped.
 */
#include "wizard/TQueuedRunHost.h"

#include "app/QtText.h"

namespace qm::gui {

TQueuedRunHost::TQueuedRunHost(QObject* context, Actions actions) : FContext(context), FActions(std::move(actions)) {}

void TQueuedRunHost::post(std::function<void()> call) {
  if (!FContext || !call) return;
  // Queued calls posted to one context run in the order posted.
  QMetaObject::invokeMethod(FContext, std::move(call), Qt::QueuedConnection);
}

void TQueuedRunHost::openOutputWindow(const std::filesystem::path& folder) {
  if (!FActions.openOutputWindow) return;
  post([f = FActions.openOutputWindow, pasta = pathToQ(folder)] { f(pasta); });
}

void TQueuedRunHost::refreshOutputWindow() { post(FActions.refreshOutputWindow); }

void TQueuedRunHost::showInformation(const std::string& text, int seconds) {
  if (!FActions.showInformation) return;
  post([f = FActions.showInformation, texto = toQ(text), seconds] { f(texto, seconds); });
}

void TQueuedRunHost::bringWizardToFront() { post(FActions.bringWizardToFront); }

}  // namespace qm::gui
