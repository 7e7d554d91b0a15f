#include "wizard/TfrmConverterDados.h"

#include <QDateTime>
#include <QVBoxLayout>

namespace qm::gui {

namespace {
QWidget* card(QStackedWidget* panel, const char* nome) {
  auto* w = new QWidget(panel);
  w->setObjectName(nome);
  new QVBoxLayout(w);
  panel->addWidget(w);
  return w;
}

template <class T>
T* naCard(QWidget* c, const char* nome) {
  auto* w = new T(c);
  w->setObjectName(nome);
  c->layout()->addWidget(w);
  return w;
}
}  // namespace

TfrmConverterDados::TfrmConverterDados(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("frmConverterDados");
  setAttribute(Qt::WA_DeleteOnClose);
  auto* root = new QVBoxLayout(this);
  CardPanel1 = new QStackedWidget(this);
  CardPanel1->setObjectName("CardPanel1");
  root->addWidget(CardPanel1);

  Card1 = card(CardPanel1, "Card1");
  for (const char* nome : {"Card2", "Card3", "Card4", "Card5", "Card6", "Card7"}) card(CardPanel1, nome);
  cardMergePdf = card(CardPanel1, "cardMergePdf");
  lbPDFQtd = naCard<QLabel>(cardMergePdf, "lbPDFQtd");
  edtPDFDestino = naCard<QLineEdit>(cardMergePdf, "edtPDFDestino");
  cardMergeExcel = card(CardPanel1, "cardMergeExcel");
  lbExcelQtd = naCard<QLabel>(cardMergeExcel, "lbExcelQtd");
  edtExcelDestino = naCard<QLineEdit>(cardMergeExcel, "edtExcelDestino");
  cardMergeWord = card(CardPanel1, "cardMergeWord");
  lbWordQtd = naCard<QLabel>(cardMergeWord, "lbWordQtd");
  edtWordDestino = naCard<QLineEdit>(cardMergeWord, "edtWordDestino");
  cardSplitFiles = card(CardPanel1, "cardSplitFiles");
  lbSplitTotalFiles = naCard<QLabel>(cardSplitFiles, "lbSplitTotalFiles");
}

QString TfrmConverterDados::GetTimestamp() { return QDateTime::currentDateTime().toString("yyyy-MM-dd_hh-mm-ss"); }

}  // namespace qm::gui
