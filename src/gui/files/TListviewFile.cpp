/*
 * Fills and queries four-column file lists (name, type, size, path) in tree widgets. Files come in
 * from dialogs, text lists, the clipboard or pasted text saved as a new file. New rows are built
 * by adicionar, which stores the absolute native path in the path column. Entries from a dialog, a
 * text list or another list are skipped when an equal path, compared with ASCII-only case folding,
 * is already in the target list. Icons come from a shared per-extension cache, and whole lists can
 * have them rebuilt from the type column. Errors while saving pasted text are thrown as
 * std::runtime_error and shown to the user by ColarDeTexto.
 */
#include "files/TListviewFile.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QHeaderView>
#include <QMimeData>
#include <QMimeDatabase>
#include <QUrl>
#include <stdexcept>

#include "app/QtText.h"
#include "app/ShellServices.h"
#include "app/TAplicacao.h"
#include "app/ui/MessageDialogs.h"
#include "core/TIdiomaCaptions.h"
#include "core/TextUtils.h"
#include "engine/TConvert.h"
#include "engine/formats/TFormatCatalogue.h"

namespace qm::gui {

namespace {

// Folds only A–Z, so "É" and "é" stay different while "A" and "a" match.
QChar asciiLower(QChar c) { return (c >= 'A' && c <= 'Z') ? QChar(c.unicode() + ('a' - 'A')) : c; }

// Paths are told apart without regard to the case of ASCII letters only.
bool mesmoTextoAscii(const QString& a, const QString& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i)
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  return true;
}

QString caminhoDaLista(const QString& caminho) {
  // Every path in a list is kept in this absolute, native-separator form, so paths can be compared
  // as text.
  return QDir::toNativeSeparators(QFileInfo(caminho).absoluteFilePath());
}

void logJaNaLista(const QString& caminho) {
  TAplicacao::logErro(toQ(t("O arquivo ")) + QFileInfo(caminho).fileName() + toQ(t(" já está na lista")));
}

}  // namespace

void TListviewFile::preparar(QTreeWidget* lista, const QString& tituloNome) {
  if (!lista) return;
  lista->setColumnCount(4);
  lista->setHeaderLabels({tituloNome, "Tipo", "Tamanho", "Caminho"});
  lista->setRootIsDecorated(false);
  lista->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lista->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lista->setUniformRowHeights(true);
  lista->setTextElideMode(Qt::ElideMiddle);
  lista->header()->setStretchLastSection(true);
  lista->setColumnWidth(colNome, 200);
  lista->setColumnWidth(colTipo, 60);
  lista->setColumnWidth(colTamanho, 90);
}

QString TListviewFile::tamanhoKB(qint64 bytes) {
  const qint64 kb = bytes / 1024;
  // Integer division rounds down, and anything under 1024 bytes, 0 included, shows as "1 KB". For
  // example, 1500 bytes gives "1 KB" and 3000 bytes gives "2 KB".
  return QString::number(kb == 0 ? 1 : kb) + " KB";
}

QIcon TListviewFile::iconePorNome(const QString& nomeArquivo) {
  // One icon per type: looked up once, by the name alone, so neither a
  // missing file nor a slow disk holds the list up.
  static QHash<QString, QIcon> cache;
  // The cache key is the lower-case suffix; all names without a suffix share the empty key.
  const QString chave = QFileInfo(nomeArquivo).suffix().toLower();
  if (const auto it = cache.constFind(chave); it != cache.cend()) return *it;
  const QMimeType tipo = QMimeDatabase().mimeTypeForFile(nomeArquivo, QMimeDatabase::MatchExtension);
  QIcon icone = QIcon::fromTheme(tipo.iconName());
  if (icone.isNull()) icone = QIcon::fromTheme(tipo.genericIconName());
  if (icone.isNull()) icone = QFileIconProvider().icon(QAbstractFileIconProvider::File);
  cache.insert(chave, icone);
  return icone;
}

QTreeWidgetItem* TListviewFile::adicionar(QTreeWidget* lista, const QString& caminho, const QString& tamanho) {
  if (!lista) return nullptr;
  const QFileInfo info(caminho);
  auto* item = new QTreeWidgetItem(lista);
  const QString nome = info.fileName();
  item->setText(colNome, nome);
  const int ponto = nome.lastIndexOf('.');
  // The type is taken from the last dot, dot included: "a.tar.gz" gives ".gz" and a name without a
  // dot gives an empty type.
  item->setText(colTipo, ponto >= 0 ? nome.mid(ponto) : QString());
  item->setText(colTamanho, tamanho);
  item->setTextAlignment(colTamanho, Qt::AlignRight | Qt::AlignVCenter);
  item->setText(colCaminho, caminhoDaLista(caminho));
  // A long name or path is cut in the middle on screen: the whole one is
  // at hand under the pointer.
  item->setToolTip(colNome, item->text(colCaminho));
  item->setToolTip(colCaminho, item->text(colCaminho));
  item->setIcon(colNome, iconePorNome(nome));
  return item;
}

QTreeWidgetItem* TListviewFile::adicionarArquivo(QTreeWidget* lista, const QString& caminho) {
  const qint64 size = tamanhoArquivo(caminho);
  // A size the helper reports as negative is treated as 0 and therefore shows as "1 KB".
  return adicionar(lista, caminho, tamanhoKB(size < 0 ? 0 : size));
}

int TListviewFile::showFiles(QTreeWidget* lista, const QString& pasta) {
  if (!lista) return 0;
  const QDir dir(pasta);
  if (!dir.exists()) return 0;
  int n = 0;
  // Only the folder's own files are listed, hidden and system ones included, without recursion.
  // They are added without any duplicate check.
  const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
  for (const QFileInfo& f : files) {
    adicionarArquivo(lista, f.absoluteFilePath());
    ++n;
  }
  return n;
}

QStringList TListviewFile::filtrosDialogo() {
  // Names on this system are spelt in either case: each pattern is offered
  // in capitals too, so "FOTO.PDF" shows under PDF.
  QStringList filtros{toQ(t("Todos")) + " (*)"};
  for (const TDialogFilter& d : TFormatCatalogue::standard().dialogFilters()) {
    QStringList padroes;
    for (const std::string& p : d.patterns) padroes << toQ(p);
    for (const std::string& p : d.patterns) padroes << toQ(p).toUpper();
    filtros << toQ(d.label) + " (" + padroes.join(' ') + ")";
  }
  return filtros;
}

int TListviewFile::AbrirArquivos(QFileDialog* dialogo, QTreeWidget* lista) {
  if (!dialogo || !lista) return 0;
  dialogo->setFileMode(QFileDialog::ExistingFiles);
  dialogo->setAcceptMode(QFileDialog::AcceptOpen);
  dialogo->setNameFilters(filtrosDialogo());
  if (dialogo->exec() != QDialog::Accepted) return 0;
  return AdicionarArquivosLista(lista, dialogo->selectedFiles());
}

int TListviewFile::AdicionarArquivosLista(QTreeWidget* lista, const QString& texto) {
  QString linhas = texto;
  // Both ';' and line breaks separate paths, and trimming also removes the '\r' of CRLF text. For
  // example, "a.txt; b.txt\r\n" yields "a.txt" and "b.txt".
  linhas.replace(';', '\n');
  QStringList caminhos;
  for (const QString& linha : linhas.split('\n')) {
    const QString c = linha.trimmed();
    if (!c.isEmpty()) caminhos << c;
  }
  return AdicionarArquivosLista(lista, caminhos);
}

int TListviewFile::AdicionarArquivosLista(QTreeWidget* lista, const QStringList& caminhos) {
  if (!lista) return 0;
  int n = 0;
  for (const QString& c : caminhos)
    if (adicionarSeNovo(lista, c)) ++n;
  return n;
}

bool TListviewFile::adicionarSeNovo(QTreeWidget* lista, const QString& caminho) {
  // Empty entries, folders and paths that do not exist are skipped silently; only duplicates are
  // logged.
  if (!lista || caminho.isEmpty() || !QFileInfo(caminho).isFile()) return false;
  if (!podeInserir(lista, caminhoDaLista(caminho), colCaminho)) {
    logJaNaLista(caminho);
    return false;
  }
  adicionarArquivo(lista, caminho);
  return true;
}

int TListviewFile::colarArquivos(QTreeWidget* lista, const QMimeData* dados) {
  if (!lista || !dados) return 0;
  int n = 0;
  // Only local URLs that point to files are added, and unlike the other ways of adding, no
  // duplicate check is made here.
  for (const QUrl& url : dados->urls()) {
    if (!url.isLocalFile()) continue;
    const QString c = url.toLocalFile();
    if (!QFileInfo(c).isFile()) continue;
    adicionarArquivo(lista, c);
    ++n;
  }
  return n;
}

int TListviewFile::ColarDoExplorer(QTreeWidget* lista) {
  return colarArquivos(lista, QGuiApplication::clipboard()->mimeData());
}

QString TListviewFile::salvarTextoColado(const QString& texto, const QString& pasta) {
  const std::string bruto = fromQ(texto);
  const std::string_view aparado = text::trim(bruto);
  // Text that is only whitespace produces no file and an empty result.
  if (aparado.empty()) return {};
  if (!QDir().mkpath(pasta)) throw std::runtime_error(fromQ(QDir::toNativeSeparators(pasta)));
  const std::string tipo = TFormatCatalogue::standard().pastedTextType(aparado);
  // The file name is the current timestamp plus the extension that the format catalogue assigns to
  // the trimmed text.
  const std::filesystem::path desejado = pathFromQ(QDir(pasta).filePath(GetTimestamp() + toQ(tipo)));
  // Two pastes in one second share a moment: the later one takes the next
  // free name of the family, and a name taken meanwhile by someone else is
  // passed over too, so no paste ever replaces another file.
  for (;;) {
    const QString caminho = pathToQ(TConvert::GetUniqueFileName(desejado));
    QFile f(caminho);
    // NewOnly fails rather than overwrite a file, so a name taken between the lookup and the open
    // sends the loop around for the next free name.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
      if (QFileInfo::exists(caminho)) continue;
      throw std::runtime_error(fromQ(QDir::toNativeSeparators(caminho) + ": " + f.errorString()));
    }
    // The file holds a UTF-8 BOM and then the trimmed text.
    const QByteArray dados = QByteArray("\xEF\xBB\xBF") + QByteArray(aparado.data(), static_cast<qsizetype>(aparado.size()));
    // On a short write or a failed flush the partial file is removed before the error is thrown.
    if (f.write(dados) != dados.size() || !f.flush()) {
      const QString erro = f.errorString();
      f.close();
      f.remove();
      throw std::runtime_error(fromQ(QDir::toNativeSeparators(caminho) + ": " + erro));
    }
    f.close();
    return caminho;
  }
}

QString TListviewFile::ColarDeTexto(QTreeWidget* lista, const QString& pasta) {
  if (!lista) return {};
  const QMimeData* dados = QGuiApplication::clipboard()->mimeData();
  if (!dados || !dados->hasText()) {
    mensagemInformacao(toQ(t("Não há texto na área de transferência.")));
    return {};
  }
  // A failure to create the folder or write the file is reported in an error message rather than
  // passed on.
  try {
    const QString caminho = salvarTextoColado(dados->text(), pasta);
    if (caminho.isEmpty()) return {};
    adicionarArquivo(lista, caminho);
    return caminho;
  } catch (const std::exception& e) {
    mensagemErro(toQ(t("Erro ao criar o arquivo: ")) + QString::fromUtf8(e.what()));
    return {};
  }
}

int TListviewFile::copiarSelecionados(QTreeWidget* destino, const QTreeWidget* origem) {
  if (!destino || !origem) return 0;
  int n = 0;
  for (int i = 0; i < origem->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* it = origem->topLevelItem(i);
    if (!it->isSelected() || it->columnCount() <= colCaminho) continue;
    const QString caminho = it->text(colCaminho);
    // The source's path text is compared as it stands, and a copied row is a clone carrying all
    // its columns.
    if (!podeInserir(destino, caminho, colCaminho)) {
      logJaNaLista(caminho);
      continue;
    }
    destino->addTopLevelItem(it->clone());
    ++n;
  }
  ResetListViewIcons(destino);
  return n;
}

bool TListviewFile::podeInserir(QTreeWidget* lista, const QString& valor, int coluna) {
  if (!lista) return false;
  for (int i = 0; i < lista->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* it = lista->topLevelItem(i);
    // Rows with fewer columns than the one asked for cannot clash.
    if (coluna >= it->columnCount()) continue;
    if (mesmoTextoAscii(it->text(coluna), valor)) return false;
  }
  return true;
}

QStringList TListviewFile::valoresColuna(QTreeWidget* lista, int coluna, bool somenteSelecionados) {
  QStringList out;
  if (!lista) return out;
  for (int i = 0; i < lista->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* it = lista->topLevelItem(i);
    if (somenteSelecionados && !it->isSelected()) continue;
    out << it->text(coluna);
  }
  return out;
}

QString TListviewFile::ObterDadosColuna(QTreeWidget* lista, int coluna, bool somenteSelecionados) {
  QString out;
  for (const QString& v : valoresColuna(lista, coluna, somenteSelecionados)) out += v + "\n";
  return out;
}

QString TListviewFile::getTipoLista(QTreeWidget* lista, int coluna) {
  if (!lista || lista->topLevelItemCount() == 0) return {};
  const QString tipo = lista->topLevelItem(0)->text(coluna);
  for (int i = 1; i < lista->topLevelItemCount(); ++i)
    if (lista->topLevelItem(i)->text(coluna) != tipo) return {};
  return tipo;
}

QString TListviewFile::GetSelectedItemValue(QTreeWidget* lista, int coluna) {
  if (!lista) return {};
  const QList<QTreeWidgetItem*> sel = lista->selectedItems();
  // Only the first entry of selectedItems() is used when several rows are selected.
  if (sel.isEmpty() || coluna >= sel.first()->columnCount()) return {};
  return sel.first()->text(coluna);
}

void TListviewFile::lstOpenFile(QTreeWidget* lista, int coluna) {
  const QString path = GetSelectedItemValue(lista, coluna);
  if (!path.isEmpty() && QFileInfo(path).isFile()) abrirComPadrao(path);
}

void TListviewFile::ExcluirSelecionados(QTreeWidget* lista) {
  if (!lista) return;
  // Rows are walked from the end so that taking one out does not shift the rows still to be
  // checked.
  for (int i = lista->topLevelItemCount() - 1; i >= 0; --i)
    if (lista->topLevelItem(i)->isSelected()) delete lista->takeTopLevelItem(i);
}

void TListviewFile::ResetListViewIcons(QTreeWidget* lista) {
  if (!lista) return;
  for (int i = 0; i < lista->topLevelItemCount(); ++i) {
    QTreeWidgetItem* it = lista->topLevelItem(i);
    if (it->columnCount() <= colTipo) {
      it->setIcon(colNome, QIcon());
      continue;
    }
    // The type column is prefixed with a fixed name so the icon cache sees the same suffix: ".PDF
    // " becomes "dummy.pdf", key "pdf". An empty type gives "dummy", which has the empty key.
    it->setIcon(colNome, iconePorNome("dummy" + it->text(colTipo).trimmed().toLower()));
  }
}

QString TListviewFile::GetTimestamp() { return toQ(TConvert::GetTimestamp()); }

}  // namespace qm::gui
