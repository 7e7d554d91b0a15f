/*
 * Runs the program's single source-list window. gOrigem holds the first instance, which obter and
 * abrir create on demand under the main window. Entries arrive from the open dialog, from drops on
 * the list (eventFilter hands them to soltar), from paste (colar) and from adicionarSelecionados.
 * The model's row signals keep the action buttons visible only while the list has entries. The
 * three actions build a TfrmConverterDados through novoAssistente with every listed path, then
 * hide this window. "Exibir como texto" reads the file on a QThread. FLeitura and FEngineTexto are
 * shared by the code that starts the reading, its finished handler and pararLeitura. The
 * destructor and application quit both call pararLeitura, so no reading outlives the window.
 */
#include "files/TfrmOrigemDados.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <string>
#include <vector>

#include "app/QtText.h"
#include "app/ShellServices.h"
#include "app/TAplicacao.h"
#include "app/TdtmPrincipal.h"
#include "app/TfrmPrincipal.h"
#include "app/i18n/TIdioma.h"
#include "app/ui/MessageDialogs.h"
#include "app/ui/TPictures.h"
#include "core/AppDataPath.h"
#include "core/TIdiomaCaptions.h"
#include "engine/TConvert.h"
#include "engine/formats/TFormatCatalogue.h"
#include "engine/formats/TMergeRule.h"
#include "files/TListviewFile.h"
#include "files/TfrmInput.h"
#include "runs/TViewAsText.h"
#include "wizard/TfrmConverterDados.h"

namespace qm::gui {

namespace {

// A QPointer becomes null when the window is destroyed, so obter then creates a new one.
QPointer<TfrmOrigemDados> gOrigem;

// Every button of the window is built here, with a glyph icon of 20 by 20 pixels and a hand
// cursor.
QPushButton* botao(QWidget* parent, const char* nome, const QString& texto, const QString& glifo, const QColor& cor) {
  auto* b = new QPushButton(texto, parent);
  b->setObjectName(nome);
  b->setIcon(TPictures::buttonIcon(glifo, cor));
  b->setIconSize(QSize(20, 20));
  b->setCursor(Qt::PointingHandCursor);
  // Enter presses the button that has the focus, as Space does.
  b->setAutoDefault(true);
  return b;
}

// A text that reaches the memo breaks its lines at LF alone.
void soLF(std::string& s) {
  // Compacts in place: the write index w never passes the read index r. A CR followed by LF is
  // dropped and a lone CR becomes LF, so "a\r\nb\rc" becomes "a\nb\nc".
  std::size_t w = 0;
  for (std::size_t r = 0; r < s.size(); ++r) {
    if (s[r] == '\r') {
      if (r + 1 < s.size() && s[r + 1] == '\n') continue;
      s[w++] = '\n';
      continue;
    }
    s[w++] = s[r];
  }
  s.resize(w);
}

}  // namespace

TfrmOrigemDados* TfrmOrigemDados::instancia() { return gOrigem; }

TfrmOrigemDados* TfrmOrigemDados::obter() {
  // The constructor stores itself in gOrigem; the main window, as parent, owns it.
  if (!gOrigem) new TfrmOrigemDados(TfrmPrincipal::instancia());
  return gOrigem;
}

TfrmOrigemDados* TfrmOrigemDados::abrir() {
  TfrmOrigemDados* w = obter();
  w->show();
  w->raise();
  w->activateWindow();
  // The focus goes to the list, so Ctrl+V and Delete reach the list's event filter at once.
  w->lstOrigem->setFocus();
  return w;
}

QString TfrmOrigemDados::pastaColagem() { return pathToQ(GetAppDataPath() / "tmp"); }

TfrmOrigemDados::TfrmOrigemDados(QWidget* parent) : QWidget(parent, Qt::Window) {
  // Only the first instance becomes the shared one; a later instance leaves gOrigem as it is.
  if (!gOrigem) gOrigem = this;
  setObjectName("frmOrigemDados");
  setWindowTitle("Origem dos dados");
  resize(800, 520);

  auto* root = new QVBoxLayout(this);
  lbTitulo = new QLabel("Origem dos dados", this);
  lbTitulo->setObjectName("lbTitulo");
  QFont tf = lbTitulo->font();
  tf.setPointSize(16);
  tf.setBold(true);
  lbTitulo->setFont(tf);
  root->addWidget(lbTitulo);
  lbDica = new QLabel("Arraste arquivos ou pastas para a lista, cole arquivos ou texto (Ctrl+V) ou use Abrir...", this);
  lbDica->setObjectName("lbDica");
  lbDica->setWordWrap(true);
  root->addWidget(lbDica);

  auto* barra = new QHBoxLayout;
  btnAbrirAquivo = botao(this, "btnAbrirAquivo", "Abrir...", "+", QColor(0, 128, 0));
  btnColar = botao(this, "btnColar", "Colar", QString::fromUtf8("\u21E9"), QColor(0, 102, 204));
  btnZerar = botao(this, "btnZerar", "Zerar", QString::fromUtf8("\u2205"), QColor(110, 110, 110));
  btnAcoes = botao(this, "btnAcoes", "Mostrar texto", "T", QColor(15, 96, 113));
  btnExcluir = botao(this, "btnExcluir", "Excluir", QString::fromUtf8("\u2715"), QColor(204, 0, 0));
  for (QPushButton* b : {btnAbrirAquivo, btnColar, btnZerar, btnAcoes, btnExcluir}) barra->addWidget(b);
  barra->addStretch();
  root->addLayout(barra);

  lstOrigem = new QTreeWidget(this);
  lstOrigem->setObjectName("lstOrigem");
  TListviewFile::preparar(lstOrigem, "Origem");
  lstOrigem->setColumnWidth(TListviewFile::colNome, 230);
  lstOrigem->setColumnWidth(TListviewFile::colTipo, 60);
  lstOrigem->setColumnWidth(TListviewFile::colTamanho, 90);
  // Drag events arrive at the viewport, so the filter is installed there; key presses go to the
  // list itself, so the filter is installed on the list as well.
  lstOrigem->setAcceptDrops(true);
  lstOrigem->viewport()->setAcceptDrops(true);
  lstOrigem->setDragDropMode(QAbstractItemView::DropOnly);
  lstOrigem->viewport()->installEventFilter(this);
  lstOrigem->installEventFilter(this);
  root->addWidget(lstOrigem, 1);

  pnLendo = new QWidget(this);
  pnLendo->setObjectName("pnLendo");
  auto* lendo = new QHBoxLayout(pnLendo);
  lendo->setContentsMargins(0, 0, 0, 0);
  lbLendo = new QLabel("Lendo o arquivo...", pnLendo);
  lbLendo->setObjectName("lbLendo");
  pbLendo = new QProgressBar(pnLendo);
  pbLendo->setObjectName("pbLendo");
  pbLendo->setRange(0, 0);  // busy: no known end
  pbLendo->setTextVisible(false);
  pbLendo->setMaximumHeight(14);
  lendo->addWidget(lbLendo);
  lendo->addWidget(pbLendo, 1);
  // Hidden until a reading is under way; exibirComoTexto shows it and the finished handler hides
  // it.
  pnLendo->hide();
  root->addWidget(pnLendo);

  auto* baixo = new QHBoxLayout;
  pnAcoes = new QWidget(this);
  pnAcoes->setObjectName("pnAcoes");
  auto* acoes = new QHBoxLayout(pnAcoes);
  acoes->setContentsMargins(0, 0, 0, 0);
  btnConverterArquivos = botao(pnAcoes, "btnConverterArquivos", "Converter", QString::fromUtf8("\u25B6"), QColor(0, 128, 0));
  QFont bold = btnConverterArquivos->font();
  bold.setBold(true);
  btnConverterArquivos->setFont(bold);
  btnFundir = botao(pnAcoes, "btnFundir", "Fundir", QString::fromUtf8("\u2A01"), QColor(0, 102, 204));
  btnSeparar = botao(pnAcoes, "btnSeparar", "Separar", QString::fromUtf8("\u2702"), QColor(204, 102, 0));
  for (QPushButton* b : {btnConverterArquivos, btnFundir, btnSeparar}) acoes->addWidget(b);
  baixo->addWidget(pnAcoes);
  baixo->addStretch();
  btnFechar = botao(this, "btnFechar", "&Fechar", QString::fromUtf8("\u2715"), QColor(110, 110, 110));
  baixo->addWidget(btnFechar);
  root->addLayout(baixo);

  popAbrir = new QMenu(this);
  popAbrir->setObjectName("popAbrir");
  // The first menu entry (Navegarearrastararquivos2) opens the file dialog, and the second
  // (Navegarearrastararquivos1) opens OpenExplorer.
  Navegarearrastararquivos2 = popAbrir->addAction("Selecionar arquivos para importar");
  Navegarearrastararquivos2->setObjectName("Navegarearrastararquivos2");
  Navegarearrastararquivos1 = popAbrir->addAction("Navegar e arrastar arquivos");
  Navegarearrastararquivos1->setObjectName("Navegarearrastararquivos1");
  popAcoes = new QMenu(this);
  popAcoes->setObjectName("popAcoes");
  Exibircomotexto1 = popAcoes->addAction("Exibir como texto");
  Exibircomotexto1->setObjectName("Exibircomotexto1");

  setTabOrder(btnAbrirAquivo, btnColar);
  setTabOrder(btnColar, btnZerar);
  setTabOrder(btnZerar, btnAcoes);
  setTabOrder(btnAcoes, btnExcluir);
  setTabOrder(btnExcluir, lstOrigem);
  setTabOrder(lstOrigem, btnConverterArquivos);
  setTabOrder(btnConverterArquivos, btnFundir);
  setTabOrder(btnFundir, btnSeparar);
  setTabOrder(btnSeparar, btnFechar);

  connect(btnAbrirAquivo, &QPushButton::clicked, this, [this] { showPopMenu(btnAbrirAquivo, popAbrir); });
  connect(Navegarearrastararquivos1, &QAction::triggered, this, [] { OpenExplorer(QString()); });
  connect(Navegarearrastararquivos2, &QAction::triggered, this, &TfrmOrigemDados::abrirArquivos);
  connect(btnColar, &QPushButton::clicked, this, &TfrmOrigemDados::colar);
  connect(btnZerar, &QPushButton::clicked, this, &TfrmOrigemDados::zerar);
  connect(btnAcoes, &QPushButton::clicked, this, [this] { showPopMenu(btnAcoes, popAcoes); });
  connect(Exibircomotexto1, &QAction::triggered, this, &TfrmOrigemDados::exibirComoTexto);
  connect(btnExcluir, &QPushButton::clicked, this, &TfrmOrigemDados::excluir);
  connect(btnConverterArquivos, &QPushButton::clicked, this, &TfrmOrigemDados::converter);
  connect(btnFundir, &QPushButton::clicked, this, &TfrmOrigemDados::fundir);
  connect(btnSeparar, &QPushButton::clicked, this, &TfrmOrigemDados::separar);
  connect(btnFechar, &QPushButton::clicked, this, &QWidget::close);
  // A double-click opens the entry's file by the path in its path column.
  connect(lstOrigem, &QTreeWidget::itemDoubleClicked, this,
          [this] { TListviewFile::lstOpenFile(lstOrigem, TListviewFile::colCaminho); });
  QAbstractItemModel* modelo = lstOrigem->model();
  // Insertions, removals and clear (modelReset) all update the buttons, whichever way entries
  // arrive or leave.
  connect(modelo, &QAbstractItemModel::rowsInserted, this, &TfrmOrigemDados::atualizarBotoes);
  connect(modelo, &QAbstractItemModel::rowsRemoved, this, &TfrmOrigemDados::atualizarBotoes);
  connect(modelo, &QAbstractItemModel::modelReset, this, &TfrmOrigemDados::atualizarBotoes);
  // A reading still going ends before the log and the windows it reports to.
  connect(qApp, &QCoreApplication::aboutToQuit, this, &TfrmOrigemDados::pararLeitura);

  // The list starts empty, so the actions, Zerar, Mostrar texto and Excluir start hidden.
  atualizarBotoes();
  nomesAcessiveis();
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    QRect r = frameGeometry();
    r.moveCenter(s->availableGeometry().center());
    move(r.topLeft());
  }
}

TfrmOrigemDados::~TfrmOrigemDados() {
  // The list empties itself as it goes: the buttons of a window being
  // destroyed are not to be updated any more.
  disconnect(lstOrigem->model(), nullptr, this, nullptr);
  pararLeitura();
  // After pararLeitura's wait, the finished handler, queued to this window's thread, has not run
  // yet, so a stopped thread is still in FLeitura and is deleted here; when no reading is under
  // way, FLeitura is null.
  delete FLeitura;
}

void TfrmOrigemDados::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // The captions are translated on every show, through the main window when it exists, so a
  // language change applies when the window next appears.
  if (TfrmPrincipal* p = TfrmPrincipal::instancia()) p->IdiomaSetarTextos(this);
  else TIdioma::IdiomaSetarTextos(this);
  nomesAcessiveis();
}

void TfrmOrigemDados::nomesAcessiveis() {
  // Covers every button of the window, including those inside pnAcoes, with the mnemonic marker
  // removed.
  for (QPushButton* b : findChildren<QPushButton*>()) b->setAccessibleName(b->text().remove('&'));
  lstOrigem->setAccessibleName(lbTitulo->text());
  lstOrigem->setAccessibleDescription(lbDica->text());
  pbLendo->setAccessibleName(lbLendo->text());
}

void TfrmOrigemDados::atualizarBotoes() {
  // Abrir, Colar and Fechar stay visible at all times; the others show only when there is
  // something to act on.
  const bool tem = lstOrigem->topLevelItemCount() > 0;
  pnAcoes->setVisible(tem);
  btnZerar->setVisible(tem);
  btnAcoes->setVisible(tem);
  btnExcluir->setVisible(tem);
}

void TfrmOrigemDados::keyPressEvent(QKeyEvent* e) {
  // Catches the paste shortcut when the focus is elsewhere in the window; while the list has the
  // focus, its event filter handles the key first.
  if (e->matches(QKeySequence::Paste)) {
    colar();
    e->accept();
    return;
  }
  QWidget::keyPressEvent(e);
}

bool TfrmOrigemDados::eventFilter(QObject* watched, QEvent* e) {
  if (watched == lstOrigem && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->matches(QKeySequence::Paste)) {
      colar();
      return true;
    }
    // Only a bare Delete removes entries; Delete with any modifier passes on to the list.
    if (k->key() == Qt::Key_Delete && k->modifiers() == Qt::NoModifier) {
      excluir();
      return true;
    }
  }
  if (watched == lstOrigem->viewport()) {
    switch (e->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        auto* d = static_cast<QDragMoveEvent*>(e);
        const auto* outra = qobject_cast<const QTreeWidget*>(d->source());
        // A drag is accepted only from another tree list, never from this one, or from outside the
        // program when it carries URLs; a drag from this program that is not a tree list is
        // refused.
        if ((outra && outra != lstOrigem) || (!d->source() && d->mimeData()->hasUrls())) {
          // A copy: the list the entries come from keeps them.
          d->setDropAction(Qt::CopyAction);
          d->accept();
        } else {
          d->ignore();
        }
        // The event is consumed in every case, so QTreeWidget's own drag and drop handling never
        // runs here.
        return true;
      }
      case QEvent::Drop: {
        auto* d = static_cast<QDropEvent*>(e);
        // The drop is always accepted as a copy; soltar decides what, if anything, gets added.
        soltar(d->mimeData(), d->source());
        d->setDropAction(Qt::CopyAction);
        d->accept();
        return true;
      }
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, e);
}

void TfrmOrigemDados::soltar(const QMimeData* dados, QObject* origem) {
  // A tree list as the source means its selected entries are copied and the mime data is not read;
  // a drop from this same list adds nothing.
  if (auto* outra = qobject_cast<QTreeWidget*>(origem)) {
    if (outra != lstOrigem) TListviewFile::copiarSelecionados(lstOrigem, outra);
    return;
  }
  if (!dados) return;
  for (const QUrl& url : dados->urls()) {
    // Only local files are taken; other URLs are skipped.
    if (!url.isLocalFile()) continue;
    QString nome = url.toLocalFile();
    // The name is cut at its first NUL character, if it has one.
    if (const qsizetype nul = nome.indexOf(QChar(0)); nul >= 0) nome.truncate(nul);
    const QFileInfo info(nome);
    if (info.isDir()) {
      // The files directly inside; sub-folders are not entered.
      const QDir dir(nome);
      // Hidden and system files are included, in the directory's own order; adicionarSeNovo skips
      // paths that are already listed.
      for (const QFileInfo& f : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort))
        TListviewFile::adicionarSeNovo(lstOrigem, f.absoluteFilePath());
    } else if (info.isFile()) {
      TListviewFile::adicionarSeNovo(lstOrigem, nome);
    }
  }
}

void TfrmOrigemDados::colar() {
  const QMimeData* dados = QGuiApplication::clipboard()->mimeData();
  // Copied files come with their paths as text too: files take precedence,
  // so that pasting them adds them instead of a text file of their names.
  if (dados && dados->hasUrls()) {
    // Only a local-file URL sends the paste to the file route; URLs with no local file fall
    // through to the text route.
    for (const QUrl& u : dados->urls())
      if (u.isLocalFile()) {
        TListviewFile::ColarDoExplorer(lstOrigem);
        return;
      }
  }
  // Without local files the clipboard's text is saved under pastaColagem and added as a file.
  TListviewFile::ColarDeTexto(lstOrigem, pastaColagem());
}

// clear resets the model, which hides the action buttons through atualizarBotoes.
void TfrmOrigemDados::zerar() { lstOrigem->clear(); }

void TfrmOrigemDados::excluir() { TListviewFile::ExcluirSelecionados(lstOrigem); }

void TfrmOrigemDados::abrirArquivos() {
  if (!OpenDialog1) {
    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName("OpenDialog1");
    // The first time in the home folder; afterwards where the user last chose.
    OpenDialog1->setDirectory(QDir::homePath());
  }
  TListviewFile::AbrirArquivos(OpenDialog1, lstOrigem);
}

void TfrmOrigemDados::adicionarSelecionados(const QStringList& caminhos) {
  TListviewFile::AdicionarArquivosLista(lstOrigem, caminhos);
  // Every entry's icon is set again after the additions, not only the icons of the new entries.
  TListviewFile::ResetListViewIcons(lstOrigem);
  // The files just sent are what the user works on next: the list comes
  // to the front, shown if it was hidden.
  show();
  raise();
  activateWindow();
}

TfrmConverterDados* TfrmOrigemDados::novoAssistente(const QString& modo, QWidget* TfrmConverterDados::* cartao) {
  auto* w = new TfrmConverterDados;
  w->gModo = modo;
  // Every path in the list, in list order, goes to the wizard, whatever is selected; w->*cartao
  // picks the card that the member pointer names.
  w->gListaArquivos = TListviewFile::valoresColuna(lstOrigem, TListviewFile::colCaminho, false);
  w->CardPanel1->setCurrentWidget(w->*cartao);
  return w;
}

void TfrmOrigemDados::mostrarAssistente(TfrmConverterDados* w) {
  w->show();
  w->raise();
  w->activateWindow();
  // Only hidden, so the list and its entries remain for the next use.
  hide();
}

TfrmConverterDados* TfrmOrigemDados::converter() {
  // An empty list opens no wizard and returns null.
  if (lstOrigem->topLevelItemCount() == 0) return nullptr;
  TfrmConverterDados* w = novoAssistente("converter", &TfrmConverterDados::Card1);
  mostrarAssistente(w);
  return w;
}

TfrmConverterDados* TfrmOrigemDados::fundir() {
  std::vector<std::string> caminhos;
  for (const QString& c : TListviewFile::valoresColuna(lstOrigem, TListviewFile::colCaminho, false))
    caminhos.push_back(fromQ(c));
  // The merge rule looks at every listed path; when no merge kind fits, the user sees the rule's
  // message and the log gets its log line.
  const TMergeChoice escolha = TMergeRule(TFormatCatalogue::standard()).choose(caminhos);
  if (escolha.kind == TMergeKind::none) {
    mensagemErro(toQ(escolha.message));
    TAplicacao::logErro(toQ(escolha.logLine));
    return nullptr;
  }
  const QString modo = toQ(TMergeRule::mode(escolha.kind));
  // The count shown is the number of paths in the list, and the default output name is the current
  // timestamp.
  const QString quantos = formatarNumero(static_cast<long long>(caminhos.size()));
  const QString nome = TfrmConverterDados::GetTimestamp();
  TfrmConverterDados* w = nullptr;
  switch (escolha.kind) {
    case TMergeKind::pdf:
      w = novoAssistente(modo, &TfrmConverterDados::cardMergePdf);
      w->lbPDFQtd->setText(quantos);
      w->edtPDFDestino->setText(nome);
      break;
    case TMergeKind::workbook:
      w = novoAssistente(modo, &TfrmConverterDados::cardMergeExcel);
      w->lbExcelQtd->setText(quantos);
      w->edtExcelDestino->setText(nome);
      break;
    case TMergeKind::document:
      w = novoAssistente(modo, &TfrmConverterDados::cardMergeWord);
      w->lbWordQtd->setText(quantos);
      w->edtWordDestino->setText(nome);
      break;
    // This case is already handled above; it returns null, so the switch covers every kind.
    case TMergeKind::none:
      return nullptr;
  }
  mostrarAssistente(w);
  return w;
}

TfrmConverterDados* TfrmOrigemDados::separar() {
  const int n = lstOrigem->topLevelItemCount();
  if (n == 0) return nullptr;
  TfrmConverterDados* w = novoAssistente("split", &TfrmConverterDados::cardSplitFiles);
  // The card shows how many files are in the list.
  w->lbSplitTotalFiles->setText(formatarNumero(n));
  mostrarAssistente(w);
  return w;
}

void TfrmOrigemDados::exibirComoTexto() {
  if (FLeitura) return;  // one reading at a time; the busy bar shows it
  // An empty path (no entry selected), an unknown extension or a format that cannot be viewed as
  // text all show the same error.
  const QString caminho = TListviewFile::GetSelectedItemValue(lstOrigem, TListviewFile::colCaminho);
  auto engine = std::make_shared<TConvert>();
  const TFormatCatalogue& formatos = engine->formats();
  const TFormat* formato = formatos.find(engine->GetFileExtension(fromQ(caminho)));
  if (caminho.isEmpty() || !formato || !formato->viewAsText) {
    mensagemErro(toQ(formatos.unsupportedViewMessage()));
    return;
  }
  // The engine writes to the application's log only when the data module exists.
  if (TdtmPrincipal* dtm = TdtmPrincipal::instancia()) engine->gLog = &dtm->gLog;

  struct Resultado {
    QString texto, erro;
    bool ok = false;
  };
  // The worker writes res and the finished handler reads it only after the thread has ended, so no
  // lock is needed; the shared_ptr keeps it alive for both.
  auto res = std::make_shared<Resultado>();
  // Kept so that pararLeitura can ask this engine to stop.
  FEngineTexto = engine;
  FLeitura = QThread::create([engine, caminho, res] {
    try {
      std::string s = TViewAsText(*engine).texto(fromQ(caminho));
      soLF(s);
      res->texto = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
      res->ok = true;
    } catch (const std::exception& e) {
      // Exceptions are stored in erro and never leave the thread; the finished handler shows them.
      res->erro = QString::fromUtf8(e.what());
    } catch (...) {
      res->erro = QStringLiteral("?");
    }
  });
  FLeitura->setObjectName("leituraTexto");
  pnLendo->show();
  // The menu action is disabled during the reading, and the FLeitura check refuses any second
  // start.
  Exibircomotexto1->setEnabled(false);
  connect(FLeitura, &QThread::finished, this, [this, res, caminho] {
    // deleteLater is used because this handler runs in answer to the thread's own signal.
    FLeitura->deleteLater();
    FLeitura = nullptr;
    // Read before the reset: a reading that was asked to stop ends with no window and no error.
    const bool parado = FEngineTexto && FEngineTexto->gParar.load();
    FEngineTexto.reset();
    pnLendo->hide();
    Exibircomotexto1->setEnabled(true);
    if (parado) return;
    if (!res->ok) {
      TAplicacao::mostrarErro(res->erro);
      return;
    }
    // The window is deleted on close and also on finished, so rejecting it frees it as well.
    auto* w = new TfrmInput(this);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->lbTitle->setText(QFileInfo(caminho).fileName());
    w->lbDesc->setText(caminho);
    // Setting the text fires textChanged, which updates the window's line count.
    w->mmoInput->setPlainText(res->texto);
    connect(w, &QDialog::finished, w, &QObject::deleteLater);
    // FTexto is a QPointer and becomes null once the window is deleted, so textoAberto reports
    // only an open window.
    FTexto = w;
    w->setModal(true);
    w->show();
    w->raise();
    w->activateWindow();
  });
  // The thread starts only after finished is connected, so its end cannot be missed.
  FLeitura->start();
}

void TfrmOrigemDados::pararLeitura() {
  if (!FLeitura) return;
  // Sets the engine's gParar flag, then blocks until the worker returns.
  if (FEngineTexto) FEngineTexto->gParar = true;
  FLeitura->wait();
}

}  // namespace qm::gui
