#pragma once
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QWidget>
#include <filesystem>

namespace qm::gui {

class TdtmPrincipal;
class TProjectsModel;
class TfrmSaida;

// The history of projects: filter, sort, rename, open a project's folder,
// delete projects together with their files.
class TfrmProjetos : public QWidget {
  Q_OBJECT
 public:
  explicit TfrmProjetos(TdtmPrincipal* dtm, QWidget* parent = nullptr);

  void filtrar();
  void desfazerFiltro();
  void editar();
  // Opens a new output window on the current project's folder.
  TfrmSaida* verPasta();
  // Asks, then deletes the selected projects (or the current one).
  void excluir();
  // The deletion itself, without the question.
  void excluirSelecionados();

  // Moves a folder to the trash; a missing folder is not an error.
  static void moverParaLixeira(const std::filesystem::path& pasta);

  QLabel* lbTitulo;
  QLabel* lbSubtitulo;
  QToolButton* btnNovo;
  QToolButton* btnEditar;
  QToolButton* btnExcluir;
  QToolButton* btnVerPasta;
  QLineEdit* edtFiltroMsg;
  QToolButton* btnFiltrar;
  QPushButton* pnMensagemGeral;
  QTableView* dbgProjetos;
  QMenu* popProjetos;
  QAction* Abrirpastadesteprojeto1;
  QAction* Editar1;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  long long idAtual() const;
  void irParaPrimeira();
  // The arrow on the title of the column the rows are sorted by.
  void mostrarOrdem();

  TdtmPrincipal* FDtm;
  TProjectsModel* FModel;
  bool FExcluindo = false;
};

}  // namespace qm::gui
