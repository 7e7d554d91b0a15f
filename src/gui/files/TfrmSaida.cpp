/*
 * Lists the files of one output folder in a tree list, filled from a folder, by single files, or
 * emptied. Each change to the list or its selection decides whether the convert button shows.
 * Double-clicking a row opens that file through its path column, and "Converter selecionados"
 * passes the selected rows' paths to the source-data window. The folder to open is kept in gPasta,
 * which the caller sets; abrirPasta falls back to the default output folder when gPasta is not a
 * directory. Size and position are set at each show, and the columns are then sized from the new
 * width.
 */
#include "files/TfrmSaida.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLocale>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "app/QtText.h"
#include "app/ShellServices.h"
#include "app/i18n/TIdioma.h"
#include "app/ui/MessageDialogs.h"
#include "core/AppDataPath.h"
#include "core/TIdiomaCaptions.h"
#include "files/TListviewFile.h"
#include "files/TfrmOrigemDados.h"

namespace qm::gui {

TfrmSaida::TfrmSaida(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("frmSaida");
  setWindowTitle("Destino dos dados");
  // Closing destroys the window, so a pointer kept by a caller must not be used after the window
  // closes.
  setAttribute(Qt::WA_DeleteOnClose);

  auto* root = new QVBoxLayout(this);
  lbTitulo = new QLabel(QString::fromUtf8("Saída dos dados"), this);
  lbTitulo->setObjectName("lbTitulo");
  QFont f = lbTitulo->font();
  f.setPointSize(14);
  f.setBold(true);
  lbTitulo->setFont(f);
  root->addWidget(lbTitulo);

  lstFiles = new QTreeWidget(this);
  lstFiles->setObjectName("lstFiles");
  // preparar builds the columns; the colTipo, colTamanho, colNome and colCaminho indexes used
  // below refer to them.
  TListviewFile::preparar(lstFiles, "Nome");
  // Drag only: rows can be dragged out of the list, but nothing can be dropped into it.
  lstFiles->setDragEnabled(true);
  lstFiles->setDragDropMode(QAbstractItemView::DragOnly);
  // A long path keeps its start and its file name in view.
  lstFiles->setTextElideMode(Qt::ElideMiddle);
  lbTitulo->setBuddy(lstFiles);
  root->addWidget(lstFiles, 1);

  auto* bar = new QHBoxLayout;
  btnPasta = new QPushButton("Abrir a pasta", this);
  btnPasta->setObjectName("btnPasta");
  btnConverter = new QPushButton("Converter selecionados", this);
  btnConverter->setObjectName("btnConverter");
  SpeedButton1 = new QPushButton("&Fechar", this);
  SpeedButton1->setObjectName("SpeedButton1");
  bar->addWidget(btnPasta);
  bar->addWidget(btnConverter);
  bar->addStretch();
  bar->addWidget(SpeedButton1);
  root->addLayout(bar);

  connect(btnPasta, &QPushButton::clicked, this, &TfrmSaida::abrirPasta);
  connect(SpeedButton1, &QPushButton::clicked, this, &QWidget::close);
  connect(btnConverter, &QPushButton::clicked, this, &TfrmSaida::converterSelecionados);
  connect(lstFiles, &QTreeWidget::itemSelectionChanged, this, &TfrmSaida::atualizarBotoes);
  connect(lstFiles, &QTreeWidget::itemDoubleClicked, this,
          [this] { TListviewFile::lstOpenFile(lstFiles, TListviewFile::colCaminho); });
  // Called once here so the convert button starts hidden while nothing is selected.
  atualizarBotoes();
  TIdioma::IdiomaSetarTextos(this);
}

void TfrmSaida::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // 450 pixels wide, more on a wide screen, so that the path has room.
  int largura = 450;
  // Example: a 1920-pixel screen gives 864, clamped to 720; a 1280-pixel screen gives 576; a
  // 1000-pixel screen gives 450, the lower bound.
  if (QScreen* s = screen()) largura = std::clamp(s->geometry().width() * 45 / 100, 450, 720);
  resize(largura, 400);
  // Places the window 50 pixels from the screen's right edge and top; frameGeometry is read after
  // the resize, so the frame counts in the width.
  if (QScreen* s = screen()) move(s->geometry().width() - frameGeometry().width() - 50, 50);
  // Runs after the resize so that width() / 3 uses the new width.
  ajustarColunas();
}

void TfrmSaida::ajustarColunas() {
  // Type and size as wide as what they show, the name a third of the list,
  // and the path the rest.
  const QFontMetrics fm = lstFiles->fontMetrics();
  QTreeWidgetItem* titulos = lstFiles->headerItem();
  auto largo = [&](int coluna, const QString& exemplo) {
    // Takes the wider of the title and the sample, plus 24 pixels of margin, so a title wider than
    // ".xlsx" sets the type column's width.
    return std::max(fm.horizontalAdvance(titulos->text(coluna)), fm.horizontalAdvance(exemplo)) + 24;
  };
  lstFiles->setColumnWidth(TListviewFile::colTipo, largo(TListviewFile::colTipo, ".xlsx"));
  lstFiles->setColumnWidth(TListviewFile::colTamanho, largo(TListviewFile::colTamanho, "99.999 KB"));
  // A third of the window but never below 120 pixels; at 450 wide that is 150.
  lstFiles->setColumnWidth(TListviewFile::colNome, std::max(120, width() / 3));
}

void TfrmSaida::converterSelecionados() {
  // Uses the full path column, not the name shown, so the receiver gets absolute paths.
  const QStringList paths = TListviewFile::valoresColuna(lstFiles, TListviewFile::colCaminho, true);
  // The paths are added to the source-data window's list; this list stays as it is.
  TfrmOrigemDados::obter()->adicionarSelecionados(paths);
}

// Shown only while at least one row is selected.
void TfrmSaida::atualizarBotoes() { btnConverter->setVisible(!lstFiles->selectedItems().isEmpty()); }

QString TfrmSaida::tamanhoTexto(qint64 bytes) {
  // To the nearest whole kilobyte, halves up: a file under 512 bytes shows
  // 0 KB here, unlike the source list, which never shows less than 1 KB.
  const qint64 kb = (bytes + 512) / 1024;
  // Example: 511 bytes gives 1023 / 1024 = 0 KB, 512 gives 1 KB, and 1536 gives 2048 / 1024 = 2
  // KB.
  return QLocale().toString(kb) + " KB";
}

void TfrmSaida::ClearListView() {
  lstFiles->clear();
  atualizarBotoes();
}

void TfrmSaida::AddFileToListView(const QString& caminho) {
  const QFileInfo info(caminho);
  // Folders and missing paths are skipped without a message.
  if (!info.isFile()) return;
  TListviewFile::adicionar(lstFiles, caminho, tamanhoTexto(info.size()));
  atualizarBotoes();
}

void TfrmSaida::ListFilesFromDirectory(const QString& pasta) {
  const QDir dir(pasta);
  if (!dir.exists()) return;
  // Cleared only after the existence check, so a missing folder leaves the old list.
  lstFiles->clear();
  // Files only, hidden and system ones included, in the order the file system returns them;
  // subfolders are not entered.
  for (const QFileInfo& f : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort))
    AddFileToListView(f.absoluteFilePath());
  // Also covers an empty folder, where AddFileToListView never ran.
  atualizarBotoes();
}

void TfrmSaida::abrirPasta() {
  // An empty gPasta or a deleted folder both fail this check.
  if (!QFileInfo(gPasta).isDir()) {
    mensagemErro(
        toQ(t("A pasta não existe. Pode ter sido apagada manualmente. Vou abrir a pasta padrão dos projetos de conversão")));
    // gPasta itself is changed, so later calls open the default folder too.
    gPasta = pathToQ(GetAppDataPath() / "out");
  }
  OpenExplorer(gPasta);
}

}  // namespace qm::gui
