/*
 * Qt Test cases for the TfrmInput window. They cover its line count and the label that shows it,
 * its design-time names, texts and flags, selecting all text when tabbed into, copying everything
 * to the clipboard with a confirmation box, and closing by Esc or Ok. Each case builds its own
 * window, and the locale default is switched only around the step that sets the text.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>
#include <QTest>

#include "files/TfrmInput.h"
#include "gui/GuiTest.h"
#include "gui/GuiTestSupport.h"

using namespace qm::gui;

class TfrmInputTest : public QObject {
  Q_OBJECT
 private slots:
  void linesAreCountedAsTheMemoShowsThem_data() {
    QTest::addColumn<QString>("texto");
    QTest::addColumn<int>("linhas");
    QTest::addColumn<QString>("rotulo");
    QString mil;
    // Every one of the 1234 lines ends in a break, so the count must stay 1234, not 1235.
    for (int i = 0; i < 1234; ++i) mil += "linha;" + QString::number(i) + "\n";
    QTest::newRow("empty") << "" << 0 << "Total de linhas: ";
    QTest::newRow("one line") << "abc" << 1 << "Total de linhas: 1";
    QTest::newRow("a final break opens no line") << "a\nb\n" << 2 << "Total de linhas: 2";
    QTest::newRow("an empty line inside counts") << "a\n\nb" << 3 << "Total de linhas: 3";
    QTest::newRow("grouped by the locale") << mil << 1234 << "Total de linhas: 1.234";
  }
  void linesAreCountedAsTheMemoShowsThem() {
    QFETCH(QString, texto);
    QFETCH(int, linhas);
    QFETCH(QString, rotulo);
    const QLocale antes;
    // The label is formatted when the text is set, so the Brazilian locale only needs to be the
    // default until then; restoring it keeps later tests unaffected.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    TfrmInput w;
    w.mmoInput->setPlainText(texto);
    QLocale::setDefault(antes);
    QCOMPARE(w.linhas(), linhas);
    QCOMPARE(w.lbLinhas->text(), rotulo);
  }

  void aReadOnlyTextWithItsDesignNames() {
    TfrmInput w;
    QCOMPARE(w.objectName(), QString("frmInput"));
    QVERIFY(w.mmoInput->isReadOnly());
    QCOMPARE(w.mmoInput->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(w.btnCopiar->text(), QString("Copiar tudo"));
    QCOMPARE(w.btnCopiar->toolTip(), QString("Copiar"));
    QCOMPARE(w.btnFechar->text(), QString("Ok"));
    QCOMPARE(w.btnFechar->accessibleName(), QString("Ok"));
    QCOMPARE(w.lbLinhas->text(), QString("Total de linhas: "));
    QVERIFY(w.windowFlags() & Qt::WindowStaysOnTopHint);
  }

  void enteringTheTextSelectsItAll() {
    TfrmInput w;
    w.mmoInput->setPlainText("um\ndois");
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Focus starts on Ok so the memo then gains focus with a Tab reason; selectedText() reports
    // each line break as a Unicode paragraph separator.
    w.btnFechar->setFocus();
    w.mmoInput->setFocus(Qt::TabFocusReason);
    QCOMPARE(w.mmoInput->textCursor().selectedText(), QString("um") + QChar(QChar::ParagraphSeparator) + "dois");
  }

  void copiarTudoPutsTheWholeTextOnTheClipboard() {
    TfrmInput w;
    w.mmoInput->setPlainText("##Table1\n\"a\";\"b\"\n");
    // The watcher records the text of each modal box opened during the click and answers it with
    // Ok, so the click returns.
    qmguitest::ModalWatcher watcher(qmguitest::clickOk());
    QTest::mouseClick(w.btnCopiar, Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("##Table1\n\"a\";\"b\"\n"));
    QCOMPARE(watcher.texts(), QStringList{QString::fromUtf8("Conteúdo copiado")});
    // Clearing leaves no test text on the shared clipboard.
    QGuiApplication::clipboard()->clear();
  }

  void escapeAndOkClose() {
    for (bool esc : {true, false}) {
      TfrmInput w;
      w.setModal(true);
      w.show();
      QVERIFY(QTest::qWaitForWindowExposed(&w));
      if (esc) QTest::keyClick(&w, Qt::Key_Escape);
      else QTest::mouseClick(w.btnFechar, Qt::LeftButton);
      QVERIFY(!w.isVisible());
    }
  }
};
QM_GUI_TEST(TfrmInputTest)
#include "TfrmInputTest.moc"
