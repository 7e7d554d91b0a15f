#pragma once
#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

namespace qm::gui {

class TfrmPrincipal;

// Asks for the interface language: four flags under a title that cycles
// through the four languages. It cannot be left without a choice. The flags
// are buttons named after their language: Tab and the arrow keys go from
// one to the next, Enter or Space picks the focused one.
class TfrmLang : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmLang(TfrmPrincipal* principal);

  // Stores the language in the main window's settings and closes.
  void escolher(const QString& codigo);

  bool gPodeFechar = false;
  int gI = 0;

  QLabel* lbLanguage;
  QToolButton* imgptbr;
  QToolButton* imgen;
  QToolButton* imges;
  QToolButton* imgch;
  QTimer* Timer1;

 public slots:
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  TfrmPrincipal* FPrincipal;
  QString FEscolhido;
  bool FGravado = false;
};

}  // namespace qm::gui
