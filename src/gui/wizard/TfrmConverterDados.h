#pragma once
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/TFormConfigWidgets.h"

namespace qm {
class TConvert;
class TDatabase;
class TJob;
class TFormatCatalogue;
struct TFormat;
struct TRunServices;
}  // namespace qm

namespace qm::gui {

class TFormatButton;
class TJobThread;
class TProgressBarView;
class TQueuedRunHost;
class TfrmSaida;

// The processing wizard: collects the settings of one action over the
// sources it is given, shows a summary with three progress rows, runs the
// job on a worker thread on "Iniciar", offers only the stop button while
// the job runs, and closes itself when the job ends. A new wizard is made
// for every action; it deletes itself on close.
class TfrmConverterDados : public QWidget {
  Q_OBJECT
 public:
  explicit TfrmConverterDados(QWidget* parent = nullptr);
  ~TfrmConverterDados() override;

  QString gModo;               // "converter" | "fundir_pdf" | "fundir_excel" | "fundir_word" | "split"
  QStringList gListaArquivos;  // the source paths, in list order
  // The engine of this window's run. It may be given another one (of other
  // formats) before "Iniciar"; never while a job runs.
  std::unique_ptr<TConvert> gconvert;
  TFormConfigWidgets gConfig;

  // Local time "yyyy-MM-dd_hh-mm-ss": the default name of merge outputs.
  static QString GetTimestamp();

  // The job of the chosen action and settings, reporting to this window.
  // Throws, with a message the user can read, when no job can be made.
  std::unique_ptr<TJob> criarJob();
  bool executando() const { return FExecutando; }

  // Remembered choices: "frmConverterDados.json" in the data folder.
  void salvarConfiguracoes();
  void carregarConfiguracoes();

  QWidget* pnTitulo;
  QLabel* lbTitulo;
  QStackedWidget* CardPanel1;
  QWidget *Card1, *Card2, *cardMergePdf, *cardMergeExcel, *cardMergeWord, *cardSplitFiles, *cardAdvanced;

  // Card1
  QWidget* pnTipo;
  QRadioButton* rdbDadosEstruturados;
  QRadioButton* rdbConversaoNormal;
  QLabel* lbOrigemNormal;  // the sources a normal conversion takes, from the catalogue
  QStackedWidget* CardPanel2;
  QWidget *cardConvDados, *cardConvNormal;
  std::vector<TFormatButton*> imgFormatos;  // the pictures of both cards
  QLabel* lbFormatoSaida;
  QComboBox* cmbFormat;
  TFormatButton* imgSelected;
  QPushButton* btnAvancado;
  QWidget* pnModo;
  QRadioButton* rdbIndividual;
  QRadioButton* rdbFundir;
  QLineEdit* edtFilename;

  // Card2
  QLabel *lbTipoTitulo, *lbAcaoTitulo, *lbFormatoTitulo, *lbQtdArquivosTitulo;
  QLabel *lbTipo, *lbAcao, *lbFormato, *lbQtdArquivos;
  QLabel *lbTexto0, *lbTexto1, *lbTexto2;
  QLabel *lbQtd0, *lbQtd1, *lbQtd2;
  QProgressBar *progress0, *progress1, *progress2;
  QFrame* Shape1;
  QPushButton* btnIniciar;
  QPushButton* btnParar;

  // The merge cards
  QLabel *lbPDFTotal, *lbPDFNome, *lbExcelTotal, *lbExcelNome, *lbWordTotal, *lbWordNome;
  QLabel *lbPDFQtd, *lbExcelQtd, *lbWordQtd;
  QLineEdit *edtPDFDestino, *edtExcelDestino, *edtWordDestino;

  // cardSplitFiles
  QLabel *lbSplitTitulo, *lbSplitTotal, *lbSplitTotalFiles, *lbSplitEntrada, *lbSplitNome, *lbSplitMascaras;
  QLabel *lbSplitQtd, *lbSplitFormato, *lbSplitNota;
  QLineEdit* edtSplitFilename;
  QCheckBox* ckbSplitCampos;
  QLineEdit* edtSplitQtd;
  QComboBox* cmbSplitFormat;

  // cardAdvanced
  QLabel *lbAvancadoTitulo, *lbXmlNode, *lbXmlNodeDica;
  QLineEdit* edtXmlNode;
  QPushButton* btnVoltar2;

  // The button bar
  QPushButton* btnOk;
  QPushButton* btnCancelar;
  QPushButton* btnFechar;

 signals:
  // The job ended (done, stopped or failed) and its reports have all arrived;
  // the window closes right after.
  void jobEnded();

 public slots:
  void btnOkClick();
  void btnIniciarClick();
  void btnPararClick();
  // The inner card and the merge panel that the radio buttons of Card1 call for.
  void setLayoutModo();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  QWidget* novoCard(const char* nome);
  QLabel* rotulo(const char* nome, const QString& texto, QWidget* pai);
  void montarCard1();
  void montarCard2();
  QWidget* montarCardFusao(const char* card, const char* titulo, const QString& textoTitulo, const char* total,
                           const char* qtd, const char* nome, const char* destino, QLabel*& lbTotal, QLabel*& lbQtd,
                           QLabel*& lbNome, QLineEdit*& edtDestino);
  void montarCardSplit();
  void montarCardAvancado();
  void preencherFormatos(QComboBox* combo);
  void ajustarTabRadios();
  void escolherFormato(const TFormat* formato);
  void mostrarCard(QWidget* card);
  QPushButton* botaoPadrao() const;
  bool prepararResumo();
  bool prepararResumoSplit();
  void prepararResumoFusao();

  // What the job needs besides its options.
  TRunServices servicos();
  std::vector<std::string> arquivos() const;
  // The merge card's destination field and the file type its merge writes.
  QLineEdit* campoDestino() const;
  std::string tipoFusao() const;

  void iniciarJob(std::unique_ptr<TJob> job);
  void jobTerminou();
  void terminar(const QString& erro);
  void pararEsperar();

  // What the run asks of the windows, on this window's thread.
  void abrirJanelaSaida(const QString& pasta);
  void atualizarJanelaSaida();

  const TFormatCatalogue& FFormatos;
  bool FExecutando = false;
  bool FPararPedido = false;
  std::unique_ptr<TDatabase> FBancoJob;  // the worker's own connection to the database
  std::unique_ptr<TQueuedRunHost> FHost;
  TProgressBarView *FViewEtapa, *FViewPasso, *FViewEngine;
  std::unique_ptr<TJob> FJob;
  TJobThread* FThread = nullptr;
  QPointer<TfrmSaida> FSaida;
  QString FPastaSaida;
  // The closing notice a run asked for, shown once its job has ended.
  QString FAviso;
  int FAvisoSegundos = 0;
  // After a merge run: the destination name the run completed, shown back in its field.
  std::function<std::string()> FDestinoCompleto;
  bool FPosicionada = false;
};

}  // namespace qm::gui
