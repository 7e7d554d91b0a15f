#pragma once
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QProgressBar>
#include <mutex>
#include <string>

#include "core/TMeuProgress.h"

namespace qm::gui {

// Draws one progress row of a window: the bar, the label that says what is
// being done and the "1.234 / 5.000" count label. Any of the three may be
// absent. A run on a worker thread may step it thousands of times a second:
// those updates are folded into one drawing per pass of the window's loop.
class TProgressBarView : public QObject, public TProgressView {
  Q_OBJECT
 public:
  TProgressBarView(QProgressBar* bar, QLabel* labelTexto, QLabel* labelQuant, QObject* parent = nullptr);

  void progressChanged(const TMeuProgress& p) override;

  // "#,##0 / #,##0" with the thousands separator of the current locale.
  static QString countText(int current, int max);

 private:
  struct Snapshot {
    int max = 100;
    int current = 0;
    bool marquee = false;
    std::string texto;
  };
  void draw(const Snapshot& s);

  QPointer<QProgressBar> FBar;
  QPointer<QLabel> FLabelTexto;
  QPointer<QLabel> FLabelQuant;
  std::mutex FMutex;
  Snapshot FLatest;
  bool FScheduled = false;
};

}  // namespace qm::gui
