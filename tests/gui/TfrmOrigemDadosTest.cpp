/*
 * Drives the program's source-list window through its real widgets. Each test builds an Ambiente,
 * which makes a scratch home and folder, a main window with its log and data module, and opens the
 * list window. Files enter the list through TListviewFile, the open dialog, drops and pastes. The
 * tests then read the list's columns, the main log and any modal messages caught by the watchers.
 * Pasted text becomes a time-stamped file under the data folder's tmp. The Converter, Fundir and
 * Separar actions hand the listed paths to a TfrmConverterDados wizard, whose mode and card are
 * checked.
 */
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDropEvent>
#include <QFileDialog>
#include <QLocale>
#include <QMimeData>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <memory>

#include "app/QtText.h"
#include "app/TdtmPrincipal.h"
#include "app/TfrmPrincipal.h"
#include "engine/formats/TFormatCatalogue.h"
#include "files/TListviewFile.h"
#include "files/TfrmInput.h"
#include "files/TfrmOrigemDados.h"
#include "files/TfrmSaida.h"
#include "gui/GuiTest.h"
#include "gui/GuiTestSupport.h"
#include "projects/TfrmProjetos.h"
#include "wizard/TfrmConverterDados.h"

using namespace qm::gui;
namespace fs = std::filesystem;

namespace {

// Fragment of the log line written for each file refused as a duplicate, so counting the log lines
// that contain it counts the refusals.
const char* const kJaNaLista = "já está na lista";

// The main window with its log, and the program's source list shown.
struct Ambiente {
  // Scratch home: its root holds the lang folder, and dataFolder() is where pasted text is saved
  // under tmp.
  qmguitest::ScopedHome home;
  // Folder where arquivo() writes the test files, subfolders included.
  qmtest::TempDir dir;
  TfrmPrincipal principal{home.root() / "lang"};
  // Data module tied to the main window; the constructor stops its start timer.
  TdtmPrincipal dtm{&principal};
  // The list window returned by abrir(); the destructor does not delete it.
  TfrmOrigemDados* w;

  // Stops tmInicio before the list opens, so the data module's start timer cannot fire while a
  // test runs.
  Ambiente() {
    dtm.tmInicio->stop();
    w = TfrmOrigemDados::abrir();
  }
  // Clears the clipboard so that text or URLs set by one test cannot reach a paste in the next.
  ~Ambiente() { QGuiApplication::clipboard()->clear(); }

  // Writes conteudo to dir/nome and returns the path as a QString; the default "x" makes a 1-byte
  // file, and nome may hold subfolders such as "pasta/um.csv".
  QString arquivo(const std::string& nome, std::string_view conteudo = "x") const {
    qmtest::writeFile(dir / nome, conteudo);
    return pathToQ(dir / nome);
  }
  QStringList coluna(int c) const { return TListviewFile::valoresColuna(w->lstOrigem, c, false); }
  // Names as the first column shows them, e.g. "a.csv" for a file added from dir/a.csv.
  QStringList nomes() const { return coluna(TListviewFile::colNome); }
  // Counts the log lines, split on '\n', that contain trecho anywhere; a message written once per
  // refused file therefore counts once per file.
  int linhasDeLog(const QString& trecho) const {
    int n = 0;
    for (const QString& l : principal.mmoLog->toPlainText().split('\n'))
      if (l.contains(trecho)) ++n;
    return n;
  }
  void selecionarTodos() { w->lstOrigem->selectAll(); }
  // Clears any earlier selection first, so exactly the row linha is selected for the action under
  // test.
  void selecionar(int linha) {
    w->lstOrigem->clearSelection();
    w->lstOrigem->topLevelItem(linha)->setSelected(true);
  }
};

// Packs local paths as file URLs, the form a file manager puts on a drag or on the clipboard; the
// caller owns the result.
std::unique_ptr<QMimeData> urls(const QStringList& caminhos) {
  auto m = std::make_unique<QMimeData>();
  QList<QUrl> l;
  for (const QString& c : caminhos) l << QUrl::fromLocalFile(c);
  m->setUrls(l);
  return m;
}

// A drop from outside the program (no source widget), as the file manager makes it.
bool soltarDeFora(QWidget* alvo, const QMimeData* dados) {
  // Both events use the same point, and the enter event must be accepted first, because a real
  // drag stops there otherwise.
  const QPointF p(10, 10);
  QDragEnterEvent entra(p.toPoint(), Qt::CopyAction | Qt::MoveAction, dados, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(alvo, &entra);
  if (!entra.isAccepted()) return false;
  QDropEvent solta(p, Qt::CopyAction | Qt::MoveAction, dados, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(alvo, &solta);
  // Counts as a drop only if the widget accepted it and chose the copy action, so a move is
  // reported as false.
  return solta.isAccepted() && solta.dropAction() == Qt::CopyAction;
}

// Puts plain text on the clipboard and presses Ctrl+V on the list, which is the keyboard way into
// the paste.
void colarTexto(Ambiente& a, const QString& texto) {
  QGuiApplication::clipboard()->setText(texto);
  QTest::keyClick(a.w->lstOrigem, Qt::Key_V, Qt::ControlModifier);
}

}  // namespace

// Each slot is one Qt Test case, and each one makes a fresh Ambiente, so the list, the log and the
// home folder do not carry over from one test to the next.
class TfrmOrigemDadosTest : public QObject {
  Q_OBJECT
 private slots:
  void oneWindowForTheProgramThatHidesOnClose() {
    Ambiente a;
    QVERIFY(a.w->isVisible());
    QCOMPARE(a.w->objectName(), QString("frmOrigemDados"));
    QCOMPARE(a.w->windowTitle(), QString("Origem dos dados"));
    TListviewFile::AdicionarArquivosLista(a.w->lstOrigem, QStringList{a.arquivo("a.csv")});
    // Fechar hides the window instead of destroying it, so instancia() keeps pointing at the same
    // object.
    QTest::mouseClick(a.w->btnFechar, Qt::LeftButton);
    QVERIFY(!a.w->isVisible());
    QCOMPARE(TfrmOrigemDados::instancia(), a.w);
    // "Iniciar" shows the same window with the same entries.
    QTest::mouseClick(a.principal.btnIniciar, Qt::LeftButton);
    QVERIFY(a.w->isVisible());
    QCOMPARE(TfrmOrigemDados::instancia(), a.w);
    QCOMPARE(a.nomes(), QStringList{"a.csv"});
  }

  // The action panel and the Zerar, Acoes and Excluir buttons follow the row count, while the open
  // and paste buttons stay visible even when the list is empty.
  void columnsAndButtonsShownOnlyWithEntries() {
    Ambiente a;
    QTreeWidgetItem* h = a.w->lstOrigem->headerItem();
    QCOMPARE((QStringList{h->text(0), h->text(1), h->text(2), h->text(3)}),
             (QStringList{"Origem", "Tipo", "Tamanho", "Caminho"}));
    auto vistos = [&] {
      return QList<bool>{a.w->pnAcoes->isVisible(), a.w->btnZerar->isVisible(), a.w->btnAcoes->isVisible(),
                         a.w->btnExcluir->isVisible()};
    };
    QCOMPARE(vistos(), (QList<bool>{false, false, false, false}));
    QVERIFY(a.w->btnAbrirAquivo->isVisible() && a.w->btnColar->isVisible());
    TListviewFile::AdicionarArquivosLista(a.w->lstOrigem, QStringList{a.arquivo("Relatorio.PDF")});
    QCOMPARE(vistos(), (QList<bool>{true, true, true, true}));
    const QTreeWidgetItem* it = a.w->lstOrigem->topLevelItem(0);
    QCOMPARE(it->text(0), QString("Relatorio.PDF"));
    // The type keeps the extension's case: ".PDF", not ".pdf".
    QCOMPARE(it->text(1), QString(".PDF"));
    // The 1-byte file shows as "1 KB": sizes are shown in whole KB with a floor of 1 (see
    // sizeRule).
    QCOMPARE(it->text(2), QString("1 KB"));
    QCOMPARE(it->text(3), pathToQ(a.dir / "Relatorio.PDF"));
    QVERIFY(!it->icon(0).isNull());
    QTest::mouseClick(a.w->btnZerar, Qt::LeftButton);
    QCOMPARE(a.w->lstOrigem->topLevelItemCount(), 0);
    QCOMPARE(vistos(), (QList<bool>{false, false, false, false}));
  }

  void everyControlHasItsNameAndAnAccessibleName() {
    Ambiente a;
    TListviewFile::AdicionarArquivosLista(a.w->lstOrigem, QStringList{a.arquivo("a.csv")});
    for (const char* nome : {"btnAbrirAquivo", "btnColar", "btnZerar", "btnAcoes", "btnExcluir", "lstOrigem",
                             "btnConverterArquivos", "btnFundir", "btnSeparar", "btnFechar", "pnAcoes", "popAbrir",
                             "popAcoes"}) {
      QObject* o = a.w->findChild<QObject*>(nome);
      QVERIFY2(o, nome);
      // Menus and the panel are exempt from the accessible-name check; every other named widget in
      // the list must have one.
      if (auto* wid = qobject_cast<QWidget*>(o); wid && !qobject_cast<QMenu*>(wid) && wid != a.w->pnAcoes)
        QVERIFY2(!wid->accessibleName().isEmpty(), nome);
    }
    QCOMPARE(a.w->btnFechar->accessibleName(), QString("Fechar"));
    // Tab walks the toolbar, the list, the actions, then "Fechar".
    QStringList ordem;
    QWidget* f = a.w->btnAbrirAquivo;
    // Walks the focus chain once around from btnAbrirAquivo, keeping only widgets that take Tab
    // focus and are visible in the window; the cap of 20 ends the loop if the chain never comes
    // back to the start.
    do {
      if ((f->focusPolicy() & Qt::TabFocus) && f->isVisibleTo(a.w)) ordem << f->objectName();
      f = f->nextInFocusChain();
    } while (f != a.w->btnAbrirAquivo && ordem.size() < 20);
    QCOMPARE(ordem, (QStringList{"btnAbrirAquivo", "btnColar", "btnZerar", "btnAcoes", "btnExcluir", "lstOrigem",
                                 "btnConverterArquivos", "btnFundir", "btnSeparar", "btnFechar"}));
    // Enter presses the button that has the focus.
    a.w->btnZerar->setFocus();
    // Return on the focused Zerar button clears the one row added above.
    QTest::keyClick(a.w->btnZerar, Qt::Key_Return);
    QCOMPARE(a.w->lstOrigem->topLevelItemCount(), 0);
  }

  // Duplicates are matched without regard to case, so DADOS.CSV is refused after dados.csv.
  void theDialogAddsOnceAndLogsADuplicateWhateverItsCase() {
    Ambiente a;
    const QString minusculo = a.arquivo("dados.csv");
    const QString maiusculo = a.arquivo("DADOS.CSV");
    // AdicionarArquivosLista returns how many files it added: 1 the first time, then 0 for the
    // same path again.
    QCOMPARE(TListviewFile::AdicionarArquivosLista(a.w->lstOrigem, QStringList{minusculo}), 1);
    QCOMPARE(TListviewFile::AdicionarArquivosLista(a.w->lstOrigem, QStringList{minusculo}), 0);
    QCOMPARE(a.w->lstOrigem->topLevelItemCount(), 1);
    QCOMPARE(a.linhasDeLog(QString::fromUtf8("O arquivo dados.csv já está na lista")), 1);
    // The single-string overload refuses the same way, which makes two duplicate lines in all.
    QCOMPARE(TListviewFile::AdicionarArquivosLista(a.w->lstOrigem, maiusculo), 0);
    QCOMPARE(a.w->lstOrigem->topLevelItemCount(), 1);
    QCOMPARE(a.linhasDeLog(QString::fromUtf8(kJaNaLista)), 2);
    // A text of paths: ";" and line breaks part them, blanks and missing files are skipped.
    const QString b = a.arquivo("b.txt");
    // Of "  b ;\n\n nao.txt" only b.txt is added, so the count is 1: the spaces are trimmed, the
    // empty piece between the line breaks is skipped and nao.txt does not exist.
    QCOMPARE(TListviewFile::AdicionarArquivosLista(a.w->lstOrigem, "  " + b + " ;\n\n" + pathToQ(a.dir / "nao.txt")), 1);
    QCOMPARE(a.nomes(), (QStringList{"dados.csv", "b.txt"}));
  }

  void theOpenDialogOffersTheCatalogueAndAddsWhatIsChosen() {
    Ambiente a;
    const QString csv = a.arquivo("vendas.csv");
    const QString exe = a.arquivo("programa.exe");
    QStringList filtros;
    qmguitest::whenModal(
        [&](QWidget* m) {
          auto* d = qobject_cast<QFileDialog*>(m);
          QVERIFY(d);
          filtros = d->nameFilters();
          d->setDirectory(pathToQ(a.dir.path()));
          // Two quoted names select both files at once, which the ExistingFiles mode allows.
          d->selectFile("\"vendas.csv\" \"programa.exe\"");
          static_cast<QDialog*>(d)->accept();
        },
        "QFileDialog");
    QTest::mouseClick(a.w->btnAbrirAquivo, Qt::LeftButton);
    QTRY_VERIFY(a.w->popAbrir->isVisible());
    // Navegarearrastararquivos2 is the popup entry that opens OpenDialog1; the modal handler above
    // answers the dialog.
    a.w->Navegarearrastararquivos2->trigger();
    a.w->popAbrir->hide();
    QCOMPARE(a.w->OpenDialog1->objectName(), QString("OpenDialog1"));
    QCOMPARE(a.w->OpenDialog1->fileMode(), QFileDialog::ExistingFiles);
    QCOMPARE(filtros.size(), static_cast<int>(qm::TFormatCatalogue::standard().dialogFilters().size()) + 1);
    QCOMPARE(filtros.first(), QString("Todos (*)"));
    QVERIFY(filtros.join('|').contains("Excel (*.xlsx *.xls"));
    // programa.exe is added as well: the filters do not limit what the dialog's selection adds.
    QCOMPARE(a.coluna(TListviewFile::colCaminho), (QStringList{csv, exe}));
  }

  // Bytes to the shown size: integer division by 1024 with a floor of 1 KB, e.g. 3071 / 1024 = 2,
  // while 0 and 1023 both give 1.
  void sizeRule_data() {
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QString>("tamanho");
    QTest::newRow("empty") << 0 << "1 KB";
    QTest::newRow("1023") << 1023 << "1 KB";
    QTest::newRow("2048") << 2048 << "2 KB";
    QTest::newRow("3071") << 3071 << "2 KB";
  }
  void sizeRule() {
    QFETCH(int, bytes);
    QFETCH(QString, tamanho);
    Ambiente a;
    const QString c = a.arquivo("f.bin", std::string(static_cast<std::size_t>(bytes), 'x'));
    // The same by every way in: the dialog, a drop and a paste of files.
    TListviewFile::AdicionarArquivosLista(a.w->lstOrigem, QStringList{c});
    a.w->soltar(urls({c}).get(), nullptr);  // a duplicate: not added
    // release() hands the mime data over to the clipboard, which takes ownership of it.
    QGuiApplication::clipboard()->setMimeData(urls({c}).release());
    QTest::keyClick(a.w->lstOrigem, Qt::Key_V, Qt::ControlModifier);
    // Two rows with the same size, the dialog's row and the pasted one, because a paste of files
    // does not refuse duplicates while the drop does.
    QCOMPARE(a.coluna(TListviewFile::colTamanho), (QStringList{tamanho, tamanho}));
  }

  // Pasting files skips the folder and does not refuse paths that are already listed, so a second
  // paste doubles the rows and logs no duplicate.
  void pastingFilesAlreadyListedAddsThemAgainAndSkipsFolders() {
    Ambiente a;
    const QString x = a.arquivo("x.png"), y = a.arquivo("y.exe");
    fs::create_directories(a.dir / "pasta");
    QGuiApplication::clipboard()->setMimeData(urls({x, pathToQ(a.dir / "pasta"), y}).release());
    QTest::mouseClick(a.w->btnColar, Qt::LeftButton);
    QCOMPARE(a.nomes(), (QStringList{"x.png", "y.exe"}));
    QTest::keyClick(a.w->lstOrigem, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(a.nomes(), (QStringList{"x.png", "y.exe", "x.png", "y.exe"}));
    QCOMPARE(a.linhasDeLog(QString::fromUtf8(kJaNaLista)), 0);
    // Copied files also carry their paths as text: the files win, no text file is made.
    QVERIFY(!fs::exists(a.home.dataFolder() / "tmp") || qmtest::listFiles(a.home.dataFolder() / "tmp").empty());
  }

  void droppingAFolderAddsTheFilesDirectlyInside() {
    Ambiente a;
    a.arquivo("pasta/um.csv");
    a.arquivo("pasta/dois.exe");
    a.arquivo("pasta/sub/fundo.csv");
    const QString solto = a.arquivo("solto.json");
    // A folder, a loose file and a path that does not exist; the last one adds nothing.
    auto dados = urls({pathToQ(a.dir / "pasta"), solto, pathToQ(a.dir / "sumiu.csv")});
    QVERIFY(soltarDeFora(a.w->lstOrigem->viewport(), dados.get()));
    QStringList nomes = a.nomes();
    // Three rows: um.csv and dois.exe from the folder's top level (sub/fundo.csv is not reached),
    // then solto.json after the folder's files.
    QCOMPARE(nomes.size(), 3);
    QCOMPARE(nomes.last(), QString("solto.json"));
    // Sorted, because this test does not fix the order of the folder's files.
    nomes.sort();
    QCOMPARE(nomes, (QStringList{"dois.exe", "solto.json", "um.csv"}));
    // Dropping again adds nothing and tells each one.
    QVERIFY(soltarDeFora(a.w->lstOrigem->viewport(), dados.get()));
    QCOMPARE(a.w->lstOrigem->topLevelItemCount(), 3);
    // Three duplicate lines, one for each file refused; the path that does not exist logs none.
    QCOMPARE(a.linhasDeLog(QString::fromUtf8(kJaNaLista)), 3);
    // Text alone is no drop.
    QMimeData texto;
    texto.setText("abc");
    QVERIFY(!soltarDeFora(a.w->lstOrigem->viewport(), &texto));
  }

  // Type is chosen from the trimmed text: "nome;idade" and "a\tb" give .csv, a brace object with
  // commas or a leading '[' gives .json, an upper-case <P> gives .html, an XML declaration wins
  // over html, and a plain word is .txt.
  void pastedTextIsTypedByItsContent_data() {
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("tipo");
    QTest::newRow("semicolon") << "nome;idade" << ".csv";
    QTest::newRow("tab") << "a\tb" << ".csv";
    QTest::newRow("brace with commas") << "{\"a\": 1, \"b\": 2}" << ".json";
    QTest::newRow("bracket") << "  [1, 2, 3]" << ".json";
    QTest::newRow("plain word") << "palavra" << ".txt";
    QTest::newRow("upper-case paragraph") << "um <P>texto</P>" << ".html";
    QTest::newRow("xml declaration with html") << "<?xml version=\"1.0\"?><html><p>x</p></html>" << ".xml";
  }
  void pastedTextIsTypedByItsContent() {
    QFETCH(QString, texto);
    QFETCH(QString, tipo);
    Ambiente a;
    // The surrounding breaks and spaces check that the text is trimmed before it is typed and
    // saved.
    colarTexto(a, "\r\n " + texto + " \n");
    QCOMPARE(a.w->lstOrigem->topLevelItemCount(), 1);
    const QString caminho = a.coluna(TListviewFile::colCaminho).first();
    QCOMPARE(QFileInfo(caminho).dir().absolutePath(), pathToQ(a.home.dataFolder() / "tmp"));
    // The name is the paste time as yyyy-MM-dd_hh-mm-ss, then an optional number in parentheses,
    // then the type's extension.
    QVERIFY2(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d(\\(\\d+\\))?\\" + tipo + "$")
                 .match(QFileInfo(caminho).fileName())
                 .hasMatch(),
             qPrintable(caminho));
    QCOMPARE(a.coluna(TListviewFile::colTipo), QStringList{tipo});
    // Saved trimmed, as UTF-8 with a byte-order mark.
    QCOMPARE(qmtest::readFile(pathFromQ(caminho)), "\xEF\xBB\xBF" + fromQ(texto.trimmed()));
  }

  void twoPastesInTheSameSecondKeepBothTexts() {
    Ambiente a;
    // Whatever second the pastes fall in, its name is taken already.
    const fs::path tmp = a.home.dataFolder() / "tmp";
    const QDateTime agora = QDateTime::currentDateTime();
    std::vector<fs::path> antigos;
    // Takes the five seconds starting now, so both pastes find their plain time-stamped name
    // already taken unless they run more than five seconds late.
    for (int s = 0; s < 5; ++s) {
      antigos.push_back(tmp / fromQ(agora.addSecs(s).toString("yyyy-MM-dd_hh-mm-ss") + ".txt"));
      qmtest::writeFile(antigos.back(), "antigo");
    }
    colarTexto(a, "primeiro");
    colarTexto(a, "segundo");
    const QStringList caminhos = a.coluna(TListviewFile::colCaminho);
    QCOMPARE(caminhos.size(), 2);
    QVERIFY(caminhos[0] != caminhos[1]);
    QCOMPARE(qmtest::readFile(pathFromQ(caminhos[0])), std::string("\xEF\xBB\xBF") + "primeiro");
    QCOMPARE(qmtest::readFile(pathFromQ(caminhos[1])), std::string("\xEF\xBB\xBF") + "segundo");
    // With the plain name taken, the first paste gets "(2)". The second gets "(3)" in the same
    // second, or "(2)" in the next second.
    for (const QString& c : caminhos) QVERIFY2(QFileInfo(c).fileName().contains("(2).txt") || QFileInfo(c).fileName().contains("(3).txt"), qPrintable(c));
    // The taken names were not overwritten: each old file still holds "antigo".
    for (const fs::path& p : antigos) QCOMPARE(qmtest::readFile(p), std::string("antigo"));
  }

  // An empty clipboard shows a message when the Colar button is used; whitespace pasted by Ctrl+V
  // shows nothing and adds nothing.
  void pastingNothingOrBlanks() {
    Ambiente a;
    QGuiApplication::clipboard()->clear();
    {
      // Scoped so that the first watcher is gone before the second one starts counting.
      qmguitest::ModalWatcher watcher(qmguitest::clickOk());
      QTest::mouseClick(a.w->btnColar, Qt::LeftButton);
      QCOMPARE(watcher.texts(), QStringList{QString::fromUtf8("Não há texto na área de transferência.")});
    }
    qmguitest::ModalWatcher watcher(qmguitest::clickOk());
    colarTexto(a, " \t\r\n ");
    QCOMPARE(watcher.count(), 0);
    QCOMPARE(a.w->lstOrigem->topLevelItemCount(), 0);
  }

  void aPasteThatCannotBeWrittenIsShownAndAddsNothing() {
    Ambiente a;
    // The data folder's "tmp" is a file: no folder can be made there.
    qmtest::writeFile(a.home.dataFolder() / "tmp", "não sou pasta");
    // Expects exactly one message box, answered with OK.
    qmguitest::ModalWatcher watcher(qmguitest::clickOk());
    colarTexto(a, "a;b");
    QCOMPARE(watcher.count(), 1);
    QVERIFY(watcher.texts().first().startsWith("Erro ao criar o arquivo: "));
    QCOMPARE(a.w->lstOrigem->topLevelItemCount(), 0);
  }

  void deleteRemovesTheSelectedEntries() {
    Ambiente a;
    TListviewFile::AdicionarArquivosLista(a.w->lstOrigem,
                                          QStringList{a.arquivo("a.csv"), a.arquivo("b.csv"), a.arquivo("c.csv")});
    a.w->lstOrigem->topLevelItem(0)->setSelected(true);
    a.w->lstOrigem->topLevelItem(2)->setSelected(true);
    a.w->lstOrigem->setFocus();
    // Delete removes rows 0 and 2 together, leaving b.csv.
    QTest::keyClick(a.w->lstOrigem, Qt::Key_Delete);
    QCOMPARE(a.nomes(), QStringList{"b.csv"});
    a.selecionar(0);
    QTest::mouseClick(a.w->btnExcluir, Qt::LeftButton);
    QCOMPARE(a.w->lstOrigem->topLevelItemCount(), 0);
    // With the last row gone, the action panel hides again.
    QVERIFY(!a.w->pnAcoes->isVisible());
  }

  void converterOpensAWizardAndHidesTheList() {
    Ambiente a;
    const QStringList caminhos{a.arquivo("b.xlsx"), a.arquivo("a.csv"), a.arquivo("c.pdf")};
    TListviewFile::AdicionarArquivosLista(a.w->lstOrigem, caminhos);
    // converter() opens a wizard directly. A QPointer holds it so the test can check that the
    // button then opens a different wizard and leaves this one alone.
    QPointer<TfrmConverterDados> antigo = a.w->converter();
    QVERIFY(antigo);
    QTest::mouseClick(a.principal.btnIniciar, Qt::LeftButton);
    QTest::mouseClick(a.w->btnConverterArquivos, Qt::LeftButton);
    QPointer<TfrmConverterDados> wiz;
    // The new wizard is the top-level TfrmConverterDados that is not antigo.
    for (QWidget* j : QApplication::topLevelWidgets())
      if (auto* c = qobject_cast<TfrmConverterDados*>(j); c && c != antigo) wiz = c;
    QVERIFY(wiz);
    QVERIFY(antigo);  // an earlier wizard is left alone
    QCOMPARE(wiz->gModo, QString("converter"));
    QCOMPARE(wiz->gListaArquivos, caminhos);
    QCOMPARE(wiz->CardPanel1->currentWidget(), wiz->Card1);
    QVERIFY(wiz->isVisible());
    QVERIFY(!a.w->isVisible());
    // The list window hides but keeps its three rows.
    QCOMPARE(a.w->lstOrigem->topLevelItemCount(), 3);
    // Both wizards are deleted here; QPointer turns into null if one is already gone, and deleting
    // null does nothing.
    delete wiz.data();
    delete antigo.data();
  }

  void separarCountsTheEntriesGroupedByLocale() {
    Ambiente a;
    const QLocale antes;
    // Brazilian Portuguese groups thousands with '.', so 1234 shows as "1.234"; the old default is
    // restored before any check can fail.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    for (int i = 0; i < 1234; ++i)
      TListviewFile::adicionar(a.w->lstOrigem, "/x/" + QString::number(i) + ".csv", "1 KB");
    std::unique_ptr<TfrmConverterDados> wiz(a.w->separar());
    QLocale::setDefault(antes);
    QVERIFY(wiz);
    QCOMPARE(wiz->gModo, QString("split"));
    QCOMPARE(wiz->CardPanel1->currentWidget(), wiz->cardSplitFiles);
    QCOMPARE(wiz->lbSplitTotalFiles->text(), QString("1.234"));
    QCOMPARE(wiz->gListaArquivos.size(), 1234);
  }

  void fundirRefusals_data() {
    QTest::addColumn<QStringList>("nomes");
    QTest::addColumn<QString>("mensagem");
    QTest::addColumn<QString>("linha");
    const QString mesmoTipo = QString::fromUtf8("Na fusão de arquivos, todos os arquivos precisam ser do mesmo tipo!");
    const QString suportados = QString::fromUtf8(
        "São suportados arquivos .pdf, .xlsx e .docx. Para fundir arquivos html, csv, json, xml e txt, use a função "
        "CONVERTER, na opção de dados estruturados, pois para estes formatos já existe a opção de fundir dados de uma "
        "forma ainda mais flexível");
    auto tipo = [](const char* t) {
      return QString::fromUtf8("Este tipo de arquivo (") + t + QString::fromUtf8(") não é suportado para esta operação");
    };
    // Types are compared with their case, so a.pdf with b.PDF counts as mixed.
    QTest::newRow("mixed types") << QStringList{"a.pdf", "b.xlsx"} << mesmoTipo << mesmoTipo;
    QTest::newRow("pdf in two cases") << QStringList{"a.pdf", "b.PDF"} << mesmoTipo << mesmoTipo;
    // Same type, but not pdf, xlsx or docx: the message box names the supported types, while the
    // log line names the refused extension, in lower case even for ".XLS".
    QTest::newRow("csv only") << QStringList{"a.csv", "b.csv"} << suportados << tipo(".csv");
    QTest::newRow("xls only") << QStringList{"a.XLS", "b.XLS"} << suportados << tipo(".xls");
    QTest::newRow("doc only") << QStringList{"a.doc"} << suportados << tipo(".doc");
  }
  void fundirRefusals() {
    QFETCH(QStringList, nomes);
    QFETCH(QString, mensagem);
    QFETCH(QString, linha);
    Ambiente a;
    QStringList caminhos;
    for (const QString& n : nomes) caminhos << a.arquivo(fromQ(n));
    TListviewFile::AdicionarArquivosLista(a.w->lstOrigem, caminhos);
    qmguitest::ModalWatcher watcher(qmguitest::clickOk());
    QTest::mouseClick(a.w->btnFundir, Qt::LeftButton);
    QCOMPARE(watcher.texts(), QStringList{mensagem});
    QCOMPARE(a.linhasDeLog(linha), 1);
    QVERIFY(a.w->isVisible());
    // A refusal opens no wizard, and the list window stays visible.
    for (QWidget* j : QApplication::topLevelWidgets()) QVERIFY(!qobject_cast<TfrmConverterDados*>(j));
  }

  void fundirStartsTheMergeOfItsType_data() {
    QTest::addColumn<QStringList>("nomes");
    QTest::addColumn<QString>("modo");
    QTest::newRow("pdf in capitals") << QStringList{"a.PDF", "b.PDF", "c.PDF"} << "fundir_pdf";
    QTest::newRow("xlsx") << QStringList{"a.xlsx", "b.xlsx"} << "fundir_excel";
    QTest::newRow("docx") << QStringList{"a.docx", "b.docx"} << "fundir_word";
  }
  void fundirStartsTheMergeOfItsType() {
    QFETCH(QStringList, nomes);
    QFETCH(QString, modo);
    Ambiente a;
    QStringList caminhos;
    for (const QString& n : nomes) caminhos << a.arquivo(fromQ(n));
    TListviewFile::AdicionarArquivosLista(a.w->lstOrigem, caminhos);
    // One second of slack on each side, because the destination is stamped in whole seconds during
    // fundir().
    const QDateTime antes = QDateTime::currentDateTime().addSecs(-1);
    std::unique_ptr<TfrmConverterDados> wiz(a.w->fundir());
    const QDateTime depois = QDateTime::currentDateTime().addSecs(1);
    QVERIFY(wiz);
    QCOMPARE(wiz->gModo, modo);
    QCOMPARE(wiz->gListaArquivos, caminhos);
    // Each mode has its own card, count label and destination edit; these picks choose the pdf,
    // excel or word set by mode.
    QWidget* cartao = modo == "fundir_pdf" ? wiz->cardMergePdf : modo == "fundir_excel" ? wiz->cardMergeExcel
                                                                                         : wiz->cardMergeWord;
    QLabel* qtd = modo == "fundir_pdf" ? wiz->lbPDFQtd : modo == "fundir_excel" ? wiz->lbExcelQtd : wiz->lbWordQtd;
    QLineEdit* destino = modo == "fundir_pdf"     ? wiz->edtPDFDestino
                         : modo == "fundir_excel" ? wiz->edtExcelDestino
                                                  : wiz->edtWordDestino;
    QCOMPARE(wiz->CardPanel1->currentWidget(), cartao);
    QCOMPARE(qtd->text(), QString::number(nomes.size()));
    // The default destination is the time of the call, as yyyy-MM-dd_hh-mm-ss.
    const QDateTime quando = QDateTime::fromString(destino->text(), "yyyy-MM-dd_hh-mm-ss");
    QVERIFY2(quando.isValid() && quando >= antes && quando <= depois, qPrintable(destino->text()));
    QVERIFY(!a.w->isVisible());
  }

  void viewAsTextShowsWhatTheCommandLineShows() {
    Ambiente a;
    TListviewFile::AdicionarArquivosLista(
        a.w->lstOrigem, QStringList{a.arquivo("t.csv", "nome;idade\r\nAna;30\r\n"),
                                    a.arquivo("t.json", "[{\"nome\":\"Ana\",\"idade\":30}]")});
    a.selecionar(0);
    a.w->Exibircomotexto1->trigger();
    // The reading goes on elsewhere while the window shows it is busy.
    QVERIFY(a.w->lendoTexto());
    QVERIFY(a.w->pnLendo->isVisible());
    // The action stays disabled while a read is running.
    QVERIFY(!a.w->Exibircomotexto1->isEnabled());
    QTRY_VERIFY(a.w->textoAberto());
    QVERIFY(!a.w->pnLendo->isVisible());
    TfrmInput* t = a.w->textoAberto();
    QVERIFY(t->isVisible() && t->isModal());
    QVERIFY(t->mmoInput->isReadOnly());
    QVERIFY(QFontInfo(t->mmoInput->font()).fixedPitch());
    // For the csv, the first line is "##" and a time stamp; for the json file below it is
    // "##Table1".
    const QStringList linhas = t->mmoInput->toPlainText().split('\n');
    QVERIFY2(QRegularExpression("^##\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d$").match(linhas.first()).hasMatch(),
             qPrintable(linhas.first()));
    // The csv's fields come back quoted and separated by ';', and the shown text holds no '\r'.
    QVERIFY(t->mmoInput->toPlainText().contains("\"Ana\";\"30\""));
    QVERIFY(!t->mmoInput->toPlainText().contains('\r'));
    QCOMPARE(t->lbTitle->text(), QString("t.csv"));
    // Escape closes the text window, and textoAberto() becomes null once the window is gone.
    QTest::keyClick(t, Qt::Key_Escape);
    QTRY_VERIFY(!a.w->textoAberto());

    a.selecionar(1);
    a.w->Exibircomotexto1->trigger();
    QTRY_VERIFY(a.w->textoAberto());
    QVERIFY(a.w->textoAberto()->mmoInput->toPlainText().startsWith("##Table1"));
    QTest::mouseClick(a.w->textoAberto()->btnFechar, Qt::LeftButton);
    QTRY_VERIFY(!a.w->textoAberto());
  }

  void viewAsTextRefusesWhatItCannotShow_data() {
    QTest::addColumn<QString>("caso");
    QTest::newRow("no selection") << "nada";
    QTest::newRow("file deleted meanwhile") << "apagado";
    QTest::newRow("unsupported type") << "exe";
  }
  void viewAsTextRefusesWhatItCannotShow() {
    QFETCH(QString, caso);
    Ambiente a;
    const QString csv = a.arquivo("apagar.csv", "a;b\r\n1;2\r\n");
    TListviewFile::AdicionarArquivosLista(a.w->lstOrigem, QStringList{csv, a.arquivo("p.exe")});
    // Each case fails the same way: no row is selected, or the csv is deleted after it was listed,
    // or the exe is selected.
    if (caso == "apagado") {
      a.selecionar(0);
      fs::remove(pathFromQ(csv));
    } else if (caso == "exe") {
      a.selecionar(1);
    }
    qmguitest::ModalWatcher watcher(qmguitest::clickOk());
    a.w->Exibircomotexto1->trigger();
    // All three cases show the catalogue's one unsupported-view message, and no read starts.
    QCOMPARE(watcher.texts(), QStringList{toQ(qm::TFormatCatalogue::standard().unsupportedViewMessage())});
    QVERIFY(watcher.texts().first().startsWith(
        QString::fromUtf8("O arquivo selecionado não é de um tipo suportado. Preste atenção na extensão do arquivo. "
                          "Precisa ser .docx, .xlsx, .pdf, .csv, .txt, .html, .json, .xml")));
    QVERIFY(!a.w->lendoTexto());
    QVERIFY(!a.w->textoAberto());
  }

  void aReaderErrorIsLoggedAndShownWithoutTextWindow() {
    Ambiente a;
    TListviewFile::AdicionarArquivosLista(a.w->lstOrigem, QStringList{a.arquivo("ruim.json", "{isto nao e json")});
    a.selecionar(0);
    qmguitest::ModalWatcher watcher(qmguitest::clickOk());
    a.w->Exibircomotexto1->trigger();
    // The reader's failure arrives later, so the test waits for both the message and the end of
    // the read.
    QTRY_COMPARE(watcher.count(), 1);
    QTRY_VERIFY(!a.w->lendoTexto());
    QVERIFY(!a.w->textoAberto());
    QVERIFY(!a.principal.mmoLog->toPlainText().trimmed().isEmpty());
  }

  void converterSelecionadosAddsByTheDialogsRules() {
    Ambiente a;
    const QString ja = a.arquivo("saida/ja.csv"), novo = a.arquivo("saida/novo.xlsx");
    TListviewFile::AdicionarArquivosLista(a.w->lstOrigem, QStringList{ja});
    // The list window is hidden first, and the converter action in the output window shows it
    // again.
    a.w->hide();
    TfrmSaida s;
    s.show();
    s.ListFilesFromDirectory(pathToQ(a.dir / "saida"));
    s.lstFiles->selectAll();
    // Converter in TfrmSaida adds the selected files by the dialog's duplicate rule: ja.csv is
    // logged, and only novo.xlsx is appended.
    QTest::mouseClick(s.btnConverter, Qt::LeftButton);
    QCOMPARE(a.w->lstOrigem->topLevelItemCount(), 2);
    QCOMPARE(a.coluna(TListviewFile::colCaminho).last(), novo);
    QCOMPARE(a.linhasDeLog(QString::fromUtf8("O arquivo ja.csv já está na lista")), 1);
    QVERIFY(a.w->isVisible());
  }

  // No Ambiente here: the main window exists but the list window has not been opened, so Converter
  // must create it with the main window as its parent.
  void converterSelecionadosMakesTheListWhenNoneExists() {
    qmguitest::ScopedHome home;
    qmtest::TempDir dir;
    qmtest::writeFile(dir / "x.csv", "a");
    TfrmPrincipal principal(home.root() / "lang");
    QVERIFY(!TfrmOrigemDados::instancia());
    TfrmSaida s;
    s.ListFilesFromDirectory(pathToQ(dir.path()));
    s.lstFiles->selectAll();
    s.btnConverter->click();
    TfrmOrigemDados* w = TfrmOrigemDados::instancia();
    QVERIFY(w);
    QCOMPARE(w->parent(), &principal);
    QVERIFY(w->isVisible());
    QCOMPARE(w->lstOrigem->topLevelItemCount(), 1);
  }

  void draggingFromTheOutputListCopiesNewEntries() {
    Ambiente a;
    const QString ja = a.arquivo("saida/ja.csv");
    a.arquivo("saida/novo.PDF");
    TListviewFile::AdicionarArquivosLista(a.w->lstOrigem, QStringList{ja});
    TfrmSaida s;
    s.ListFilesFromDirectory(pathToQ(a.dir / "saida"));
    s.lstFiles->selectAll();
    // A drop whose source is the output list and that carries no mime data. The selected rows are
    // copied with their name, type, path and icon, and a path already listed is refused with a log
    // line.
    a.w->soltar(nullptr, s.lstFiles);
    QCOMPARE(a.w->lstOrigem->topLevelItemCount(), 2);
    const QTreeWidgetItem* copia = a.w->lstOrigem->topLevelItem(1);
    QCOMPARE(copia->text(0), QString("novo.PDF"));
    QCOMPARE(copia->text(1), QString(".PDF"));
    QCOMPARE(copia->text(3), pathToQ(a.dir / "saida" / "novo.PDF"));
    QVERIFY(!copia->icon(0).isNull());
    QCOMPARE(a.linhasDeLog(QString::fromUtf8(kJaNaLista)), 1);
    // The output window keeps its entries.
    QCOMPARE(s.lstFiles->topLevelItemCount(), 2);
  }

  void novoInTheProjectsWindowShowsTheList() {
    Ambiente a;
    a.w->hide();
    // Opens the database before the projects window is made.
    a.dtm.banco().abrirBD();
    QPointer<TfrmProjetos> p = new TfrmProjetos(&a.dtm);
    p->show();
    QTest::mouseClick(p->btnNovo, Qt::LeftButton);
    QVERIFY(a.w->isVisible());
    // The projects window closes after Novo and is deleted, so the QPointer turns into null.
    QTRY_VERIFY(p.isNull());
  }
};
QM_GUI_TEST(TfrmOrigemDadosTest)
#include "TfrmOrigemDadosTest.moc"
