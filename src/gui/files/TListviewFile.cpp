#include "files/TListviewFile.h"

#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHeaderView>

#include "app/ShellServices.h"
#include "app/ui/MessageDialogs.h"

namespace qm::gui {

void TListviewFile::preparar(QTreeWidget* lista, const QString& tituloNome) {
  if (!lista) return;
  lista->setColumnCount(4);
  lista->setHeaderLabels({tituloNome, "Tipo", "Tamanho", "Caminho"});
  lista->setRootIsDecorated(false);
  lista->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lista->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lista->setUniformRowHeights(true);
  lista->header()->setStretchLastSection(true);
  lista->setColumnWidth(colNome, 200);
  lista->setColumnWidth(colTipo, 60);
  lista->setColumnWidth(colTamanho, 90);
}

QString TListviewFile::tamanhoKB(qint64 bytes) {
  const qint64 kb = bytes / 1024;
  return QString::number(kb == 0 ? 1 : kb) + " KB";
}

QTreeWidgetItem* TListviewFile::adicionar(QTreeWidget* lista, const QString& caminho, const QString& tamanho) {
  if (!lista) return nullptr;
  const QFileInfo info(caminho);
  auto* item = new QTreeWidgetItem(lista);
  item->setText(colNome, info.fileName());
  const QString nome = info.fileName();
  const int ponto = nome.lastIndexOf('.');
  item->setText(colTipo, ponto >= 0 ? nome.mid(ponto) : QString());
  item->setText(colTamanho, tamanho);
  item->setTextAlignment(colTamanho, Qt::AlignRight | Qt::AlignVCenter);
  item->setText(colCaminho, QDir::toNativeSeparators(info.absoluteFilePath()));
  static const QFileIconProvider icones;
  item->setIcon(colNome, icones.icon(info));
  return item;
}

int TListviewFile::showFiles(QTreeWidget* lista, const QString& pasta) {
  if (!lista) return 0;
  const QDir dir(pasta);
  if (!dir.exists()) return 0;
  int n = 0;
  const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
  for (const QFileInfo& f : files) {
    const qint64 size = tamanhoArquivo(f.absoluteFilePath());
    adicionar(lista, f.absoluteFilePath(), tamanhoKB(size < 0 ? 0 : size));
    ++n;
  }
  return n;
}

bool TListviewFile::podeInserir(QTreeWidget* lista, const QString& valor, int coluna) {
  if (!lista) return false;
  for (int i = 0; i < lista->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* it = lista->topLevelItem(i);
    if (coluna >= it->columnCount()) continue;
    if (it->text(coluna).compare(valor, Qt::CaseInsensitive) == 0) return false;
  }
  return true;
}

QString TListviewFile::ObterDadosColuna(QTreeWidget* lista, int coluna, bool somenteSelecionados) {
  QString out;
  if (!lista) return out;
  for (int i = 0; i < lista->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* it = lista->topLevelItem(i);
    if (somenteSelecionados && !it->isSelected()) continue;
    out += it->text(coluna) + "\n";
  }
  return out;
}

QString TListviewFile::GetSelectedItemValue(QTreeWidget* lista, int coluna) {
  if (!lista) return {};
  const QList<QTreeWidgetItem*> sel = lista->selectedItems();
  if (sel.isEmpty() || coluna >= sel.first()->columnCount()) return {};
  return sel.first()->text(coluna);
}

void TListviewFile::lstOpenFile(QTreeWidget* lista, int coluna) {
  const QString path = GetSelectedItemValue(lista, coluna);
  if (!path.isEmpty() && QFileInfo(path).isFile()) abrirComPadrao(path);
}

}  // namespace qm::gui
