#pragma once
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

namespace qm::gui {

// The splash shown for a second at start, and the "about" window.
class TfrmSplash : public QWidget {
  Q_OBJECT
 public:
  explicit TfrmSplash(QWidget* parent = nullptr);

  // Shows the window with its close button until the user closes it.
  void mostrarSobre();

  QLabel* lbTitulo;
  QLabel* lbRodape;
  QToolButton* btnFechar;
  QTimer* Timer1;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
};

}  // namespace qm::gui
