#pragma once
#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace qm {
class TDatabase;
}

namespace qm::gui {

// Edits the name, description and day of one project.
class TfrmProjetoEdit : public QDialog {
  Q_OBJECT
 public:
  TfrmProjetoEdit(TDatabase& db, long long idProjeto, QWidget* parent = nullptr);

  // Fills the fields from the project's row; false (design values kept)
  // when the row is gone.
  bool carregar();
  // Writes the fields back: the chosen day at 00:00, the name, the description.
  void salvar();

  long long gIdProjeto;
  QDateEdit* dtpData;
  QLineEdit* edtNome;
  QPlainTextEdit* mmoDescricao;
  QPushButton* btnSalvar;
  QPushButton* btnCancelar;

 private:
  TDatabase& FDB;
};

}  // namespace qm::gui
