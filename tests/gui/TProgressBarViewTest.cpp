/*
 * Drives TMeuProgress against a TProgressBarView bound to a bar and two labels: steps clamped to
 * the range, counts grouped by the default locale, marquee mode, Zerar, steps from a worker
 * thread, and a view with no controls. Row declares the controls before the view that points at
 * them. LocaleGuard sets a default locale for one test and restores the earlier one when it leaves
 * scope.
 */
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QTest>
#include <thread>

#include "app/ui/TProgressBarView.h"
#include "core/TMeuProgress.h"
#include "gui/GuiTest.h"

using qm::TMeuProgress;
using qm::gui::TProgressBarView;

namespace {
struct Row {
  QProgressBar bar;
  QLabel texto;
  QLabel quant;
  TProgressBarView view{&bar, &texto, &quant};
  TMeuProgress p;
};

struct LocaleGuard {
  // FOld is default-built from the current default locale before this body runs, and that is what
  // the destructor puts back.
  explicit LocaleGuard(const QLocale& l) { QLocale::setDefault(l); }
  ~LocaleGuard() { QLocale::setDefault(FOld); }
  QLocale FOld;
};
}  // namespace

class TProgressBarViewTest : public QObject {
  Q_OBJECT
 private slots:
  void stepsAreDrawnWithinTheRange_data() {
    QTest::addColumn<int>("max");
    QTest::addColumn<QList<int>>("steps");
    QTest::addColumn<int>("bar");
    QTest::addColumn<QString>("count");
    // Steps add up: 8 + 8 = 16 is drawn as the maximum 10, -5 is drawn as 0, and in pt-BR 1234
    // reads "1.234".
    QTest::newRow("inside") << 10 << QList<int>{3, 4} << 7 << "7 / 10";
    QTest::newRow("past the maximum") << 10 << QList<int>{8, 8} << 10 << "10 / 10";
    QTest::newRow("below zero") << 10 << QList<int>{-5} << 0 << "0 / 10";
    QTest::newRow("thousands") << 5000 << QList<int>{1234} << 1234 << "1.234 / 5.000";
  }
  void stepsAreDrawnWithinTheRange() {
    QFETCH(int, max);
    QFETCH(QList<int>, steps);
    QFETCH(int, bar);
    QFETCH(QString, count);
    LocaleGuard pt(QLocale(QLocale::Portuguese, QLocale::Brazil));
    Row r;
    r.p.ConfigAll(&r.view, max, false);
    for (int s : steps) r.p.Step("lendo", s);
    QCOMPARE(r.bar.maximum(), max);
    QCOMPARE(r.bar.value(), bar);
    QCOMPARE(r.quant.text(), count);
    QCOMPARE(r.texto.text(), QString("lendo"));
  }

  void marqueeMovesTheCountButNotTheBar() {
    Row r;
    r.p.ConfigAll(&r.view, 10, false);
    r.p.Step("", 2);
    r.p.ConfigMarquee(true);
    // Steps taken in marquee mode still count (2 + 3 = 5) and are drawn once marquee is turned
    // off.
    r.p.Step("", 3);
    QCOMPARE(r.bar.maximum(), 0);  // endless style
    QCOMPARE(r.quant.text(), QString("5 / 10"));
    r.p.ConfigMarquee(false);
    QCOMPARE(r.bar.maximum(), 10);
    QCOMPARE(r.bar.value(), 5);
  }

  void zerarEmptiesTheTextAndShowsZero() {
    Row r;
    r.p.ConfigAll(&r.view, 4, false);
    r.p.Step("a", 3);
    r.p.Zerar();
    QCOMPARE(r.texto.text(), QString());
    QCOMPARE(r.quant.text(), QString("0 / 4"));
    QCOMPARE(r.bar.value(), 0);
  }

  void workerStepsEndInTheLastState() {
    LocaleGuard en(QLocale(QLocale::English, QLocale::UnitedStates));
    Row r;
    r.p.ConfigAll(&r.view, 100000, false);
    std::thread worker([&] {
      for (int i = 0; i < 100000; ++i) r.p.Step("passo", 1);
    });
    worker.join();
    // QTRY_COMPARE runs the event loop until the worker's last step is drawn; en-US groups digits
    // with a comma.
    QTRY_COMPARE(r.bar.value(), 100000);
    QCOMPARE(r.quant.text(), QString("100,000 / 100,000"));
  }

  void absentControlsAreFine() {
    // With all three controls null, stepping still moves the value and leaves gInativo false.
    TProgressBarView view(nullptr, nullptr, nullptr);
    TMeuProgress p;
    p.ConfigAll(&view, 3, false);
    p.Step("x", 1);
    QCOMPARE(p.CurrentValue(), 1);
    QVERIFY(!p.gInativo);
  }
};
QM_GUI_TEST(TProgressBarViewTest)
#include "TProgressBarViewTest.moc"
