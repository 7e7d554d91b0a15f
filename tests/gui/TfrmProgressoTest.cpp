/*
 * Checks the progress window: the count text in the Brazilian locale, the start, step and finish
 * order of one operation with its button states, the lines added to the status memo, the timer
 * that closes the window after finishing, and the question asked on cancel. Every test except
 * countText builds its own window. The tests drive it through its public widgets and methods in
 * the order a real operation uses them: progressoInicio, startGauge1, incGauge1 and then
 * progressoFim.
 */
#include <QRegularExpression>
#include <QTest>

#include "app/ui/TfrmMsg.h"
#include "app/ui/TfrmProgresso.h"
#include "gui/GuiTest.h"
#include "gui/GuiTestSupport.h"

using qm::gui::TfrmProgresso;

class TfrmProgressoTest : public QObject {
  Q_OBJECT
 private slots:
  void countText_data() {
    QTest::addColumn<int>("valor");
    QTest::addColumn<int>("maximo");
    QTest::addColumn<QString>("expected");
    // A value of 0 prints nothing before " de ", so only " de 5" is left.
    QTest::newRow("zero prints as nothing") << 0 << 5 << " de 5";
    QTest::newRow("plain") << 3 << 5 << "3 de 5";
    // The default locale is pt-BR here, so thousands are grouped with dots: 1234 becomes "1.234".
    QTest::newRow("grouped") << 1234 << 5000 << "1.234 de 5.000";
    // With a maximum of 0 the " de ..." part is dropped and only the value is shown.
    QTest::newRow("no maximum") << 7 << 0 << "7";
  }
  void countText() {
    QFETCH(int, valor);
    QFETCH(int, maximo);
    QFETCH(QString, expected);
    const QLocale old;
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    const QString got = TfrmProgresso::countText(valor, maximo);
    // The old default is put back before QCOMPARE, because a failed compare returns from the
    // function and would leave pt-BR set for later tests.
    QLocale::setDefault(old);
    QCOMPARE(got, expected);
  }

  void aDeletionLikeSequence() {
    TfrmProgresso w;
    w.progressoInicio("Excluindo...", true);
    QVERIFY(w.isVisible());
    QCOMPARE(w.pnTitle->text(), QString("Excluindo..."));
    QVERIFY(w.btnCancelar->isEnabled());
    QVERIFY(!w.btnOk->isEnabled());
    w.startGauge1(3, "progresso");
    QVERIFY(!w.pnGauge1->isHidden());
    QVERIFY(w.lbNumber1->isHidden());  // until the first step
    QCOMPARE(w.lbProgress1->text(), QString("progresso"));
    w.incGauge1(1);
    QVERIFY(!w.lbNumber1->isHidden());
    QCOMPARE(w.lbNumber1->text(), QString("1 de 3"));
    QCOMPARE(w.progress1->value(), 1);
    // With 0 seconds no close is scheduled, so the window stays open until OK is clicked.
    w.progressoFim("Fim do processamento", true, 0);
    QVERIFY(w.pnGauge1->isHidden());
    QVERIFY(!w.btnCancelar->isEnabled());
    QVERIFY(w.btnOk->isEnabled());
    QTest::mouseClick(w.btnOk, Qt::LeftButton);
    QVERIFY(!w.isVisible());
  }

  void statusLines() {
    TfrmProgresso w;
    w.addStatus("primeira", Qt::red, true);  // a hidden window opens itself
    QVERIFY(w.isVisible());
    QCOMPARE(w.pnTitle->text(), QString("Processando..."));
    w.addStatus("", Qt::black, false);
    // The memo is expected to begin with an empty line, then the stamped "primeira" line, then the
    // unstamped empty status.
    const QStringList l = w.mmoStatus->toPlainText().split('\n');
    QCOMPARE(l.size(), 3);
    QCOMPARE(l[0], QString());
    QVERIFY(l[1].endsWith(" primeira"));
    QVERIFY(l[1].contains(QRegularExpression("^\\d{1,2}:\\d\\d:\\d\\d ")));
    QCOMPARE(l[2], QString());  // an empty status has no time stamp
  }

  void finishingClosesAfterTheGivenSecondsUnlessRestarted() {
    TfrmProgresso w;
    w.progressoInicio("a", true);
    w.progressoFim("fim", true, 1);
    QVERIFY(w.tmFechar->isActive());
    // The 1-second timer closes the window; QTRY polls for up to 5000 ms while events run.
    QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 5000);
    w.progressoInicio("b", true);
    w.progressoFim("fim", true, 1);
    w.progressoInicio("c", true);  // a new operation keeps the window
    QVERIFY(!w.tmFechar->isActive());
    QVERIFY(w.isVisible());
  }

  void cancelAsksFirst_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("cancelled");
    QTest::newRow("sim") << "btnOk" << true;
    QTest::newRow("nao") << "btnCancelar" << false;
  }
  void cancelAsksFirst() {
    QFETCH(QString, answer);
    QFETCH(bool, cancelled);
    TfrmProgresso w;
    w.progressoInicio("a", true);
    // The next message box is answered by clicking the button with this object name: "btnOk" means
    // yes and "btnCancelar" means no.
    qmguitest::answerNextMessage(answer);
    QTest::mouseClick(w.btnCancelar, Qt::LeftButton);
    QCOMPARE(w.gCancelou.load(), cancelled);
    QCOMPARE(w.btnOk->isEnabled(), cancelled);
    QCOMPARE(w.btnCancelar->isEnabled(), !cancelled);
    // Starting a new operation clears the cancel flag left by the previous one.
    w.progressoInicio("b", true);
    QVERIFY(!w.gCancelou.load());
  }
};
QM_GUI_TEST(TfrmProgressoTest)
#include "TfrmProgressoTest.moc"
