#pragma once
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

namespace qm::gui {

// A read-only text in a window of its own: a header, the text in a fixed
// font, its number of lines, and a button that copies it all.
class TfrmInput : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmInput(QWidget* parent = nullptr);

  // Lines as the memo shows them: a line break at the very end opens no
  // line of its own, and an empty text has none.
  int linhas() const;

  QWidget* pnTopo;
  QLabel* lbTitle;
  QLabel* lbDesc;
  QPlainTextEdit* mmoInput;
  QToolButton* btnCopiar;
  QPushButton* btnFechar;
  QLabel* lbLinhas;
  QLabel* lbEsc;

 public slots:
  // Puts the whole text on the clipboard and says so.
  void copiarTudo();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void atualizarLinhas();
};

}  // namespace qm::gui
