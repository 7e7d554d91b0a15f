#include "app/log/TMemoLogView.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QThread>

#include "app/QtText.h"
#include "core/TLogColor.h"

namespace qm::gui {

TMemoLogView::TMemoLogView(QTextEdit* memo) : QObject(memo), FMemo(memo) {}

void TMemoLogView::appendLine(const TLogLine& line) { post(Op::append, line); }
void TMemoLogView::replaceLastLine(const TLogLine& line) { post(Op::replace, line); }
void TMemoLogView::clear() { post(Op::clear, {}); }

void TMemoLogView::post(Op op, const TLogLine& line) {
  if (QThread::currentThread() == thread() && FPending.load() == 0) {
    apply(op, line);
    return;
  }
  ++FPending;
  QMetaObject::invokeMethod(
      this,
      [this, op, line] {
        apply(op, line);
        --FPending;
      },
      Qt::QueuedConnection);
}

void TMemoLogView::insertRuns(QTextCursor& cursor, const TLogLine& line) {
  for (const TLogRun& run : line) {
    const TRgb rgb = logColorRgb(run.cor);
    QTextCharFormat fmt = cursor.charFormat();
    fmt.setForeground(QColor(rgb.r, rgb.g, rgb.b));
    // A line break inside a text stays inside its line, so the line can
    // still be found and replaced as one when a suffix comes.
    QString texto = toQ(run.texto);
    texto.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    texto.replace(QChar('\n'), QChar::LineSeparator);
    texto.replace(QChar('\r'), QChar::LineSeparator);
    cursor.insertText(texto, fmt);
  }
}

void TMemoLogView::apply(Op op, const TLogLine& line) {
  if (!FMemo) return;
  QTextDocument* doc = FMemo->document();
  QTextCursor cursor(doc);
  cursor.movePosition(QTextCursor::End);
  switch (op) {
    case Op::append:
      // The first line of an empty log starts the document; later ones open
      // a fresh paragraph after the text already there.
      if (!doc->isEmpty()) cursor.insertBlock();
      insertRuns(cursor, line);
      break;
    case Op::replace: {
      FMemo->setUpdatesEnabled(false);
      cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
      cursor.removeSelectedText();
      insertRuns(cursor, line);
      FMemo->setUpdatesEnabled(true);
      break;
    }
    case Op::clear:
      FMemo->clear();
      return;
  }
  cursor.clearSelection();
  FMemo->setTextCursor(cursor);
  scrollToEnd();
}

void TMemoLogView::scrollToEnd() {
  QScrollBar* bar = FMemo->verticalScrollBar();
  bar->setValue(bar->maximum());
}

}  // namespace qm::gui
