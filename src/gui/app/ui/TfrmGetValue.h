#pragma once
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace qm::gui {

// Asks the user for a text of one or more lines.
class TfrmGetValue : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmGetValue(QWidget* parent = nullptr);

  QLabel* lbtitle;
  QPlainTextEdit* mmoValor;
  QPushButton* btnOk;
  QPushButton* btnCancelar;
  QTimer* tmTopo;

 protected:
  void showEvent(QShowEvent* e) override;
};

}  // namespace qm::gui
