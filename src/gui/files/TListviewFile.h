#pragma once
#include <QString>
#include <QTreeWidget>

namespace qm::gui {

// Report lists of files with four columns: name, type (the extension as
// spelled, with its dot), size and full path, the path being an entry's
// identity. Shared by the windows that list files.
class TListviewFile {
 public:
  enum Coluna { colNome = 0, colTipo = 1, colTamanho = 2, colCaminho = 3 };

  // Makes a tree widget such a list: four columns, several entries
  // selectable, nothing editable.
  static void preparar(QTreeWidget* lista, const QString& tituloNome);

  // Appends every file directly inside the folder (sub-folders skipped, the
  // list not cleared); the number added. A missing folder adds nothing.
  static int showFiles(QTreeWidget* lista, const QString& pasta);
  // Appends one entry with the given size text.
  static QTreeWidgetItem* adicionar(QTreeWidget* lista, const QString& caminho, const QString& tamanho);
  // The size column of the source list: whole kilobytes, remainder dropped,
  // at least 1 ("0 KB" never shows).
  static QString tamanhoKB(qint64 bytes);

  // True when no entry holds the value in that column (ASCII case ignored).
  static bool podeInserir(QTreeWidget* lista, const QString& valor, int coluna);
  // The column of every entry (or of the selected ones), one per line.
  static QString ObterDadosColuna(QTreeWidget* lista, int coluna, bool somenteSelecionados);
  static QString GetSelectedItemValue(QTreeWidget* lista, int coluna);
  // Opens the selected entry's file with the desktop when it exists.
  static void lstOpenFile(QTreeWidget* lista, int coluna);
};

}  // namespace qm::gui
