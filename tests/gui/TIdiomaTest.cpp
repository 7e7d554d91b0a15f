/*
 * Tests TIdioma, which reads lang/<code>/form_text.txt and replaces the texts of a window's
 * controls, menus and column headers. Janela builds a main window holding a named and an unnamed
 * panel, a button, an edit, a tree, a table with a model, a menu bar and a popup menu. Each test
 * writes a translation file into a temporary folder and translates a fresh Janela. The tests cover
 * key matching, second instances of a window, blank and unknown entries, a missing file, the pt-br
 * code, and codes that would leave the lang folder.
 */
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include "app/i18n/TIdioma.h"
#include "gui/GuiTest.h"
#include "support/TestSupport.h"

using qm::gui::TIdioma;

namespace {

// A window with a bit of everything the translation reaches.
struct Janela {
  QMainWindow w;
  QWidget* central = new QWidget(&w);
  // semNome has no object name, so lbTitulo inside it still has to be found by its own name.
  QWidget* semNome = new QWidget(central);
  QLabel* lbTitulo = new QLabel("Título", semNome);
  QPushButton* btnSalvar = new QPushButton("&Salvar", central);
  QLineEdit* edtFiltro = new QLineEdit(central);
  QTreeWidget* lstArquivos = new QTreeWidget(central);
  QTableView* dbgDados = new QTableView(central);
  // Zero rows and two columns; only the header labels matter here.
  QStandardItemModel modelo{0, 2};
  QMenuBar* MainMenu1 = new QMenuBar(&w);
  QMenu* Arquivo1;
  QMenu* popLista = new QMenu(&w);

  explicit Janela(const QString& nome) {
    w.setObjectName(nome);
    w.setWindowTitle("Janela");
    central->setObjectName("pnCentral");
    lbTitulo->setObjectName("lbTitulo");
    btnSalvar->setObjectName("btnSalvar");
    btnSalvar->setToolTip("Salvar tudo");
    edtFiltro->setObjectName("edtFiltro");
    edtFiltro->setPlaceholderText("Filtrar dados");
    lstArquivos->setObjectName("lstArquivos");
    lstArquivos->setHeaderLabels({"Nome", "Tipo", "Tamanho"});
    dbgDados->setObjectName("dbgDados");
    modelo.setHorizontalHeaderLabels({"ID", "Data"});
    dbgDados->setModel(&modelo);
    w.setCentralWidget(central);
    MainMenu1->setObjectName("MainMenu1");
    Arquivo1 = MainMenu1->addMenu("Arquivo");
    Arquivo1->setObjectName("Arquivo1");
    Arquivo1->addAction("Abrir")->setObjectName("Abrir1");
    // The separator is the second action, which is why the unnamed action after it is MenuItem2.
    Arquivo1->addSeparator();
    Arquivo1->addAction("Sem nome");  // third item: MenuItem2
    w.setMenuBar(MainMenu1);
    popLista->setObjectName("popLista");
    popLista->addAction("Copiar")->setObjectName("Copiar1");
  }
};

}  // namespace

class TIdiomaTest : public QObject {
  Q_OBJECT
  qmtest::TempDir dir;
  // Every test uses the same folder for the life of the test object, and each escrever replaces
  // the English file.
  std::filesystem::path root() const { return dir.path() / "lang"; }

  void escrever(const std::string& lines) { qmtest::writeFile(root() / "en" / "form_text.txt", lines); }
  // Each translation uses a new TIdioma, so nothing read by an earlier test carries over.
  void traduzir(QWidget* w) {
    TIdioma i(nullptr, root());
    i.SetIdioma("en");
    i.SetTargetForm(w);
    i.SetarTextoForm();
  }

 private slots:
  void windowControlsMenusAndColumns() {
    // The file starts with a byte order mark and ends its lines with CRLF, as the shipped files
    // do.
    escrever(
        "\xEF\xBB\xBF"
        "frmTeste.frmTeste.Caption=Window\r\n"
        "FRMTESTE.LBTITULO.CAPTION=Title\r\n"           // keys ignore case
        "frmTeste.lbTitulo.Caption=Second\r\n"          // the first line wins
        "frmTeste.btnSalvar.Caption=&Save\r\n"
        "frmTeste.btnSalvar.Hint=Save all/#13now\r\n"
        "frmTeste.edtFiltro.TextHint=Filter data\r\n"
        "frmTeste.lstArquivos.Columns[0].Caption=Name\r\n"
        "frmTeste.lstArquivos.Columns[2].Caption=Size\r\n"
        "frmTeste.dbgDados.Columns[1].Caption=Date\r\n"
        "MainMenu1.Arquivo1.Caption=File\r\n"
        "MainMenu1.Arquivo1.Abrir1.Caption=Open\r\n"
        "MainMenu1.Arquivo1.MenuItem2.Caption=Unnamed\r\n"
        "popLista.Copiar1.Caption=Copy\r\n"
        "popLista.Copiar1.Hint=Copy the rows\r\n");
    Janela j("frmTeste");
    traduzir(&j.w);
    QCOMPARE(j.w.windowTitle(), QString("Window"));
    QCOMPARE(j.lbTitulo->text(), QString("Title"));  // inside a widget without a name
    QCOMPARE(j.btnSalvar->text(), QString("&Save"));
    QCOMPARE(j.btnSalvar->toolTip(), QString("Save all\r\nnow"));
    QCOMPARE(j.edtFiltro->placeholderText(), QString("Filter data"));
    QCOMPARE(j.lstArquivos->headerItem()->text(0), QString("Name"));
    // Columns with no entry keep their design text: Tipo in the tree and ID in the table.
    QCOMPARE(j.lstArquivos->headerItem()->text(1), QString("Tipo"));
    QCOMPARE(j.lstArquivos->headerItem()->text(2), QString("Size"));
    QCOMPARE(j.modelo.headerData(0, Qt::Horizontal).toString(), QString("ID"));
    QCOMPARE(j.modelo.headerData(1, Qt::Horizontal).toString(), QString("Date"));
    // Menu keys start with the menu bar's name and nest by submenu, as in
    // MainMenu1.Arquivo1.Abrir1; the popup menu uses its own name.
    QCOMPARE(j.Arquivo1->title(), QString("File"));
    QCOMPARE(j.Arquivo1->actions()[0]->text(), QString("Open"));
    QCOMPARE(j.Arquivo1->actions()[2]->text(), QString("Unnamed"));
    QCOMPARE(j.popLista->actions()[0]->text(), QString("Copy"));
    QCOMPARE(j.popLista->actions()[0]->toolTip(), QString("Copy the rows"));
  }

  void aSecondInstanceSharesTheKeysButItsOwnCaption() {
    escrever(
        "frmTeste.frmTeste.Caption=First window\r\n"
        "frmTeste.frmTeste_2.Caption=Second window\r\n"
        "frmTeste.btnSalvar.Caption=&Save\r\n");
    // A window named frmTeste_2 takes its own caption key but shares the control keys under the
    // base frmTeste.
    Janela j("frmTeste_2");
    traduzir(&j.w);
    QCOMPARE(j.w.windowTitle(), QString("Second window"));
    QCOMPARE(j.btnSalvar->text(), QString("&Save"));
    // baseName removes a trailing underscore followed by digits, or a bare trailing underscore; an
    // underscore inside the name stays.
    QCOMPARE(TIdioma::baseName("frmTeste_12"), QString("frmTeste"));
    QCOMPARE(TIdioma::baseName("frm_Teste"), QString("frm_Teste"));
    QCOMPARE(TIdioma::baseName("frmTeste_"), QString("frmTeste"));
  }

  void blankValuesAndUnknownKeysLeaveTheDesignText() {
    escrever(
        "frmTeste.btnSalvar.Caption=\r\n"
        "frmTeste.lbTitulo.Caption=   \r\n"
        "frmTeste.naoExiste.Caption=Ghost\r\n"
        "frmTeste.edtFiltro.Caption=Not a caption\r\n"
        "sem igual\r\n");
    Janela j("frmTeste");
    traduzir(&j.w);
    // Empty or all-blank values leave the design text. An unknown control, a Caption key for an
    // edit, and a line with no '=' change nothing.
    QCOMPARE(j.btnSalvar->text(), QString("&Salvar"));
    QCOMPARE(j.lbTitulo->text(), QString::fromUtf8("Título"));
    QCOMPARE(j.edtFiltro->text(), QString());
  }

  void noFileNoChange() {
    Janela j("frmTeste");
    TIdioma i(nullptr, root());
    i.SetIdioma("es");
    i.SetTargetForm(&j.w);
    i.SetarTextoForm();
    QCOMPARE(j.btnSalvar->text(), QString("&Salvar"));
    // With no es file, nothing is translated, yet lang/es is created.
    QVERIFY(std::filesystem::is_directory(root() / "es"));  // made ready for a translator
  }

  void portugueseReadsNothingAndMakesNoFolder() {
    qmtest::TempDir other;
    const auto lang = other.path() / "lang";
    escrever("frmTeste.btnSalvar.Caption=&Save\r\n");
    // With pt-br, even a folder that does not exist is neither read nor created.
    TIdioma::setIdiomaAtivo("pt-br", lang);
    Janela j("frmTeste");
    TIdioma::IdiomaSetarTextos(&j.w);
    QCOMPARE(j.btnSalvar->text(), QString("&Salvar"));
    QVERIFY(!std::filesystem::exists(lang));
    TIdioma::setIdiomaAtivo("en", root());
    TIdioma::IdiomaSetarTextos(&j.w);
    QCOMPARE(j.btnSalvar->text(), QString("&Save"));
    // setIdiomaAtivo is called through the class, so pt-br is made active again at the end.
    TIdioma::setIdiomaAtivo("pt-br", root());
  }

  void codesThatLeaveTheLangFolderAreRefused() {
    TIdioma i(nullptr, root());
    // Codes containing ".." throw std::invalid_argument instead of reaching a folder outside lang.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, i.SetIdioma("../x"));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, i.SetIdioma(".."));
  }
};
QM_GUI_TEST(TIdiomaTest)
#include "TIdiomaTest.moc"
