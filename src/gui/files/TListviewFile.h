#pragma once
#include <QIcon>
#include <QString>
#include <QStringList>
#include <QTreeWidget>

class QFileDialog;
class QMimeData;

namespace qm::gui {

// Report lists of files with four columns: name, type (the extension as
// spelled, with its dot), size and full path, the path being an entry's
// identity. Shared by the windows that list files. Every operation does
// nothing (or returns nothing) for a null list.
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
  // Appends one entry sized by the source list's rule; a file that cannot be
  // opened counts as empty.
  static QTreeWidgetItem* adicionarArquivo(QTreeWidget* lista, const QString& caminho);
  // The size column of the source list: whole kilobytes, remainder dropped,
  // at least 1 ("0 KB" never shows).
  static QString tamanhoKB(qint64 bytes);
  // The desktop's icon for a file of that name: only the name decides (the
  // file need not exist).
  static QIcon iconePorNome(const QString& nomeArquivo);

  // The open dialog's filters, from the format catalogue: all files first.
  static QStringList filtrosDialogo();
  // Runs the dialog for several existing files and adds those chosen as
  // AdicionarArquivosLista does; the number added.
  static int AbrirArquivos(QFileDialog* dialogo, QTreeWidget* lista);
  // Adds files from a text of paths, one per line or separated by ";".
  static int AdicionarArquivosLista(QTreeWidget* lista, const QString& texto);
  // Adds each existing file not yet listed, in order; a path already listed
  // is told in the activity log, a missing one skipped. The number added.
  static int AdicionarArquivosLista(QTreeWidget* lista, const QStringList& caminhos);
  // The same for one path: true when it was added.
  static bool adicionarSeNovo(QTreeWidget* lista, const QString& caminho);
  // Adds the existing files among the URLs of copied files, whether listed
  // or not; folders are skipped. The number added.
  static int colarArquivos(QTreeWidget* lista, const QMimeData* dados);
  // The same for the clipboard.
  static int ColarDoExplorer(QTreeWidget* lista);
  // Saves the clipboard's text as a new file in the folder and adds it; the
  // path saved, empty when nothing was. Failures are shown to the user.
  static QString ColarDeTexto(QTreeWidget* lista, const QString& pasta);
  // Saves a pasted text (trimmed) as a new UTF-8 file with a byte-order
  // mark, named by the moment and typed by its content, never over an
  // existing file; the path. Empty for a text of blanks only. Throws when
  // the file cannot be written.
  static QString salvarTextoColado(const QString& texto, const QString& pasta);
  // Copies the selected entries of another such list whose paths this one
  // lacks; the paths it holds already are told in the log. The number copied.
  static int copiarSelecionados(QTreeWidget* destino, const QTreeWidget* origem);

  // True when no entry holds the value in that column (ASCII case ignored).
  static bool podeInserir(QTreeWidget* lista, const QString& valor, int coluna);
  // The column of every entry (or of the selected ones), one per line.
  static QString ObterDadosColuna(QTreeWidget* lista, int coluna, bool somenteSelecionados);
  // The same as a list, in list order.
  static QStringList valoresColuna(QTreeWidget* lista, int coluna, bool somenteSelecionados);
  // The value every entry shares in that column (exact comparison); empty
  // when the list is empty or two entries differ.
  static QString getTipoLista(QTreeWidget* lista, int coluna);
  static QString GetSelectedItemValue(QTreeWidget* lista, int coluna);
  // Opens the selected entry's file with the desktop when it exists.
  static void lstOpenFile(QTreeWidget* lista, int coluna);
  // Removes every selected entry.
  static void ExcluirSelecionados(QTreeWidget* lista);
  // Gives every entry the icon of its type again.
  static void ResetListViewIcons(QTreeWidget* lista);
  // The local time as "yyyy-MM-dd_hh-mm-ss".
  static QString GetTimestamp();
};

}  // namespace qm::gui
