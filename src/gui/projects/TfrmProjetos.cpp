/*
 * Window over the shared projects model from the main data module, with buttons to start a new
 * project, edit, delete and open a project's output folder, plus a text filter. Filtering, sorting
 * and deletions change that shared model. Each model reset makes the first row current and redraws
 * the header's sort arrow from the model's key. Deletion goes project by project, trashing each
 * folder before deleting its record and removing its row, while the window is disabled and refuses
 * to close. The current row's id drives editing, the folder view and a single deletion.
 */
#include "projects/TfrmProjetos.h"

#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

#include "app/QtText.h"
#include "app/TAplicacao.h"
#include "app/TdtmPrincipal.h"
#include "app/TfrmPrincipal.h"
#include "app/i18n/TIdioma.h"
#include "app/ui/MessageDialogs.h"
#include "app/ui/TAccessibility.h"
#include "app/ui/TPictures.h"
#include "app/ui/TfrmMsg.h"
#include "app/ui/TfrmProgresso.h"
#include "core/AppDataPath.h"
#include "core/TIdiomaCaptions.h"
#include "files/TListviewFile.h"
#include "files/TfrmSaida.h"
#include "projects/TProjectsModel.h"
#include "projects/TfrmProjetoEdit.h"
#include "store/TProjectStore.h"

namespace qm::gui {

namespace {
// Builds a toolbar button with an icon drawn from a glyph in one colour, the text under the icon,
// and a minimum width so short captions line up.
QToolButton* botao(QWidget* parent, const char* nome, const QString& texto, const QString& hint, const QString& glifo,
                   const QColor& cor) {
  auto* b = new QToolButton(parent);
  b->setObjectName(nome);
  b->setText(texto);
  b->setToolTip(hint);
  b->setIcon(TPictures::buttonIcon(glifo, cor));
  b->setIconSize(QSize(24, 24));
  b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  b->setAutoRaise(true);
  b->setMinimumWidth(70);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}
}  // namespace

TfrmProjetos::TfrmProjetos(TdtmPrincipal* dtm, QWidget* parent)
    : QWidget(parent, Qt::Window), FDtm(dtm), FModel(dtm->tbProjetos) {
  setObjectName("frmProjetos");
  setWindowTitle("Projetos");
  setAttribute(Qt::WA_DeleteOnClose);
  resize(810, 572);

  auto* root = new QVBoxLayout(this);
  lbTitulo = new QLabel(QString::fromUtf8("Histórico de projetos"), this);
  lbTitulo->setObjectName("lbTitulo");
  QFont tf = lbTitulo->font();
  tf.setPointSize(18);
  lbTitulo->setFont(tf);
  root->addWidget(lbTitulo);
  lbSubtitulo = new QLabel(QString::fromUtf8("Histórico de projetos "), this);
  lbSubtitulo->setObjectName("lbSubtitulo");
  root->addWidget(lbSubtitulo);

  auto* barra = new QHBoxLayout;
  btnNovo = botao(this, "btnNovo", "Novo", "Nova base de regras", "+", QColor(0, 128, 0));
  btnEditar = botao(this, "btnEditar", "Editar", "Editar", QString::fromUtf8("\u270E"), QColor(0, 102, 204));
  btnExcluir = botao(this, "btnExcluir", "Excluir", "Excluir", QString::fromUtf8("\u2715"), QColor(204, 0, 0));
  btnVerPasta = botao(this, "btnVerPasta", "Ver pasta", "Exibir pasta com arquivos do projeto",
                      QString::fromUtf8("\u25A4"), QColor(204, 102, 0));
  for (QToolButton* b : {btnNovo, btnEditar, btnExcluir, btnVerPasta}) {
    barra->addWidget(b);
    TAccessibility::markToolbarFocus(b);
  }
  barra->addStretch();
  root->addLayout(barra);

  auto* filtro = new QHBoxLayout;
  edtFiltroMsg = new QLineEdit(this);
  edtFiltroMsg->setObjectName("edtFiltroMsg");
  edtFiltroMsg->setPlaceholderText("Filtrar dados");
  btnFiltrar = new QToolButton(this);
  btnFiltrar->setObjectName("btnFiltrar");
  btnFiltrar->setToolTip("Copiar todos os dados");
  btnFiltrar->setIcon(TPictures::buttonIcon(QString::fromUtf8("\u2315"), QColor(110, 110, 110)));
  btnFiltrar->setCursor(Qt::PointingHandCursor);
  filtro->addWidget(edtFiltroMsg, 1);
  filtro->addWidget(btnFiltrar);
  root->addLayout(filtro);

  // A flat button used as a banner: shown while a filter is applied, and clicking it clears the
  // filter.
  pnMensagemGeral = new QPushButton("Clique para desfazer o filtro de dados", this);
  pnMensagemGeral->setObjectName("pnMensagemGeral");
  pnMensagemGeral->setFlat(true);
  pnMensagemGeral->setCursor(Qt::PointingHandCursor);
  pnMensagemGeral->setStyleSheet("QPushButton#pnMensagemGeral { background: rgb(253,220,121); border: none; "
                                 "padding: 6px; }");
  pnMensagemGeral->hide();
  root->addWidget(pnMensagemGeral);

  dbgProjetos = new QTableView(this);
  dbgProjetos->setObjectName("dbgProjetos");
  dbgProjetos->setModel(FModel);
  dbgProjetos->setSelectionBehavior(QAbstractItemView::SelectRows);
  dbgProjetos->setSelectionMode(QAbstractItemView::ExtendedSelection);
  dbgProjetos->setEditTriggers(QAbstractItemView::NoEditTriggers);
  dbgProjetos->setContextMenuPolicy(Qt::CustomContextMenu);
  dbgProjetos->verticalHeader()->hide();
  // Row height is the font height plus 8 pixels.
  dbgProjetos->verticalHeader()->setDefaultSectionSize(dbgProjetos->fontMetrics().height() + 8);
  dbgProjetos->setWordWrap(false);
  dbgProjetos->horizontalHeader()->setSectionsClickable(true);
  dbgProjetos->horizontalHeader()->setHighlightSections(false);
  dbgProjetos->horizontalHeader()->setStretchLastSection(true);
  // Only the arrow is shown; the model does the sorting on sectionClicked, and view sorting is
  // left off.
  dbgProjetos->horizontalHeader()->setSortIndicatorShown(true);
  // Wide enough for a date and for the name a run gives a project; the
  // description takes the rest, so no scroll bar comes while these fit.
  const QFontMetrics fm = dbgProjetos->fontMetrics();
  // The margin added to each measured text: twice the focus frame margin plus 16 pixels.
  const int folga = 2 * dbgProjetos->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, dbgProjetos) + 16;
  dbgProjetos->setColumnWidth(TProjectsModel::colId, 50);
  dbgProjetos->setColumnWidth(TProjectsModel::colData,
                              std::max(95, fm.horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")) + folga));
  dbgProjetos->setColumnWidth(TProjectsModel::colNome,
                              std::max(170, fm.horizontalAdvance(QStringLiteral("projeto 0000-00-00 00:00:00")) + folga));
  lbTitulo->setBuddy(dbgProjetos);
  root->addWidget(dbgProjetos, 1);

  popProjetos = new QMenu(this);
  popProjetos->setObjectName("popProjetos");
  Abrirpastadesteprojeto1 = popProjetos->addAction("Abrir pasta deste projeto");
  Abrirpastadesteprojeto1->setObjectName("Abrirpastadesteprojeto1");
  Editar1 = popProjetos->addAction("Editar");
  Editar1->setObjectName("Editar1");

  connect(btnNovo, &QToolButton::clicked, this, [this] {
    // Runs the main window's start action when a main window exists; this window closes in either
    // case.
    if (TfrmPrincipal* p = TfrmPrincipal::instancia()) p->btnIniciarClick();
    close();
  });
  connect(btnEditar, &QToolButton::clicked, this, &TfrmProjetos::editar);
  connect(Editar1, &QAction::triggered, this, &TfrmProjetos::editar);
  connect(btnVerPasta, &QToolButton::clicked, this, &TfrmProjetos::verPasta);
  connect(Abrirpastadesteprojeto1, &QAction::triggered, this, &TfrmProjetos::verPasta);
  connect(dbgProjetos, &QTableView::doubleClicked, this, &TfrmProjetos::verPasta);
  connect(btnExcluir, &QToolButton::clicked, this, &TfrmProjetos::excluir);
  connect(btnFiltrar, &QToolButton::clicked, this, &TfrmProjetos::filtrar);
  connect(edtFiltroMsg, &QLineEdit::returnPressed, this, &TfrmProjetos::filtrar);
  connect(pnMensagemGeral, &QPushButton::clicked, this, &TfrmProjetos::desfazerFiltro);
  connect(dbgProjetos, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { popProjetos->popup(dbgProjetos->viewport()->mapToGlobal(p)); });
  connect(dbgProjetos->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int col) {
    // The sort resets the model, which also triggers irParaPrimeira through modelReset.
    FModel->sortByColumn(col);
    irParaPrimeira();
  });
  // Fires after each filter or sort; row removals during deletion do not reset the model.
  connect(FModel, &QAbstractItemModel::modelReset, this, &TfrmProjetos::irParaPrimeira);
  connect(FModel, &QAbstractItemModel::modelReset, this, &TfrmProjetos::mostrarOrdem);
  // The header's own click turns its arrow; the model's order sets it back.
  connect(dbgProjetos->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this, &TfrmProjetos::mostrarOrdem,
          Qt::QueuedConnection);

  // Centred on the primary screen's available area.
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    QRect r = frameGeometry();
    r.moveCenter(s->availableGeometry().center());
    move(r.topLeft());
  }
  TIdioma::IdiomaSetarTextos(this);
  // Called directly because no reset happens while the window is being built.
  irParaPrimeira();
  mostrarOrdem();
}

void TfrmProjetos::mostrarOrdem() {
  // Newest first until a title is clicked: the highest id on top.
  QString campo = FModel->IndexFieldNames();
  // An empty key means newest first, shown as descending on the ID column.
  const bool desc = campo.isEmpty() || campo.endsWith(":D");
  if (campo.endsWith(":D")) campo.chop(2);
  int coluna = TProjectsModel::colId;
  // A key matching no column leaves the arrow on ID.
  for (int c = 0; c < TProjectsModel::kColumns; ++c)
    if (TProjectsModel::fieldName(c) == campo) coluna = c;
  QHeaderView* h = dbgProjetos->horizontalHeader();
  const Qt::SortOrder ordem = desc ? Qt::DescendingOrder : Qt::AscendingOrder;
  // Sets the arrow only when it differs, so the sortIndicatorChanged signal connected back here
  // does not loop.
  if (h->sortIndicatorSection() != coluna || h->sortIndicatorOrder() != ordem) h->setSortIndicator(coluna, ordem);
}

void TfrmProjetos::irParaPrimeira() {
  // An empty model leaves the current index as it was.
  if (FModel->rowCount() > 0) dbgProjetos->setCurrentIndex(FModel->index(0, 0));
}

long long TfrmProjetos::idAtual() const {
  const QModelIndex cur = dbgProjetos->currentIndex();
  // 0 when there is no current row.
  if (!cur.isValid() || cur.row() >= FModel->rowCount()) return 0;
  return FModel->row(cur.row()).id_projeto;
}

void TfrmProjetos::filtrar() {
  // Shown even for blank text, for which the filter returns all rows.
  pnMensagemGeral->show();
  // The reset makes the first row current and redraws the arrow.
  FModel->ApplyCustomFilterProjetos(edtFiltroMsg->text());
  edtFiltroMsg->setFocus();
  // The text is selected, so typing replaces it.
  edtFiltroMsg->selectAll();
}

void TfrmProjetos::desfazerFiltro() {
  edtFiltroMsg->clear();
  // The user's sort key stays in place.
  FModel->ApplyCustomFilterProjetos({});
  pnMensagemGeral->hide();
}

void TfrmProjetos::editar() {
  // With no current row the id is 0, and the dialog finds no row to load.
  const long long id = idAtual();
  TfrmProjetoEdit dlg(FDtm->banco(), id, this);
  if (dlg.exec() != QDialog::Accepted) return;
  // A fresh fetch with the same filter shows the edited values and the row's new place.
  FModel->ApplyCustomFilterProjetos(FModel->filter());
  const int row = FModel->rowOfId(id);
  // When the edited row no longer matches the filter, the first row stays current.
  if (row >= 0) dbgProjetos->setCurrentIndex(FModel->index(row, 0));
}

TfrmSaida* TfrmProjetos::verPasta() {
  try {
    std::filesystem::path pasta = GetAppDataPath() / "out";
    // With rows present, the subfolder named after the current id (0 when no row is current); with
    // none, the base out folder.
    if (FModel->rowCount() > 0) pasta /= std::to_string(idAtual());
    // Has no parent, so it is a separate window that deletes itself on close.
    auto* saida = new TfrmSaida;
    saida->ClearListView();
    saida->show();
    // Set so that abrirPasta opens this folder, or the default one when it is missing.
    saida->gPasta = pathToQ(pasta);
    TListviewFile::showFiles(saida->lstFiles, saida->gPasta);
    return saida;
  } catch (const std::exception& e) {
    // Errors from building the path or filling the list are logged, and the caller gets nullptr.
    TAplicacao::logErro(QString::fromUtf8(e.what()));
    return nullptr;
  }
}

void TfrmProjetos::moverParaLixeira(const std::filesystem::path& pasta) {
  std::error_code ec;
  // A missing folder, or an error while checking it, counts as nothing to move and does not throw.
  if (!std::filesystem::is_directory(pasta, ec)) return;
  const QString p = pathToQ(pasta);
  // The throw leaves the delete loop before this project's record is deleted.
  if (!QFile::moveToTrash(p)) throw std::runtime_error(t("Não foi possível mover para a lixeira: ") + fromQ(p));
}

void TfrmProjetos::excluir() {
  // Only mrYes goes on.
  if (mensagemPergunta(toQ(t("Atenção: Ao apagar um projeto, os arquivos convertidos também são apagados. Deseja continuar?"))) !=
      TfrmMsg::mrYes)
    return;
  excluirSelecionados();
}

void TfrmProjetos::excluirSelecionados() {
  // Guards against a second deletion started by events processed during the loop.
  if (FExcluindo) return;
  if (FModel->rowCount() == 0) {
    FDtm->gLog.LogAdd(lcErro, "A tabela está vazia");
    return;
  }
  // Rows are taken by id: the loop lets other windows run, and a filter
  // there may reorder the shared rows meanwhile.
  QList<int> linhas;
  // selectedRows follows the order of selection; sorting gives ids in grid order, top to bottom.
  for (const QModelIndex& i : dbgProjetos->selectionModel()->selectedRows()) linhas << i.row();
  std::sort(linhas.begin(), linhas.end());
  std::vector<long long> ids;
  for (int r : linhas) ids.push_back(FModel->row(r).id_projeto);
  // The progress window is for a selection of several; one project goes at once.
  if (ids.empty()) ids.push_back(idAtual());
  const bool multi = ids.size() > 1;

  TProjectStore store(FDtm->banco());
  TfrmProgresso* prog = TfrmProgresso::instancia();
  FExcluindo = true;
  // The disabled window cannot start other actions while rows are removed.
  setEnabled(false);
  dbgProjetos->setUpdatesEnabled(false);
  QString erro;
  try {
    if (multi) {
      prog->progressoInicio("Excluindo...", true);
      prog->startGauge1(static_cast<int>(ids.size()), "progresso");
    }
    // From the last selected row to the first.
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
      // Example: selected rows 2, 5 and 7 are processed as 7, then 5, then 2, found again by id.
      const long long id = *it;
      // The current row follows the deletion so the user sees which project is going.
      if (const int row = FModel->rowOfId(id); row >= 0) dbgProjetos->setCurrentIndex(FModel->index(row, 0));
      // The folder goes first; a throw here keeps the record and the row.
      moverParaLixeira(TProjectStore::pastaProjeto(id));
      FDtm->gLog.LogAdd(lcPreto, "Excluindo " + std::to_string(id));
      if (multi) {
        prog->incGauge1(1);
        // On cancel the loop ends before this project's record and row are removed.
        if (prog->gCancelou) {
          prog->addStatus("Processamento cancelado", Qt::black, false);
          break;
        }
      }
      store.excluirProjeto(id);
      // A row removal rather than a reset, so irParaPrimeira does not run for each project.
      FModel->removeId(id);
    }
    dbgProjetos->clearSelection();
  } catch (const std::exception& e) {
    erro = QString::fromUtf8(e.what());
  }
  // The progress window is closed after an error too.
  if (multi) prog->progressoFim("Fim do processamento", true, 2);
  dbgProjetos->setUpdatesEnabled(true);
  setEnabled(true);
  FExcluindo = false;
  // The error is shown after the window has been enabled again.
  if (!erro.isEmpty()) TAplicacao::mostrarErro(erro);
}

void TfrmProjetos::closeEvent(QCloseEvent* e) {
  // The deletion lets events run between rows; the window stays until it ends.
  if (FExcluindo) {
    // The ignored close keeps the window open until the deletion ends.
    e->ignore();
    return;
  }
  QWidget::closeEvent(e);
}

}  // namespace qm::gui
