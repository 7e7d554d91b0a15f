#pragma once
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QStringList>
#include <QWidget>

namespace qm::gui {

// The processing wizard: the action chosen in the source list (its mode),
// the sources, and the cards that collect the action's options. A window
// of its own, freed when it closes.
class TfrmConverterDados : public QWidget {
  Q_OBJECT
 public:
  explicit TfrmConverterDados(QWidget* parent = nullptr);

  QString gModo;               // "converter" | "fundir_pdf" | "fundir_excel" | "fundir_word" | "split"
  QStringList gListaArquivos;  // the source paths, in list order

  QStackedWidget* CardPanel1;
  QWidget* Card1;
  QWidget* cardMergePdf;
  QWidget* cardMergeExcel;
  QWidget* cardMergeWord;
  QWidget* cardSplitFiles;
  QLabel* lbPDFQtd;
  QLabel* lbExcelQtd;
  QLabel* lbWordQtd;
  QLabel* lbSplitTotalFiles;
  QLineEdit* edtPDFDestino;
  QLineEdit* edtExcelDestino;
  QLineEdit* edtWordDestino;

  // The local time as "yyyy-MM-dd_hh-mm-ss", the default name of a merged file.
  static QString GetTimestamp();
};

}  // namespace qm::gui
