/*
 * Tests the main window: its named commands, choosing and storing the language, clearing the log,
 * closing, the splash and the help menu. Each test makes an Ambiente whose scratch home holds an
 * English form_text.txt and captions.txt under lang/en. lang_() writes the settings file
 * frmprincipal.json that loadConfig() reads. Modal windows such as the language picker and message
 * boxes are answered by whenModal or ModalWatcher handlers. The destructor sets the active
 * language back to pt-br so each test starts in Portuguese.
 */
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>

#include "app/QtText.h"
#include "app/TdtmPrincipal.h"
#include "app/TfrmPrincipal.h"
#include "app/TfrmSplash.h"
#include "app/i18n/TIdioma.h"
#include "app/i18n/TfrmLang.h"
#include "app/ui/TfrmMsg.h"
#include "gui/GuiTest.h"
#include "gui/GuiTestSupport.h"
#include "support/ReadOnlyPath.h"

using namespace qm::gui;

namespace {

// English captions keyed by window, control and property, one per line, in UTF-8 with a byte-order
// mark; choosing en applies them to the main window.
const char* kFormTextEn =
    "\xEF\xBB\xBF"
    "frmPrincipal.btnIniciar.Caption=Start\r\n"
    "frmPrincipal.btnChecarErros.Caption=Projects\r\n"
    "frmPrincipal.btnZerarLog.Hint=Clear log\r\n"
    "frmPrincipal.lbGrupoPrincipal.Caption=Main\r\n"
    "MainMenu1.Ajuda1.Caption=Help\r\n"
    "MainMenu1.Ajuda1.Sobre1.Caption=About...\r\n"
    "MainMenu1.Fechar1.Caption=Close\r\n"
    "popAjuda.Tutoriaisemvideo1.Caption=Video tutorials\r\n";

struct Ambiente {
  qmguitest::ScopedHome home;
  std::filesystem::path lang = home.root() / "lang";
  Ambiente() {
    qmtest::writeFile(lang / "en" / "form_text.txt", kFormTextEn);
    // Message translations: the Portuguese text left of '=' maps to the English on the right,
    // which qm::t returns once en is active.
    qmtest::writeFile(lang / "en" / "captions.txt", "\xEF\xBB\xBFN\xC3\xA3o h\xC3\xA1 dados no log=The log is empty\r\n");
  }
  // Restores pt-br so the language set by one test does not carry into the next.
  ~Ambiente() { TIdioma::setIdiomaAtivo("pt-br", lang); }
  // Writes the settings file read at start; the tests store the language under the "lang" key.
  void lang_(const std::string& json) { qmtest::writeFile(home.dataFolder() / "frmprincipal.json", json); }
};

}  // namespace

class TfrmPrincipalTest : public QObject {
  Q_OBJECT
 private slots:
  void everyCommandCarriesItsName() {
    Ambiente a;
    TfrmPrincipal w(a.lang);
    for (const char* nome : {"btnIniciar", "btnChecarErros", "SpeedButton6", "btnSuasListas", "btnTutoriais",
                             "btnZerarLog", "mmoLog", "MainMenu1", "popAjuda"})
      QVERIFY2(w.findChild<QWidget*>(nome), nome);
    for (const char* nome : {"Sobre1", "Abrirpastadedados1", "Alteraridioma1", "Fechar1", "Tutoriaisemvideo1",
                             "FaleconosconoWhatsapp1"})
      QVERIFY2(w.findChild<QAction*>(nome), nome);
    QCOMPARE(w.windowTitle(), QString("Quillmar - Conversor de arquivos e extrator de dados"));
    QVERIFY(w.mmoLog->isReadOnly());
    QCOMPARE(w.btnSuasListas->toolTip(), QString("Listas salvas de contatos"));
  }

  void firstStartAsksForALanguageThatCannotBeSkipped() {
    Ambiente a;
    TfrmPrincipal w(a.lang);
    bool refused = false;
    qmguitest::whenModal([&](QWidget* m) {
      auto* lang = qobject_cast<TfrmLang*>(m);
      QVERIFY(lang);
      // Neither the close box nor Escape dismisses the picker, which is still visible when
      // checked; the English flag ends it.
      lang->close();  // the close box
      QTest::keyClick(lang, Qt::Key_Escape);
      refused = lang->isVisible();
      QTest::mouseClick(lang->imgen, Qt::LeftButton);
    });
    w.show();
    QTRY_COMPARE(w.gIdioma, QString("en"));
    QVERIFY(refused);
    // The choice is saved as {"lang":"en"} with a byte-order mark, and the English captions and
    // messages apply at once.
    QCOMPARE(qmtest::readFile(a.home.dataFolder() / "frmprincipal.json"), std::string("\xEF\xBB\xBF{\"lang\":\"en\"}"));
    QCOMPARE(w.btnIniciar->text(), QString("Start"));
    QCOMPARE(w.btnZerarLog->toolTip(), QString("Clear log"));
    QCOMPARE(w.Ajuda1->title(), QString("Help"));
    QCOMPARE(w.Sobre1->text(), QString("About..."));
    QCOMPARE(w.Fechar1->text(), QString("Close"));
    QCOMPARE(w.Tutoriaisemvideo1->text(), QString("Video tutorials"));
    QCOMPARE(w.gC.Idioma(), std::string("en"));
    QCOMPARE(qm::t("Não há dados no log"), std::string("The log is empty"));
  }

  void storedLanguage_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<QString>("iniciar");
    QTest::addColumn<QString>("idioma");
    // Where the window asks, the Portuguese flag is clicked.
    QTest::newRow("english") << "{\"lang\":\"en\"}" << false << "Start" << "en";
    QTest::newRow("portuguese") << "{\"lang\":\"pt-br\"}" << false << "Iniciar" << "pt-br";
    // A blank code, a file without "lang", a code with "../" and text that is not JSON all count
    // as no stored language.
    QTest::newRow("blank counts as none") << "{\"lang\":\"   \"}" << true << "Iniciar" << "pt-br";
    QTest::newRow("other keys only") << "{\"edtX\":\"1\"}" << true << "Iniciar" << "pt-br";
    QTest::newRow("a code that leaves the folder") << "{\"lang\":\"../en\"}" << true << "Iniciar" << "pt-br";
    QTest::newRow("not JSON") << "{lang" << true << "Iniciar" << "pt-br";
  }
  void storedLanguage() {
    QFETCH(QString, json);
    QFETCH(bool, asks);
    QFETCH(QString, iniciar);
    QFETCH(QString, idioma);
    Ambiente a;
    a.lang_(json.toStdString());
    TfrmPrincipal w(a.lang);
    int asked = 0;
    qmguitest::ModalWatcher watcher([&](QWidget* m) {
      if (auto* l = qobject_cast<TfrmLang*>(m)) {
        ++asked;
        QTest::mouseClick(l->imgptbr, Qt::LeftButton);
      } else {
        qmguitest::clickOk()(m);  // the error about the stored value
      }
    });
    // loadConfig() is called directly, without show(), so each case runs it once.
    w.loadConfig();
    QCOMPARE(asked > 0, asks);
    QCOMPARE(w.btnIniciar->text(), iniciar);
    QCOMPARE(w.gIdioma, idioma);
    QCOMPARE(w.gC.Idioma(), idioma.toStdString());
  }

  void aChoiceThatCannotBeStoredHoldsForTheSession() {
    Ambiente a;
    a.lang_("{\"edtX\":\"1\"}");
    // A read-only data folder makes saving the choice fail; the test is skipped where that cannot
    // be set up.
    qmtest::ReadOnlyPath ro(a.home.dataFolder());
    if (!ro.active) QSKIP("cannot make a folder read-only here");
    TfrmPrincipal w(a.lang);
    int errors = 0;
    qmguitest::ModalWatcher watcher([&](QWidget* m) {
      if (auto* l = qobject_cast<TfrmLang*>(m)) {
        // The error opens over the language window while this click runs.
        qmguitest::whenModal(
            [&](QWidget* e) {
              ++errors;
              qmguitest::clickOk()(e);
            },
            "qm::gui::TfrmMsg");
        QTest::mouseClick(l->imgen, Qt::LeftButton);
      }
    });
    w.loadConfig();
    // One error box appears, yet the chosen English stays in force for this window.
    QCOMPARE(errors, 1);
    QCOMPARE(w.gIdioma, QString("en"));
    QCOMPARE(w.btnIniciar->text(), QString("Start"));
  }

  void languageWindowTitleCycles() {
    Ambiente a;
    TfrmPrincipal w(a.lang);
    TfrmLang l(&w);
    QCOMPARE(l.windowTitle(), QString("Language"));
    QCOMPARE(l.lbLanguage->text(), QString("Selecione seu idioma"));
    l.show();
    QVERIFY(l.Timer1->isActive());
    QStringList seen;
    // Connected after the window's own handler, so it sees each new title.
    connect(l.Timer1, &QTimer::timeout, this, [&] {
      if (seen.size() < 5) seen << l.lbLanguage->text();
    });
    // A 10 ms interval speeds up the cycle; after four languages, the title comes back to the
    // first.
    l.Timer1->setInterval(10);
    QTRY_COMPARE(seen.size(), 5);
    QCOMPARE(seen, (QStringList{"Selecione um idioma", "Select a language", "Seleccione un idioma",
                                QString::fromUtf8("\u9009\u62e9\u8bed\u8a00"), "Selecione um idioma"}));
    // Clicking a flag closes the picker and sets the main window's language to that code.
    QTest::mouseClick(l.imges, Qt::LeftButton);
    QVERIFY(!l.isVisible());
    QCOMPARE(w.gIdioma, QString("es"));
  }

  void apagarLog_data() {
    QTest::addColumn<QString>("log");
    QTest::addColumn<bool>("message");
    // A log of whitespace only counts as empty: the message shows and the text is kept as it was.
    QTest::newRow("blanks and breaks only") << "  \n\n \t" << true;
    QTest::newRow("empty") << "" << true;
    QTest::newRow("text") << "linha" << false;
  }
  void apagarLog() {
    QFETCH(QString, log);
    QFETCH(bool, message);
    Ambiente a;
    TfrmPrincipal w(a.lang);
    TdtmPrincipal dtm(&w);
    // Stops tmInicio so that the data module's timer cannot fire during the test.
    dtm.tmInicio->stop();
    w.mmoLog->setPlainText(log);
    qmguitest::ModalWatcher watcher(qmguitest::clickOk());
    QTest::mouseClick(w.btnZerarLog, Qt::LeftButton);
    QCOMPARE(watcher.count(), message ? 1 : 0);
    if (message) {
      QCOMPARE(watcher.texts().first(), QString::fromUtf8("Não há dados no log"));
      QCOMPARE(w.mmoLog->toPlainText(), log);
    } else {
      QCOMPARE(w.mmoLog->toPlainText(), QString());
    }
  }

  void fecharAsksWhileTheCloseBoxDoesNot() {
    Ambiente a;
    a.lang_("{\"lang\":\"pt-br\"}");
    TfrmPrincipal w(a.lang);
    w.show();
    QSignalSpy fechado(&w, &TfrmPrincipal::fechado);
    {
      // Cancel keeps the window open and emits no fechado; the OK below closes it and emits
      // fechado once.
      qmguitest::ModalWatcher no(qmguitest::clickButton("btnCancelar"));
      w.Fechar1->trigger();
      QCOMPARE(no.count(), 1);
      QCOMPARE(no.texts().first(), QString("Fechar o sistema?"));
    }
    QVERIFY(w.isVisible());
    QCOMPARE(fechado.count(), 0);
    {
      qmguitest::ModalWatcher yes(qmguitest::clickOk());
      w.Fechar1->trigger();
      QCOMPARE(yes.count(), 1);
    }
    QVERIFY(!w.isVisible());
    QCOMPARE(fechado.count(), 1);

    TfrmPrincipal w2(a.lang);
    w2.show();
    QSignalSpy fechado2(&w2, &TfrmPrincipal::fechado);
    qmguitest::ModalWatcher none(qmguitest::clickOk());
    // Waits for the stored pt-br to be applied before closing.
    QTRY_COMPARE(w2.gIdioma, QString("pt-br"));
    // The close box closes without asking, yet still emits fechado.
    w2.close();
    QCOMPARE(none.count(), 0);
    QCOMPARE(fechado2.count(), 1);
    // Closing writes the message translations of the language back.
    QCOMPARE(qmtest::readFile(a.lang / "pt-br" / "captions.txt"), std::string("\xEF\xBB\xBF"));
  }

  void aReadOnlyLangFolderIsNoErrorAtExit() {
    Ambiente a;
    a.lang_("{\"lang\":\"en\"}");
    // With captions.txt removed and lang read-only, closing cannot write the translations back,
    // and no error box is shown for that.
    std::filesystem::remove(a.lang / "en" / "captions.txt");
    qmtest::ReadOnlyPath ro(a.lang);
    if (!ro.active) QSKIP("cannot make a folder read-only here");
    TfrmPrincipal w(a.lang);
    qmguitest::ModalWatcher watcher(qmguitest::clickOk());
    w.show();
    QTRY_COMPARE(w.gIdioma, QString("en"));
    QCOMPARE(w.btnIniciar->text(), QString("Start"));
    w.close();
    QCOMPARE(watcher.count(), 0);
    QVERIFY(!std::filesystem::exists(a.lang / "en" / "captions.txt"));
  }

  void splashHidesAfterASecondAndComesBackAsAbout() {
    Ambiente a;
    TfrmPrincipal w(a.lang);
    auto* s = new TfrmSplash(&w);
    w.setSplash(s);
    s->show();
    QVERIFY(s->btnFechar->isHidden());
    // Shown at start, the splash hides by itself; up to four seconds are allowed for it.
    QTRY_VERIFY_WITH_TIMEOUT(!s->isVisible(), 4000);
    w.Sobre1->trigger();
    QVERIFY(s->isVisible());
    QVERIFY(!s->btnFechar->isHidden());
    // Opened from Sobre1, the splash shows its Fechar button and stays past that delay; Escape or
    // Fechar hides it.
    QTest::qWait(1200);
    QVERIFY(s->isVisible());  // shown by the user: it stays
    QTest::keyClick(s, Qt::Key_Escape);
    QVERIFY(!s->isVisible());
    w.Sobre1->trigger();
    QTest::mouseClick(s->btnFechar, Qt::LeftButton);
    QVERIFY(!s->isVisible());
  }

  void tutoriaisDropsItsMenuUnderTheButton() {
    Ambiente a;
    a.lang_("{\"lang\":\"pt-br\"}");
    TfrmPrincipal w(a.lang);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::mouseClick(w.btnTutoriais, Qt::LeftButton);
    QTRY_VERIFY(w.popAjuda->isVisible());
    // The menu opens at the button's bottom-left corner, in global coordinates.
    QCOMPARE(w.popAjuda->pos(), w.btnTutoriais->mapToGlobal(QPoint(0, w.btnTutoriais->height())));
    QCOMPARE(w.popAjuda->font().pointSize(), 10);
    w.popAjuda->hide();
  }

  void addressesThatAreNotConfiguredSaySo() {
    Ambiente a;
    TfrmPrincipal w(a.lang);
    qmguitest::ModalWatcher watcher(qmguitest::clickOk());
    // With no address configured in this home, each of the two commands shows one message box.
    w.Tutoriaisemvideo1->trigger();
    w.FaleconosconoWhatsapp1->trigger();
    QCOMPARE(watcher.count(), 2);
  }
};
QM_GUI_TEST(TfrmPrincipalTest)
#include "TfrmPrincipalTest.moc"
