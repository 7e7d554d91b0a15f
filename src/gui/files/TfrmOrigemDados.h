#pragma once
#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>
#include <QWidget>
#include <memory>

#include "files/TfrmInput.h"

class QMimeData;

namespace qm {
class TConvert;
}

namespace qm::gui {

class TfrmConverterDados;

// The source list: the files a run will read, gathered by the open dialog,
// by dropping files or folders, by pasting files or text, and from the
// output windows. From it a file is opened or viewed as text, and the three
// actions hand the list to a new processing wizard. One window serves the
// whole program; closing it only hides it, so the list survives.
class TfrmOrigemDados : public QWidget {
  Q_OBJECT
 public:
  explicit TfrmOrigemDados(QWidget* parent = nullptr);
  ~TfrmOrigemDados() override;

  // The program's source list, or null before it is first opened.
  static TfrmOrigemDados* instancia();
  // The program's source list, made on first use (owned by the main window).
  static TfrmOrigemDados* obter();
  // Shows the source list (made on first use), in front, with the focus.
  static TfrmOrigemDados* abrir();

  // "Converter selecionados" of an output window: the paths added as the
  // open dialog adds them, then the list brought to the front.
  void adicionarSelecionados(const QStringList& caminhos);
  // What a drop brings: entries of another file list, or files and folders
  // (a folder gives the files directly inside it). Any other data is ignored.
  void soltar(const QMimeData* dados, QObject* origem);
  // "Colar": the clipboard's files, else its text saved as a file.
  void colar();
  void zerar();
  void excluir();
  // "Exibir como texto" of the selected entry, read on a worker thread.
  void exibirComoTexto();
  bool lendoTexto() const { return FLeitura != nullptr; }
  // The text window last opened by "Exibir como texto" while it is open.
  TfrmInput* textoAberto() const { return FTexto; }

  // The three actions: each opens a new wizard and hides this window; a
  // refused merge opens none. The wizard opened, or null.
  TfrmConverterDados* converter();
  TfrmConverterDados* fundir();
  TfrmConverterDados* separar();

  // Where pasted text is saved: "tmp" in the data folder.
  static QString pastaColagem();

  QLabel* lbTitulo;
  QLabel* lbDica;
  QPushButton* btnAbrirAquivo;
  QPushButton* btnColar;
  QPushButton* btnZerar;
  QPushButton* btnAcoes;
  QPushButton* btnExcluir;
  QTreeWidget* lstOrigem;
  QWidget* pnLendo;
  QProgressBar* pbLendo;
  QLabel* lbLendo;
  QWidget* pnAcoes;
  QPushButton* btnConverterArquivos;
  QPushButton* btnFundir;
  QPushButton* btnSeparar;
  QPushButton* btnFechar;
  QMenu* popAbrir;
  QAction* Navegarearrastararquivos1;
  QAction* Navegarearrastararquivos2;
  QMenu* popAcoes;
  QAction* Exibircomotexto1;
  QFileDialog* OpenDialog1 = nullptr;  // made on first use

 protected:
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void atualizarBotoes();
  void nomesAcessiveis();
  // A new wizard of that mode on that card, holding the list's paths.
  TfrmConverterDados* novoAssistente(const QString& modo, QWidget* TfrmConverterDados::* cartao);
  void mostrarAssistente(TfrmConverterDados* w);
  void abrirArquivos();
  // Asks a reading still going to stop and waits for it.
  void pararLeitura();

  QThread* FLeitura = nullptr;
  std::shared_ptr<TConvert> FEngineTexto;
  QPointer<TfrmInput> FTexto;
};

}  // namespace qm::gui
