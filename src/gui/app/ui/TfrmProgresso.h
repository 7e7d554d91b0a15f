#pragma once
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <atomic>

namespace qm::gui {

// The shared progress window of work that runs item by item on the window's
// thread (deleting projects, cleaning lists): a title, a coloured status
// log, one bar with its count, and "Cancelar" / "Ok". The worker polls
// gCancelou between items; each step lets pending events run so that the
// buttons can be clicked meanwhile.
class TfrmProgresso : public QWidget {
  Q_OBJECT
 public:
  explicit TfrmProgresso(QWidget* parent = nullptr);
  ~TfrmProgresso() override;
  // The one shared window, made hidden on first use.
  static TfrmProgresso* instancia();

  void progressoInicio(const QString& aTitulo, bool zerarMemo);
  void startGauge1(int maxValue, const QString& titulo);
  void incGauge1(int aValor);
  void addStatus(const QString& texto, const QColor& aColor, bool aBold);
  void progressoFim(const QString& aTitulo, bool ocultarGauges, int fecharSegundos);

  // "1.234 de 5.000"; the value alone when the maximum is 0; 0 prints as nothing.
  static QString countText(int valor, int maximo);

  std::atomic<bool> gCancelou{false};

  QLabel* pnTitle;
  QTextEdit* mmoStatus;
  QWidget* pnGauge1;
  QLabel* lbProgress1;
  QLabel* lbNumber1;
  QProgressBar* progress1;
  QPushButton* btnOk;
  QPushButton* btnCancelar;
  QTimer* tmFechar;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void reset();
  void cancelar();
};

}  // namespace qm::gui
