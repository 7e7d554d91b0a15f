// The windows as a person uses them without a mouse or with a screen
// reader: every control has a name, the menus open by their Alt letters,
// the language window works from the keyboard, the focused toolbar button
// shows it, and titles say what they should.
#include <QAccessible>
#include <QGuiApplication>
#include <QMenu>
#include <QScopeGuard>
#include <QTest>
#include <functional>
#include <memory>
#include <vector>

#include "app/QtText.h"
#include "app/TAplicacao.h"
#include "app/TdtmPrincipal.h"
#include "app/TfrmPrincipal.h"
#include "app/TfrmSplash.h"
#include "app/i18n/TIdioma.h"
#include "app/i18n/TfrmLang.h"
#include "app/ui/TfrmGetValue.h"
#include "app/ui/TfrmMsg.h"
#include "app/ui/TfrmProgresso.h"
#include "files/TfrmInput.h"
#include "files/TfrmOrigemDados.h"
#include "files/TfrmSaida.h"
#include "gui/AccessibleControls.h"
#include "gui/GuiTest.h"
#include "gui/GuiTestSupport.h"
#include "projects/TfrmProjetoEdit.h"
#include "projects/TfrmProjetos.h"
#include "wizard/TfrmConverterDados.h"

using namespace qm::gui;

namespace {

// The main window, its data module with an open database, and the windows
// a person opens from it.
struct Ambiente {
  // Members are built in declaration order and destroyed in reverse, so the scoped home exists
  // before the main window reads it and outlives everything else, and dtm is built after the
  // window it is given.
  qmguitest::ScopedHome home;
  TfrmPrincipal principal;
  TdtmPrincipal dtm{&principal};
  // Declared last, so the windows built by the factories are deleted before dtm and principal,
  // which several of them were given as parent or source.
  std::vector<std::unique_ptr<QWidget>> owned;

  // Stops dtm.tmInicio and opens the database before any window is built from dtm.banco().
  explicit Ambiente(const std::filesystem::path& lang) : principal(lang) {
    dtm.tmInicio->stop();
    dtm.banco().abrirBD();
  }
  // The active language is set through a static call, so it outlives this object; setting it back
  // to pt-br keeps one test's language from reaching the next.
  ~Ambiente() { TIdioma::setIdiomaAtivo("pt-br", principal.langRoot()); }
  template <class W>
  W* own(W* w) {
    owned.emplace_back(w);
    return w;
  }
};

// A row of the window list: nome labels the window in failure messages, and criar builds it
// against an Ambiente.
struct Janela {
  const char* nome;
  std::function<QWidget*(Ambiente&)> criar;
};

// Every window a person uses, as it stands when it is used. A new window
// is one more line here, and the accessible-name check covers it.
std::vector<Janela> janelas() {
  // The main window is the Ambiente's own member; every other factory hands its window to own().
  std::vector<Janela> lista{
      {"frmPrincipal", [](Ambiente& a) -> QWidget* { return &a.principal; }},
      {"frmLang", [](Ambiente& a) -> QWidget* { return a.own(new TfrmLang(&a.principal)); }},
      {"frmSplash", [](Ambiente& a) -> QWidget* {
         auto* s = a.own(new TfrmSplash(&a.principal));
         // Checked after mostrarSobre, in the state it has when shown from the program.
         s->mostrarSobre();
         return s;
       }},
      {"frmProjetos", [](Ambiente& a) -> QWidget* { return a.own(new TfrmProjetos(&a.dtm)); }},
      {"frmProjetoEdit", [](Ambiente& a) -> QWidget* { return a.own(new TfrmProjetoEdit(a.dtm.banco(), 0)); }},
      {"frmSaida", [](Ambiente& a) -> QWidget* { return a.own(new TfrmSaida); }},
      {"frmMsg (question)", [](Ambiente& a) -> QWidget* {
         auto* m = a.own(new TfrmMsg);
         // The message window is one row per mode, so the name check sees the controls of the
         // question and of the tip.
         m->exibirMensagem("Fechar o sistema?", TfrmMsg::msgPergunta, 0);
         return m;
       }},
      {"frmMsg (tip)", [](Ambiente& a) -> QWidget* {
         auto* m = a.own(new TfrmMsg);
         m->showTip("dica", "Uma dica", TfrmMsg::msgDica);
         return m;
       }},
      {"frmGetValue", [](Ambiente& a) -> QWidget* {
         auto* g = a.own(new TfrmGetValue);
         // The prompt window gets a title text as it has when it asks for a value.
         g->lbtitle->setText("Digite os e-mails");
         return g;
       }},
      {"frmProgresso", [](Ambiente& a) -> QWidget* {
         auto* p = a.own(new TfrmProgresso);
         // The progress window is started, with its gauge counting to 3, so its progress controls
         // are in the state they have while work runs.
         p->progressoInicio("Excluindo...", true);
         p->startGauge1(3, "progresso");
         return p;
       }},
      {"frmOrigemDados", [](Ambiente& a) -> QWidget* { return a.own(new TfrmOrigemDados); }},
      {"frmInput", [](Ambiente& a) -> QWidget* { return a.own(new TfrmInput); }},
  };
  // The wizard on each of its cards.
  for (const char* card : {"Card1", "cardMergePdf", "cardMergeExcel", "cardMergeWord", "cardSplitFiles",
                           "cardAdvanced", "Card2"})
    lista.push_back({card, [card](Ambiente& a) -> QWidget* {
                       // Each card gets a wizard of its own, set up as for converting one file,
                       // and shows the card found by its object name.
                       auto* w = a.own(new TfrmConverterDados);
                       w->gModo = "converter";
                       w->gListaArquivos = QStringList{"/x/a.csv"};
                       w->CardPanel1->setCurrentWidget(w->CardPanel1->findChild<QWidget*>(card));
                       return w;
                     }});
  return lista;
}

// An English form_text.txt with a byte-order mark and CRLF line ends, holding only the main
// window's caption, a button and the menu captions, with & before each Alt letter.
const char* kFormTextEn =
    "\xEF\xBB\xBF"
    "frmPrincipal.frmPrincipal.Caption=Quillmar - File converter\r\n"
    "frmPrincipal.btnIniciar.Caption=Start\r\n"
    "MainMenu1.Ajuda1.Caption=&Help\r\n"
    "MainMenu1.Ajuda1.Alteraridioma1.Caption=Change &language\r\n"
    "MainMenu1.Fechar1.Caption=&Close\r\n";

// The language files kept in the source tree, as the program ships them.
std::filesystem::path shippedLang() { return std::filesystem::path(QM_SOURCE_DIR) / "lang"; }

// A home whose settings hold a language, so showing the main window asks for none.
struct CasaComIdioma {
  qmguitest::ScopedHome home;
  // No language files are written under lang(); only the settings file is.
  CasaComIdioma() { qmtest::writeFile(home.dataFolder() / "frmprincipal.json", "{\"lang\":\"pt-br\"}"); }
  std::filesystem::path lang() const { return home.root() / "lang"; }
};

// Shows a window and makes it the active one, as the keyboard needs.
bool ativar(QWidget* w) {
  // Both the application's active window and the widget's own activation are set, and the wait
  // reports whether the window system made it active, so callers can QVERIFY the result.
  w->show();
  QApplication::setActiveWindow(w);
  w->activateWindow();
  return QTest::qWaitForWindowActive(w);
}

// Counts the pixels whose colour matches exactly, visiting every pixel once.
int pixelsOf(const QImage& img, const QColor& cor) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixelColor(x, y) == cor) ++n;
  return n;
}

}  // namespace

class UsableWindowsTest : public QObject {
  Q_OBJECT
 private slots:
  // Names come from the translation, so the check runs once in each language.
  void everyControlHasAnAccessibleName_data() {
    QTest::addColumn<QString>("idioma");
    QTest::newRow("pt-br") << "pt-br";
    QTest::newRow("en") << "en";
  }
  // Every window is built in one Ambiente after the language is applied, and all unnamed controls
  // are collected with their window's name, so one run reports every failure at once.
  void everyControlHasAnAccessibleName() {
    QFETCH(QString, idioma);
    Ambiente a(shippedLang());
    QVERIFY(a.principal.aplicarIdioma(idioma));
    QStringList falhas;
    for (const Janela& j : janelas()) {
      QWidget* w = j.criar(a);
      for (const QString& c : qmguitest::unnamedControls(w)) falhas << QString(j.nome) + ": " + c;
    }
    // The leading newline puts each failure on a line of its own in the message.
    QVERIFY2(falhas.isEmpty(), qPrintable("\n" + falhas.join("\n")));
  }

  void namesFollowTheLanguage() {
    Ambiente a(shippedLang());
    QVERIFY(a.principal.aplicarIdioma("pt-br"));
    // The name is read through the accessibility interface, as a screen reader gets it.
    auto nome = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); };
    QCOMPARE(nome(a.principal.btnZerarLog), QString("Apagar log"));
    QCOMPARE(nome(a.principal.mmoLog), QString("Log de atividades"));
    // Switching to English renames the controls of the window already built; the windows built
    // after it take the English names too.
    QVERIFY(a.principal.aplicarIdioma("en"));
    QCOMPARE(nome(a.principal.btnZerarLog), QString("Clear log"));
    QCOMPARE(nome(a.principal.mmoLog), QString("Activity log"));
    TfrmLang lang(&a.principal);
    QCOMPARE(nome(lang.imgen), QString("English"));
    TfrmProjetoEdit edit(a.dtm.banco(), 0);
    // The field's accessible name is its label's text.
    QCOMPARE(nome(edit.edtNome), QString("Project name:"));
  }

  void theMenusOpenByTheirAltLetters() {
    CasaComIdioma casa;
    // The home is declared first so it outlives the window that reads its settings.
    TfrmPrincipal w(casa.lang());
    // Every item carries its letter, none twice in one menu.
    QStringList letras;
    // For an item whose text holds "&A", mnemonic gives "Alt+A"; the list keeps menu order, so the
    // comparison checks order as well as letters.
    for (QAction* item : w.MainMenu1->actions()) letras << QKeySequence::mnemonic(item->text()).toString();
    QCOMPARE(letras, (QStringList{"Alt+A", "Alt+F"}));
    letras.clear();
    for (QAction* item : w.Ajuda1->actions())
      if (!item->isSeparator()) letras << QKeySequence::mnemonic(item->text()).toString();
    QCOMPARE(letras, (QStringList{"Alt+S", "Alt+A", "Alt+I"}));

    QVERIFY(ativar(&w));
    // Alt+A opens "Ajuda", I picks "Alterar idioma"; the language window
    // answers the keys: the arrow to the English flag, Enter.
    QString focoInicial;
    // The handler is set up before the keys that open the language window.
    qmguitest::whenModal([&](QWidget* m) {
      auto* lang = qobject_cast<TfrmLang*>(m);
      QVERIFY(lang);
      // A failed check still leaves the window, so the test goes on.
      auto fim = qScopeGuard([lang] {
        if (lang->isVisible()) lang->imgptbr->click();
      });
      QTRY_VERIFY(lang->imgptbr->hasFocus());
      // Kept and compared after the window has closed.
      focoInicial = QApplication::focusWidget()->objectName();
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
      QVERIFY(lang->imgen->hasFocus());
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    QTest::keyClick(&w, Qt::Key_A, Qt::AltModifier);
    QTRY_VERIFY(w.Ajuda1->isVisible());
    QTest::keyClick(w.Ajuda1, Qt::Key_I);
    QTRY_COMPARE(w.gIdioma, QString("en"));
    QCOMPARE(focoInicial, QString("imgptbr"));

    // "Fechar" asks first; "Não" keeps the program.
    QVERIFY(ativar(&w));
    // The watcher answers the question with btnCancelar; exactly one modal window must appear.
    qmguitest::ModalWatcher watcher(qmguitest::clickButton("btnCancelar"));
    QTest::keyClick(&w, Qt::Key_F, Qt::AltModifier);
    QTRY_COMPARE(watcher.count(), 1);
    // The question text is the same one the frmMsg row shows.
    QCOMPARE(watcher.texts().first(), QString("Fechar o sistema?"));
  }

  void altAloneLeadsIntoTheMenuBar() {
    CasaComIdioma casa;
    TfrmPrincipal w(casa.lang());
    QVERIFY(ativar(&w));
    // Alt pressed and released with no other key moves into the menu bar, where the first menu is
    // Ajuda.
    QTest::keyPress(&w, Qt::Key_Alt, Qt::AltModifier);
    QTest::keyRelease(&w, Qt::Key_Alt);
    QTRY_COMPARE(w.MainMenu1->activeAction(), w.Ajuda1->menuAction());
    QTest::keyClick(w.MainMenu1, Qt::Key_Down);
    QTRY_VERIFY(w.Ajuda1->isVisible());
    // The menu is closed so no open popup is left behind.
    w.Ajuda1->close();
  }

  void theLanguageWindowWorksFromTheKeyboard_data() {
    QTest::addColumn<QList<int>>("teclas");
    QTest::addColumn<QString>("idioma");
    // The rows show the flag order: pt-br first, then en, then es, with zh-cn last; Left from the
    // first wraps to zh-cn, Down and Tab move on like Right, and Return, Enter and Space each
    // choose.
    QTest::newRow("Enter on the first flag") << QList<int>{Qt::Key_Return} << "pt-br";
    QTest::newRow("right twice, Enter") << QList<int>{Qt::Key_Right, Qt::Key_Right, Qt::Key_Enter} << "es";
    QTest::newRow("left wraps to the last, Space") << QList<int>{Qt::Key_Left, Qt::Key_Space} << "zh-cn";
    QTest::newRow("down, up, down, Enter") << QList<int>{Qt::Key_Down, Qt::Key_Up, Qt::Key_Down, Qt::Key_Return}
                                           << "en";
    QTest::newRow("Tab to the next, Enter") << QList<int>{Qt::Key_Tab, Qt::Key_Return} << "en";
  }
  void theLanguageWindowWorksFromTheKeyboard() {
    QFETCH(QList<int>, teclas);
    QFETCH(QString, idioma);
    CasaComIdioma casa;
    TfrmPrincipal w(casa.lang());
    // The language window is opened directly, with the main window as parent, and its choice lands
    // in w.gIdioma.
    TfrmLang l(&w);
    QVERIFY(ativar(&l));
    QTRY_VERIFY(l.imgptbr->hasFocus());
    // Each key goes to whichever widget holds focus at that moment, since the arrows move it.
    for (int k : teclas) QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(k));
    // Choosing a flag hides the window.
    QTRY_VERIFY(!l.isVisible());
    QCOMPARE(w.gIdioma, idioma);
  }

  void theFocusedToolbarButtonShowsAFrame() {
    CasaComIdioma casa;
    TfrmPrincipal w(casa.lang());
    QVERIFY(ativar(&w));
    const QColor marca(15, 96, 113);
    for (QToolButton* b : {w.btnIniciar, w.btnChecarErros, w.SpeedButton6, w.btnTutoriais}) {
      // Focus is moved to the log first, so each button is grabbed once without focus and once
      // with it.
      w.mmoLog->setFocus(Qt::TabFocusReason);
      QTRY_VERIFY(!b->hasFocus());
      const QImage sem = b->grab().toImage();
      b->setFocus(Qt::TabFocusReason);
      QTRY_VERIFY(b->hasFocus());
      const QImage com = b->grab().toImage();
      // The focused grab must have more frame-coloured pixels than the perimeter beyond the
      // unfocused one; for a 32 by 24 button that is at least 113 more.
      QVERIFY2(pixelsOf(com, marca) > 2 * (b->width() + b->height()) + pixelsOf(sem, marca), qPrintable(b->objectName()));
    }
  }

  void theBuildNumberStaysInTheTitleAfterALanguageChange() {
    qmguitest::ScopedHome home;
    // A fresh home with only the English form text.
    qmtest::writeFile(home.root() / "lang" / "en" / "form_text.txt", kFormTextEn);
    TfrmPrincipal w(home.root() / "lang");
    // Before any language is applied the title is the Portuguese design caption.
    QCOMPARE(w.windowTitle(), QString("Quillmar - Conversor de arquivos e extrator de dados"));
    // Before the start-up work the translation gives the design caption.
    QVERIFY(w.aplicarIdioma("en"));
    QCOMPARE(w.windowTitle(), QString("Quillmar - File converter"));
    // Once the build is shown, applying English again or switching to pt-br leaves the title as it
    // is.
    w.mostrarBuild();
    QCOMPARE(w.windowTitle(), QString("Quillmar - Build 200"));
    QVERIFY(w.aplicarIdioma("en"));
    QCOMPARE(w.windowTitle(), QString("Quillmar - Build 200"));
    QVERIFY(w.aplicarIdioma("pt-br"));
    QCOMPARE(w.windowTitle(), QString("Quillmar - Build 200"));
  }

  void windowTitlesAreTheWindowsOwn() {
    // A display name would be appended by the platform to every title
    // ("Projetos — Quillmar"): the program sets none.
    const QString antes = QCoreApplication::applicationName();
    // prepararPrograma sets the application name, and the display name must equal it.
    TAplicacao::prepararPrograma();
    QCOMPARE(QCoreApplication::applicationName(), QString("quillmar"));
    QCOMPARE(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    // The application name is process-wide, so it is put back for the tests that follow.
    QCoreApplication::setApplicationName(antes);
    TAplicacao::setQuitOnLastWindowClosed(true);
  }
};
QM_GUI_TEST(UsableWindowsTest)
#include "UsableWindowsTest.moc"
