/*
 * Checks how TMemoLog writes lines into a QTextEdit through TMemoLogView: a stamp from the log's
 * clock, a symbol and colour per kind, coloured suffixes on the last line, empty lines and
 * clearing. Each test builds its own Fixture, which wires memo, view and log with a fixed clock so
 * expected texts are exact. Later tests watch document changes to see that lines are only
 * appended, the scroll bar to see that the newest line stays in view, and a worker thread whose
 * lines must arrive in the order written.
 */
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <thread>

#include "app/QtText.h"
#include "app/log/TMemoLogView.h"
#include "core/TMemoLog.h"
#include "gui/GuiTest.h"

using namespace qm;
using qm::gui::TMemoLogView;

namespace {

// Text of every line of the log, and the colour at one character of a line.
QStringList lines(QTextEdit& memo) { return memo.toPlainText().split('\n'); }

QColor colourAt(QTextEdit& memo, int line, int column) {
  QTextBlock b = memo.document()->findBlockByNumber(line);
  QTextCursor c(b);
  c.setPosition(b.position() + column + 1);
  return c.charFormat().foreground().color();
}

struct Fixture {
  QTextEdit memo;
  // Members are built in declaration order, so the memo exists before the view that points at it,
  // and the log is built last and destroyed first.
  TMemoLogView view{&memo};
  TMemoLog log{&view};
  Fixture() {
    log.setClock([] { return std::string("09:05"); });
    // A small memo that is shown gives the scroll bar a range once enough lines are written.
    memo.resize(300, 120);
    memo.show();
  }
};

}  // namespace

class TMemoLogViewTest : public QObject {
  Q_OBJECT
 private slots:
  void linesCarryStampSymbolAndColour_data() {
    QTest::addColumn<int>("cor");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("erro") << int(lcErro) << QString::fromUtf8("09:05 \u274C  x") << QColor(255, 0, 0);
    // This row and the alerta row expect one blank between symbol and text, where the other kinds
    // have two.
    QTest::newRow("importante, one blank") << int(lcImportante) << QString::fromUtf8("09:05 \u2139\uFE0F x")
                                           << QColor(0, 102, 204);
    QTest::newRow("alerta, one blank") << int(lcAlerta) << QString::fromUtf8("09:05 \u26A0\uFE0F x")
                                       << QColor(204, 102, 0);
    QTest::newRow("sucesso") << int(lcSucesso) << QString::fromUtf8("09:05 \u2714  x") << QColor(0, 128, 0);
    QTest::newRow("preto") << int(lcPreto) << QString::fromUtf8("09:05 \u25AA\uFE0F  x") << QColor(0, 0, 0);
    QTest::newRow("teal") << int(lcTeal) << QString::fromUtf8("09:05 \u25AA\uFE0F  x") << QColor(0, 128, 128);
    // A kind outside the known ones, high or negative, falls back to the plain symbol and black.
    QTest::newRow("out of range") << 42 << QString::fromUtf8("09:05 \u25AA\uFE0F  x") << QColor(0, 0, 0);
    QTest::newRow("negative") << -1 << QString::fromUtf8("09:05 \u25AA\uFE0F  x") << QColor(0, 0, 0);
  }
  void linesCarryStampSymbolAndColour() {
    QFETCH(int, cor);
    QFETCH(QString, expected);
    QFETCH(QColor, colour);
    Fixture f;
    f.log.LogAdd(cor, "x");
    QCOMPARE(f.memo.toPlainText(), expected);
    // Every character, stamp included, must carry the kind's colour.
    for (int col = 0; col < expected.size(); ++col) QCOMPARE(colourAt(f.memo, 0, col), colour);
  }

  void firstLineHasNoBlankBeforeItAndLogLinhaIsAnEmptyLine() {
    Fixture f;
    f.log.LogAdd(lcPreto, "a");
    f.log.LogLinha();
    // With false the text is written bare, without stamp or symbol, as the expected "b" shows.
    f.log.LogAdd(lcPreto, "b", false);
    QCOMPARE(lines(f.memo), (QStringList{QString::fromUtf8("09:05 \u25AA\uFE0F  a"), "", "b"}));
  }

  void suffixes_data() {
    QTest::addColumn<bool>("incrementar");
    QTest::addColumn<QString>("expected");
    // LogExtra with false replaces the suffix already on the line; with true it adds after it.
    QTest::newRow("replacing: only the last suffix") << false << "x [B]";
    QTest::newRow("incrementing: both suffixes") << true << "x [A] [B]";
  }
  void suffixes() {
    QFETCH(bool, incrementar);
    QFETCH(QString, expected);
    Fixture f;
    f.log.LogAdd(lcPreto, "first", false);
    f.log.LogAdd(lcInfo, "x", false);
    f.log.LogExtra(lcSucesso, "[A]", incrementar);
    f.log.LogExtra(lcErro, "[B]", incrementar);
    QCOMPARE(lines(f.memo), (QStringList{"first", expected}));
    // The base keeps its colour, the suffix has its own.
    QCOMPARE(colourAt(f.memo, 1, 0), QColor(0, 0, 255));
    // For "x [B]" (size 5), column 3 is the "B", written in lcErro's red.
    QCOMPARE(colourAt(f.memo, 1, expected.size() - 2), QColor(255, 0, 0));
  }

  void okSuffixIsGreen() {
    Fixture f;
    f.log.LogAdd(lcInfo, "arquivo.csv");
    f.log.LogExtraOK();
    const QString line = f.memo.toPlainText();
    QVERIFY(line.endsWith("arquivo.csv [OK]"));
    // line.size() - 2 is the "K" of the "[OK]" suffix.
    QCOMPARE(colourAt(f.memo, 0, line.size() - 2), QColor(0, 128, 0));
  }

  void extraAfterClearDoesNothing() {
    Fixture f;
    f.log.LogAdd(lcPreto, "x", false);
    f.log.LogClear();
    // After LogClear there is no last line for the suffix to go on, so nothing is written.
    f.log.LogExtraOK();
    QCOMPARE(f.memo.toPlainText(), QString());
  }

  void aLineBreakInsideATextStaysInItsLine() {
    Fixture f;
    f.log.LogAdd(lcPreto, "a\r\nb", false);
    f.log.LogExtraOK();
    QCOMPARE(f.memo.document()->blockCount(), 1);
    QVERIFY(f.memo.toPlainText().endsWith("b [OK]"));
  }

  void newLinesAreAppendedWithoutRewritingEarlierText() {
    Fixture f;
    for (int i = 0; i < 5; ++i) f.log.LogAdd(lcPreto, "linha " + std::to_string(i));
    int removedBeforeEnd = 0;
    connect(f.memo.document(), &QTextDocument::contentsChange, this,
            [&](int pos, int removed, int) {
              // Counts any change that removes text or starts more than 200 characters before the
              // end; short appended lines do neither.
              if (removed > 0 || pos < f.memo.document()->characterCount() - 200) ++removedBeforeEnd;
            });
    for (int i = 0; i < 50; ++i) f.log.LogAdd(lcPreto, "mais " + std::to_string(i));
    QCOMPARE(removedBeforeEnd, 0);
  }

  void viewFollowsTheNewestLine() {
    Fixture f;
    for (int i = 0; i < 100; ++i) f.log.LogAdd(lcPreto, "linha " + std::to_string(i));
    QScrollBar* bar = f.memo.verticalScrollBar();
    // With a 120-pixel-high memo, 100 lines overflow; a zero maximum would let the next comparison
    // pass for nothing.
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
  }

  void aWorkerThreadsLinesArriveInOrder() {
    Fixture f;
    f.log.LogAdd(lcPreto, "antes", false);
    std::thread worker([&] {
      for (int i = 0; i < 300; ++i) {
        f.log.LogAdd(lcInfo, "w" + std::to_string(i), false);
        // Every third line, starting with w0, gets an [OK] suffix, so suffixes must also arrive in
        // order.
        if (i % 3 == 0) f.log.LogExtraOK();
      }
    });
    // The window keeps writing while the worker does; its lines take their
    // turn behind the worker's queued ones.
    for (int i = 0; i < 20; ++i) QTest::qWait(1);
    worker.join();
    f.log.LogAdd(lcPreto, "depois", false);
    // QTRY_VERIFY keeps the event loop running until the queued lines, ending with "depois", are
    // shown.
    QTRY_VERIFY(f.memo.toPlainText().endsWith("depois"));
    const QStringList l = lines(f.memo);
    // 302 lines: "antes", the worker's 300, and "depois".
    QCOMPARE(l.size(), 302);
    QCOMPARE(l.first(), QString("antes"));
    for (int i = 0; i < 300; ++i) {
      const QString want = "w" + QString::number(i) + (i % 3 == 0 ? " [OK]" : "");
      QCOMPARE(l[i + 1], want);
    }
  }
};
QM_GUI_TEST(TMemoLogViewTest)
#include "TMemoLogViewTest.moc"
