/*
 * Drives the projects window against a real database in a throwaway home folder. Each test builds
 * an Ambiente, which stops the data module's start timer, opens the database, and saves five
 * projects with fixed creation dates. All of them except "zeta" get a 100-byte output file. It
 * then reloads the table and shows a TfrmProjetos on it. The tests then work the window through
 * clicks and key presses: filtering, sorting by header clicks, editing through the modal dialog,
 * deleting to the trash with the shared progress window, listing folders, and opening new windows.
 * After each step they check the shared table model, the store, the file system and the main
 * window's log.
 */
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <filesystem>
#include <memory>

#include "app/QtText.h"
#include "app/TdtmPrincipal.h"
#include "app/TfrmPrincipal.h"
#include "app/ui/TfrmProgresso.h"
#include "files/TfrmSaida.h"
#include "gui/GuiTest.h"
#include "gui/GuiTestSupport.h"
#include "projects/TProjectsModel.h"
#include "projects/TfrmProjetoEdit.h"
#include "projects/TfrmProjetos.h"
#include "store/TProjectStore.h"
#include "support/ReadOnlyPath.h"

using namespace qm::gui;
namespace fs = std::filesystem;

namespace {

// Five projects with output folders, the main window, its data module and
// a projects window on them.
struct Ambiente {
  qmguitest::ScopedHome home;
  TfrmPrincipal principal{home.root() / "lang"};
  TdtmPrincipal dtm{&principal};
  std::vector<long long> ids;
  // A QPointer becomes null when the window closes and frees itself, as in the "novo" test;
  // deleting a null pointer does nothing.
  QPointer<TfrmProjetos> w;

  Ambiente() {
    // Stopped first so the data module's start timer cannot fire in the middle of a test.
    dtm.tmInicio->stop();
    dtm.banco().abrirBD();
    qm::TProjectStore store(dtm.banco());
    const char* dados[][3] = {
        {"Vendas ABC", "Conversão de 3 arquivos para .xlsx", "2024-01-05 10:00:00.000"},
        {"compras", "fusão abc", "2023-06-01 08:00:00.000"},
        {"Relatório", "nada", "2024-03-01 09:30:00.000"},
        {"bbb", "texto b", "2022-12-31 23:59:59.000"},
        {"zeta", "sem pasta", "2024-02-10 12:00:00.000"},
    };
    for (const auto& d : dados) {
      const long long id = store.salvarProjeto(d[0], d[1]);
      // Overwrites the creation date so that date order differs from insertion order: bbb (2022)
      // is the oldest and Relatório (2024-03-01) the newest.
      store.editarProjeto(id, {{"data_cadastro", d[2]}});
      ids.push_back(id);
      // "zeta" gets no folder, so deleting it shows that a missing folder does not stop the
      // deletion.
      if (std::string(d[0]) != "zeta") qmtest::writeFile(pasta(id) / "saida.csv", std::string(100, 'x'));
    }
    dtm.reabrirProjetos();
    w = new TfrmProjetos(&dtm);
    w->show();
  }
  ~Ambiente() { delete w.data(); }
  fs::path pasta(long long id) const { return qm::TProjectStore::pastaProjeto(id); }
  QStringList coluna(int c) const {
    QStringList l;
    // Reads the displayed text of column c for every row, in the model's current order.
    for (int r = 0; r < dtm.tbProjetos->rowCount(); ++r) l << dtm.tbProjetos->data(dtm.tbProjetos->index(r, c), Qt::DisplayRole).toString();
    return l;
  }
  QStringList nomes() const { return coluna(TProjectsModel::colNome); }
  void selecionar(std::initializer_list<int> rows) {
    // Rows are selected whole, and in the order given; the deletion tests rely on that order.
    w->dbgProjetos->clearSelection();
    for (int r : rows)
      w->dbgProjetos->selectionModel()->select(dtm.tbProjetos->index(r, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  void clicarTitulo(int col) {
    QHeaderView* h = w->dbgProjetos->horizontalHeader();
    // Clicks 5 pixels into the column's header section, in viewport coordinates.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(col) + 5, 5));
  }
  QStringList logLines() const { return principal.mmoLog->toPlainText().split('\n'); }
};

}  // namespace

class TfrmProjetosTest : public QObject {
  Q_OBJECT
 private slots:
  void newestFirstAtStart() {
    Ambiente a;
    // Ids only grow, so the newest-first start order is by id, highest first: zeta was saved last
    // and shows first.
    QCOMPARE(a.nomes(), (QStringList{"zeta", "bbb", QString::fromUtf8("Relatório"), "compras", "Vendas ABC"}));
    QCOMPARE(a.w->dbgProjetos->currentIndex().row(), 0);
  }

  void filterStrip_data() {
    QTest::addColumn<QString>("filtro");
    QTest::addColumn<QStringList>("nomes");
    QTest::newRow("any case, name or description")
        << "abc" << QStringList{"compras", "Vendas ABC"};
    // Separate terms match either term; the result keeps the order by id, highest first (zeta,
    // then bbb).
    QTest::newRow("two terms") << "zeta bbb" << QStringList{"zeta", "bbb"};
    // Quotes keep the blank inside the term, so only bbb's description "texto b" matches.
    QTest::newRow("quoted term with a blank") << "\"texto b\"" << QStringList{"bbb"};
    // A single quote inside a term matches nothing and does not break the query.
    QTest::newRow("quote inside a term") << "d'x" << QStringList{};
    // "%" is matched as a literal character rather than a wildcard, so no project matches.
    QTest::newRow("percent is literal") << "%" << QStringList{};
  }
  void filterStrip() {
    QFETCH(QString, filtro);
    QFETCH(QStringList, nomes);
    Ambiente a;
    QVERIFY(a.w->pnMensagemGeral->isHidden());
    QTest::keyClicks(a.w->edtFiltroMsg, filtro);
    QTest::keyClick(a.w->edtFiltroMsg, Qt::Key_Return);
    QCOMPARE(a.nomes(), nomes);
    // After a filter the message panel shows and the filter text stays selected; a click on the
    // panel clears the filter and brings back all five rows.
    QVERIFY(!a.w->pnMensagemGeral->isHidden());
    QCOMPARE(a.w->edtFiltroMsg->selectedText(), filtro);
    QTest::mouseClick(a.w->pnMensagemGeral, Qt::LeftButton);
    QCOMPARE(a.nomes().size(), 5);
    QVERIFY(a.w->pnMensagemGeral->isHidden());
    QCOMPARE(a.w->edtFiltroMsg->text(), QString());
  }

  void blankFilterShowsEverythingNewestFirst() {
    Ambiente a;
    // A filter of blanks only counts as no filter.
    QTest::keyClicks(a.w->edtFiltroMsg, "   ");
    QTest::mouseClick(a.w->btnFiltrar, Qt::LeftButton);
    QCOMPARE(a.nomes().first(), QString("zeta"));
    QCOMPARE(a.nomes().size(), 5);
  }

  void titleClicksToggleTheSort() {
    Ambiente a;
    // The first click on the date sorts it ascending; the shown date drops the milliseconds, so
    // bbb's "2022-12-31 23:59:59" comes first.
    a.clicarTitulo(TProjectsModel::colData);
    QCOMPARE(a.dtm.tbProjetos->IndexFieldNames(), QString("data_cadastro"));
    QCOMPARE(a.coluna(TProjectsModel::colData).first(), QString("2022-12-31 23:59:59"));
    // The current row is moved away from the top, so the next check can show that a re-sort puts
    // it back on row 0.
    a.w->dbgProjetos->setCurrentIndex(a.dtm.tbProjetos->index(3, 0));
    a.clicarTitulo(TProjectsModel::colData);
    QCOMPARE(a.dtm.tbProjetos->IndexFieldNames(), QString("data_cadastro:D"));
    QCOMPARE(a.coluna(TProjectsModel::colData).first(), QString("2024-03-01 09:30:00"));
    QCOMPARE(a.w->dbgProjetos->currentIndex().row(), 0);  // back to the first row
    a.clicarTitulo(TProjectsModel::colData);
    QCOMPARE(a.dtm.tbProjetos->IndexFieldNames(), QString("data_cadastro"));
    a.clicarTitulo(TProjectsModel::colNome);
    QCOMPARE(a.dtm.tbProjetos->IndexFieldNames(), QString("nome"));
    // bbb coming first shows that names starting with a capital do not sort ahead of lowercase
    // ones.
    QCOMPARE(a.nomes().first(), QString("bbb"));
    // A filter keeps the chosen order.
    QTest::keyClicks(a.w->edtFiltroMsg, "abc");
    QTest::keyClick(a.w->edtFiltroMsg, Qt::Key_Return);
    QCOMPARE(a.nomes(), (QStringList{"compras", "Vendas ABC"}));
    a.clicarTitulo(TProjectsModel::colNome);
    // The filtered rows keep the name order, and another click on the same title reverses them.
    QCOMPARE(a.nomes(), (QStringList{"Vendas ABC", "compras"}));
  }

  void editSavesTheDayAtMidnight() {
    Ambiente a;
    a.w->dbgProjetos->setCurrentIndex(a.dtm.tbProjetos->index(2, 0));  // Relatório
    const long long id = a.dtm.tbProjetos->row(2).id_projeto;
    // The handler runs on the next modal dialog. It checks that the dialog is filled from the
    // current project and has focus on the name. It then changes all three fields and saves; the
    // date is stored with a time of 00:00:00.000.
    qmguitest::whenModal([](QWidget* m) {
      auto* d = qobject_cast<TfrmProjetoEdit*>(m);
      QVERIFY(d);
      QCOMPARE(d->edtNome->text(), QString::fromUtf8("Relatório"));
      QCOMPARE(d->mmoDescricao->toPlainText(), QString("nada"));
      QCOMPARE(d->dtpData->date(), QDate(2024, 3, 1));
      QCOMPARE(d->focusWidget(), d->edtNome);
      d->dtpData->setDate(QDate(2023, 5, 17));
      d->edtNome->setText("Renomeado");
      d->mmoDescricao->setPlainText("linha 1\nlinha 2");
      QTest::mouseClick(d->btnSalvar, Qt::LeftButton);
    });
    QTest::mouseClick(a.w->btnEditar, Qt::LeftButton);
    const auto row = qm::TProjectStore(a.dtm.banco()).carregarProjeto(id);
    QCOMPARE(toQ(row->data_cadastro), QString("2023-05-17 00:00:00.000"));
    QCOMPARE(toQ(row->nome), QString("Renomeado"));
    QCOMPARE(toQ(row->descricao), QString("linha 1\nlinha 2"));
    QVERIFY(a.nomes().contains("Renomeado"));
    // After the reload the current row follows the edited project by its id, not by its old
    // position.
    QCOMPARE(a.w->dbgProjetos->currentIndex().row(), a.dtm.tbProjetos->rowOfId(id));
  }

  void cancelledEditChangesNothing() {
    Ambiente a;
    qmguitest::whenModal([](QWidget* m) {
      auto* d = qobject_cast<TfrmProjetoEdit*>(m);
      d->edtNome->setText("outro");
      QTest::mouseClick(d->btnCancelar, Qt::LeftButton);
    });
    // The menu action opens the same dialog as the button, on the current row, which is zeta;
    // cancelling keeps its name.
    a.w->Editar1->trigger();
    QCOMPARE(a.nomes().first(), QString("zeta"));
  }

  void editOfAVanishedProjectKeepsDesignValuesAndSavesNothing() {
    Ambiente a;
    // Id 99999 does not exist, so the dialog keeps its empty name and today's date, and saving
    // creates no row.
    TfrmProjetoEdit d(a.dtm.banco(), 99999);
    QCOMPARE(d.edtNome->text(), QString());
    QCOMPARE(d.dtpData->date(), QDate::currentDate());
    d.edtNome->setText("x");
    d.salvar();
    QVERIFY(!qm::TProjectStore(a.dtm.banco()).carregarProjeto(99999));
  }

  void deletingSelectedProjectsMovesTheirFoldersToTheTrash() {
    Ambiente a;
    // zeta (no folder), Relatório, Vendas ABC
    const long long zeta = a.dtm.tbProjetos->row(0).id_projeto, rel = a.dtm.tbProjetos->row(2).id_projeto,
                    vendas = a.dtm.tbProjetos->row(4).id_projeto;
    // Rows 0, 2 and 4 are zeta, Relatório and Vendas ABC in the newest-first order.
    a.selecionar({0, 2, 4});
    // The watcher clicks OK on every modal and records each one's text; only the warning question
    // appears.
    qmguitest::ModalWatcher watcher(qmguitest::clickOk());
    QTest::mouseClick(a.w->btnExcluir, Qt::LeftButton);
    QCOMPARE(watcher.count(), 1);
    QVERIFY(watcher.texts().first().startsWith(QString::fromUtf8("Atenção: Ao apagar um projeto")));
    QCOMPARE(a.nomes(), (QStringList{"bbb", "compras"}));
    qm::TProjectStore store(a.dtm.banco());
    for (long long id : {zeta, rel, vendas}) QVERIFY(!store.carregarProjeto(id));
    QVERIFY(!fs::exists(a.pasta(rel)));
    QVERIFY(!fs::exists(a.pasta(vendas)));
    // Each folder moves to the trash's files folder under its project id, with its contents
    // intact.
    QVERIFY(fs::exists(a.home.trashFiles() / std::to_string(rel) / "saida.csv"));
    QVERIFY(fs::exists(a.home.trashFiles() / std::to_string(vendas) / "saida.csv"));
    // The last selected row goes first.
    const QStringList log = a.logLines();
    QCOMPARE(log.size(), 3);
    QVERIFY(log[0].endsWith("Excluindo " + QString::number(vendas)));
    QVERIFY(log[1].endsWith("Excluindo " + QString::number(rel)));
    QVERIFY(log[2].endsWith("Excluindo " + QString::number(zeta)));
    // The shared progress window is left finished, with its close timer running, and the projects
    // window is enabled again.
    TfrmProgresso* p = TfrmProgresso::instancia();
    QCOMPARE(p->pnTitle->text(), QString("Fim do processamento"));
    QVERIFY(p->btnOk->isEnabled());
    QVERIFY(p->tmFechar->isActive());
    QVERIFY(a.w->isEnabled());
  }

  void deletingOneProjectOpensNoProgressWindow_data() {
    QTest::addColumn<bool>("selecionada");
    QTest::newRow("the one selected row") << true;
    QTest::newRow("the current row, none selected") << false;
  }
  void deletingOneProjectOpensNoProgressWindow() {
    QFETCH(bool, selecionada);
    Ambiente a;
    TfrmProgresso* p = TfrmProgresso::instancia();
    // The progress window is shared between tests, so it is hidden first to leave its visibility
    // to this test alone.
    p->hide();
    const long long rel = a.dtm.tbProjetos->row(2).id_projeto;
    if (selecionada) {
      a.selecionar({2});
    } else {
      a.w->dbgProjetos->clearSelection();
      a.w->dbgProjetos->selectionModel()->setCurrentIndex(a.dtm.tbProjetos->index(2, 0),
                                                          QItemSelectionModel::NoUpdate);
    }
    bool progressoVisto = false;
    // Any change to the progress bar would show that a gauge was used for a single deletion.
    auto conn = connect(p->progress1, &QProgressBar::valueChanged, this, [&] { progressoVisto = true; });
    qmguitest::ModalWatcher watcher(qmguitest::clickOk());
    QTest::mouseClick(a.w->btnExcluir, Qt::LeftButton);
    disconnect(conn);
    QCOMPARE(watcher.count(), 1);  // the question only
    QVERIFY(!p->isVisible());
    QVERIFY(!progressoVisto);
    QVERIFY(!qm::TProjectStore(a.dtm.banco()).carregarProjeto(rel));
    QVERIFY(!fs::exists(a.pasta(rel)));
    QCOMPARE(a.nomes().size(), 4);
    QVERIFY(a.logLines().last().endsWith("Excluindo " + QString::number(rel)));
  }

  // At 1366x768 the projects window shows a date and a run's default
  // project name whole, needs no scroll bar while the columns fit, and
  // marks the column the rows are sorted by.
  void columnsFitWhatTheyShow() {
    Ambiente a;
    qm::TProjectStore store(a.dtm.banco());
    // An empty name gets a default "projeto ..." name, the one a run gives.
    const long long id = store.salvarProjeto("", "");
    a.dtm.reabrirProjetos();
    QVERIFY(a.dtm.tbProjetos->row(0).nome.starts_with("projeto "));
    QCOMPARE(a.dtm.tbProjetos->row(0).id_projeto, id);
    QVERIFY(QTest::qWaitForWindowExposed(a.w));
    QTableView* g = a.w->dbgProjetos;
    for (int c : {TProjectsModel::colId, TProjectsModel::colData, TProjectsModel::colNome}) {
      // The cast reaches the public declaration in QAbstractItemView; the call still dispatches to
      // the table view's own override.
      QVERIFY2(g->columnWidth(c) >= static_cast<QAbstractItemView*>(g)->sizeHintForColumn(c), qPrintable(QString::number(c)));
      QVERIFY(g->columnWidth(c) >= g->horizontalHeader()->sectionSizeHint(c));
    }
    // QTRY gives the layout time to settle before the scroll range is read.
    QTRY_COMPARE(g->horizontalScrollBar()->maximum(), 0);
    QVERIFY(a.w->frameGeometry().width() <= 1366 && a.w->frameGeometry().height() <= 768);
  }

  void theSortedColumnCarriesTheIndicator() {
    Ambiente a;
    QHeaderView* h = a.w->dbgProjetos->horizontalHeader();
    QVERIFY(h->isSortIndicatorShown());
    // Newest first: by id, highest on top.
    QCOMPARE(h->sortIndicatorSection(), int(TProjectsModel::colId));
    QCOMPARE(h->sortIndicatorOrder(), Qt::DescendingOrder);
    a.clicarTitulo(TProjectsModel::colNome);
    QTRY_COMPARE(h->sortIndicatorSection(), int(TProjectsModel::colNome));
    QTRY_COMPARE(h->sortIndicatorOrder(), Qt::AscendingOrder);
    QCOMPARE(a.nomes().first(), QString("bbb"));
    a.clicarTitulo(TProjectsModel::colNome);
    QTRY_COMPARE(h->sortIndicatorOrder(), Qt::DescendingOrder);
    QCOMPARE(h->sortIndicatorSection(), int(TProjectsModel::colNome));
    QCOMPARE(a.nomes().first(), QString("zeta"));
    a.clicarTitulo(TProjectsModel::colData);
    QTRY_COMPARE(h->sortIndicatorSection(), int(TProjectsModel::colData));
    QTRY_COMPARE(h->sortIndicatorOrder(), Qt::AscendingOrder);
    // Reloading the projects resets the sort to id, highest first.
    a.dtm.reabrirProjetos();
    QTRY_COMPARE(h->sortIndicatorSection(), int(TProjectsModel::colId));
    QTRY_COMPARE(h->sortIndicatorOrder(), Qt::DescendingOrder);
  }

  void answeringNoDeletesNothing() {
    Ambiente a;
    a.selecionar({1});
    // Clicking "btnCancelar" in the question answers no.
    qmguitest::ModalWatcher watcher(qmguitest::clickButton("btnCancelar"));
    QTest::mouseClick(a.w->btnExcluir, Qt::LeftButton);
    QCOMPARE(watcher.count(), 1);
    // All five rows remain.
    QCOMPARE(a.nomes().size(), 5);
  }

  void cancellingLeavesTheRowBeingProcessedAndTheRest() {
    Ambiente a;
    // Rows 2, 3 and 4 are Relatório, compras and Vendas ABC; Vendas ABC, the last selected, is
    // processed first.
    const long long rel = a.dtm.tbProjetos->row(2).id_projeto, vendas = a.dtm.tbProjetos->row(4).id_projeto,
                    compras = a.dtm.tbProjetos->row(3).id_projeto;
    a.selecionar({2, 3, 4});
    TfrmProgresso* p = TfrmProgresso::instancia();
    // The user presses "Cancelar" while the first row is under way; the
    // question it asks is answered "Sim" by the watcher.
    auto once = std::make_shared<bool>(false);
    auto conn = connect(p->progress1, &QProgressBar::valueChanged, this, [p, once](int v) {
      if (v == 1 && !*once) {
        *once = true;
        QTest::mouseClick(p->btnCancelar, Qt::LeftButton);
      }
    });
    qmguitest::ModalWatcher watcher(qmguitest::clickOk());
    QTest::mouseClick(a.w->btnExcluir, Qt::LeftButton);
    disconnect(conn);
    // Two modals appear: the delete question, then the cancel question, both answered OK.
    QCOMPARE(watcher.count(), 2);
    QCOMPARE(watcher.texts()[1], QString("Cancelar o processamento atual"));
    QVERIFY(p->gCancelou);
    QCOMPARE(a.nomes().size(), 5);  // nothing deleted from the table
    // Vendas ABC's folder was already in the trash when the cancel took effect, yet its row stays
    // and only one log line was written.
    QVERIFY(!fs::exists(a.pasta(vendas)));  // but the first folder went to the trash
    QVERIFY(fs::exists(a.pasta(compras)));
    QVERIFY(fs::exists(a.pasta(rel)));
    QCOMPARE(a.logLines().size(), 1);
    QVERIFY(p->mmoStatus->toPlainText().contains("Processamento cancelado"));
  }

  void aFolderThatCannotGoToTheTrashStopsTheDeletion() {
    Ambiente a;
    const long long vendas = a.dtm.tbProjetos->row(4).id_projeto;
    a.selecionar({3, 4});
    // With the output folder read-only, moving a project folder to the trash fails; the test is
    // skipped where that cannot be arranged.
    qmtest::ReadOnlyPath ro(a.home.dataFolder() / "out");
    if (!ro.active) QSKIP("cannot make a folder read-only here");
    qmguitest::ModalWatcher watcher(qmguitest::clickOk());
    QTest::mouseClick(a.w->btnExcluir, Qt::LeftButton);
    QCOMPARE(watcher.count(), 2);  // the question, then the error
    // Rows 3 and 4 are selected, so Vendas ABC is tried first and its id appears in the error
    // message; nothing is deleted after it.
    QVERIFY2(watcher.texts()[1].contains(QString::number(vendas)), qPrintable(watcher.texts()[1]));
    QCOMPARE(a.nomes().size(), 5);
    QVERIFY(fs::exists(a.pasta(vendas)));
    QVERIFY(a.w->isEnabled());
    QVERIFY(a.principal.mmoLog->toPlainText().contains(QString::number(vendas)));
  }

  void anEmptyTableIsLogged() {
    Ambiente a;
    // A filter that matches nothing leaves the table empty, and a delete on it is logged instead
    // of asking.
    QTest::keyClicks(a.w->edtFiltroMsg, "nenhum projeto assim");
    QTest::keyClick(a.w->edtFiltroMsg, Qt::Key_Return);
    qmguitest::ModalWatcher watcher(qmguitest::clickOk());
    QTest::mouseClick(a.w->btnExcluir, Qt::LeftButton);
    QVERIFY(a.logLines().last().endsWith(QString::fromUtf8("A tabela está vazia")));
  }

  void verPastaListsTheProjectsFiles() {
    Ambiente a;
    a.w->dbgProjetos->setCurrentIndex(a.dtm.tbProjetos->index(1, 0));
    const long long id = a.dtm.tbProjetos->row(1).id_projeto;
    // verPasta opens the output list for the current project and hands it to the caller, here
    // owned by the unique_ptr.
    std::unique_ptr<TfrmSaida> s(a.w->verPasta());
    QVERIFY(s);
    QVERIFY(s->isVisible());
    // gPasta is the project folder's path with its last character dropped.
    QCOMPARE(s->gPasta, pathToQ(a.pasta(id)).chopped(1));
    QCOMPARE(s->lstFiles->topLevelItemCount(), 1);
    QCOMPARE(s->lstFiles->topLevelItem(0)->text(2), QString("1 KB"));  // 100 bytes, source-list rule

    // With no rows, verPasta falls back to the general output folder.
    QTest::keyClicks(a.w->edtFiltroMsg, "nenhum projeto assim");
    QTest::keyClick(a.w->edtFiltroMsg, Qt::Key_Return);
    std::unique_ptr<TfrmSaida> geral(a.w->verPasta());
    QCOMPARE(geral->gPasta, pathToQ(a.home.dataFolder() / "out"));
  }

  void novoStartsTheSourceListAndCloses() {
    Ambiente a;
    int chamadas = 0;
    // The hook replaces opening the source list, so the test only counts the calls.
    a.principal.abrirOrigem = [&] { ++chamadas; };
    QTest::mouseClick(a.w->btnNovo, Qt::LeftButton);
    QCOMPARE(chamadas, 1);
    // The window closes and frees itself, so the QPointer becomes null.
    QTRY_VERIFY(a.w.isNull());  // closed and freed
  }

  void projetosOpensANewWindowEachTimeOnAllRows() {
    Ambiente a;
    QTest::keyClicks(a.w->edtFiltroMsg, "abc");
    QTest::keyClick(a.w->edtFiltroMsg, Qt::Key_Return);
    QCOMPARE(a.nomes().size(), 2);
    // The main window's button opens another projects window. The table model is shared, so the
    // earlier filter is lost and all five rows show again.
    QTest::mouseClick(a.principal.btnChecarErros, Qt::LeftButton);
    QCOMPARE(a.nomes().size(), 5);
    const auto janelas = QApplication::topLevelWidgets();
    int projetos = 0;
    for (QWidget* j : janelas)
      if (qobject_cast<TfrmProjetos*>(j) && j->isVisible()) ++projetos;
    QCOMPARE(projetos, 2);
    // The extra window is closed so it does not reach later tests.
    for (QWidget* j : janelas)
      if (qobject_cast<TfrmProjetos*>(j) && j != a.w) j->close();
  }
};
QM_GUI_TEST(TfrmProjetosTest)
#include "TfrmProjetosTest.moc"
