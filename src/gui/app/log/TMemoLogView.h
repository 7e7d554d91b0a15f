#pragma once
#include <QObject>
#include <QPointer>
#include <QTextEdit>
#include <atomic>

#include "core/TLogView.h"

namespace qm::gui {

// The activity log drawn as coloured rich text in the main window's mmoLog.
// Lines written on the window's thread appear at once; lines from a run on a
// worker thread travel by queued calls and appear in the order written.
class TMemoLogView : public QObject, public TLogView {
  Q_OBJECT
 public:
  explicit TMemoLogView(QTextEdit* memo);

  void appendLine(const TLogLine& line) override;
  void replaceLastLine(const TLogLine& line) override;
  void clear() override;

  QTextEdit* memo() const { return FMemo; }

 private:
  enum class Op { append, replace, clear };
  void post(Op op, const TLogLine& line);
  void apply(Op op, const TLogLine& line);
  void insertRuns(class QTextCursor& cursor, const TLogLine& line);
  void scrollToEnd();

  QPointer<QTextEdit> FMemo;
  // Writes still queued: while any is, later writes queue behind them even
  // from the window's own thread, so nothing overtakes.
  std::atomic<int> FPending{0};
};

}  // namespace qm::gui
