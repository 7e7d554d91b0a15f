/*
 * Turns progress reports into updates of a bar and two labels, any of which may be missing or
 * already destroyed. On the widget's own thread a report is drawn at once. From any other thread
 * it is stored as the newest snapshot under the mutex, and at most one queued drawing is pending
 * at a time. That drawing takes whatever snapshot is newest when it runs.
 */
#include "app/ui/TProgressBarView.h"

#include <QLocale>
#include <QThread>

#include "app/QtText.h"

namespace qm::gui {

TProgressBarView::TProgressBarView(QProgressBar* bar, QLabel* labelTexto, QLabel* labelQuant, QObject* parent)
    : QObject(parent), FBar(bar), FLabelTexto(labelTexto), FLabelQuant(labelQuant) {}

QString TProgressBarView::countText(int current, int max) {
  const QLocale loc;
  return loc.toString(current) + " / " + loc.toString(max);
}

void TProgressBarView::progressChanged(const TMeuProgress& p) {
  Snapshot s{p.MaxValue(), p.CurrentValue(), p.Marquee(), p.Texto()};
  if (QThread::currentThread() == thread()) {
    {
      std::lock_guard lock(FMutex);
      FLatest = s;
    }
    draw(s);
    return;
  }
  std::lock_guard lock(FMutex);
  FLatest = std::move(s);
  // A drawing is already queued and will read this snapshot, so none is added.
  if (FScheduled) return;
  FScheduled = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        Snapshot latest;
        {
          std::lock_guard lock(FMutex);
          latest = FLatest;
          FScheduled = false;
        }
        draw(latest);
      },
      Qt::QueuedConnection);
}

void TProgressBarView::draw(const Snapshot& s) {
  if (FBar) {
    if (s.marquee) {
      // A range of 0 to 0 makes the bar show a busy marquee instead of a value.
      FBar->setRange(0, 0);
    } else {
      FBar->setRange(0, s.max);
      FBar->setValue(s.current);
    }
  }
  if (FLabelTexto) {
    const QString texto = toQ(s.texto);
    if (FLabelTexto->text() != texto) FLabelTexto->setText(texto);
  }
  if (FLabelQuant) FLabelQuant->setText(countText(s.current, s.max));
}

}  // namespace qm::gui
