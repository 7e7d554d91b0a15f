#pragma once
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <filesystem>

namespace qm::gui {

// The one message window of the program: an icon per kind, a scrollable
// text, one or two buttons, an optional self-close and the "do not show this
// again" box of tips.
class TfrmMsg : public QDialog {
  Q_OBJECT
 public:
  // What exec() returns.
  enum Resultado { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };
  enum Tipo { msgInformacao = 1, msgErro = 2, msgAviso = 3, msgPergunta = 4, msgDica = 5, msgAjuda = 6 };

  explicit TfrmMsg(QWidget* parent = nullptr);

  void exibirMensagem(const QString& texto, int tipoMSG, int tempoSeg);
  // False, showing nothing, when the user chose not to see this tip again.
  bool showTip(const QString& id, const QString& texto, int tipoMSG);
  // Records whether the tip is to be hidden from now on.
  static void updateTip(const QString& id, bool naoexibir);
  static std::filesystem::path tipFile();

  QString gTipID;

  QLabel* Image1;
  QScrollArea* ScrollBox1;
  QLabel* lbMsg;
  QPushButton* btnOk;
  QPushButton* btnCancelar;
  QCheckBox* ckbHide;
  QTimer* tmFechar;  // optional self-close
  QTimer* tmTopo;    // brings the window to the front once it is up

 public slots:
  void reject() override;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  bool FDoisBotoes = false;
};

}  // namespace qm::gui
