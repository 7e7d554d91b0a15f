/*
 * Builds a dialog that asks for free text, with a bold word-wrapped prompt above a multi-line
 * editor and Ok / Cancelar buttons. Ok accepts and Cancelar rejects. One second after construction
 * a timer forces the window on top and to the front, and every time it is shown the editor takes
 * the focus. Captions are translated last, once every named widget exists.
 */
#include "app/ui/TfrmGetValue.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/i18n/TIdioma.h"
#include "app/ui/TPictures.h"

namespace qm::gui {

TfrmGetValue::TfrmGetValue(QWidget* parent) : QDialog(parent) {
  setObjectName("frmGetValue");
  setWindowTitle("Entrada de valor");
  setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
  resize(707, 231);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);

  auto* root = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* icone = new QLabel(this);
  icone->setObjectName("Image1");
  icone->setPixmap(TPictures::messageIcon(4, 40));
  top->addWidget(icone, 0, Qt::AlignTop);
  auto* right = new QVBoxLayout;
  lbtitle = new QLabel(this);
  lbtitle->setObjectName("lbtitle");
  lbtitle->setWordWrap(true);
  lbtitle->setMaximumWidth(500);
  QFont bold = lbtitle->font();
  bold.setBold(true);
  lbtitle->setFont(bold);
  right->addWidget(lbtitle);
  mmoValor = new QPlainTextEdit(this);
  mmoValor->setObjectName("mmoValor");
  mmoValor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // A mnemonic in the prompt's text moves the focus to the editor.
  lbtitle->setBuddy(mmoValor);
  right->addWidget(mmoValor, 1);
  top->addLayout(right, 1);
  root->addLayout(top, 1);

  auto* bar = new QHBoxLayout;
  btnOk = new QPushButton("&Ok", this);
  btnOk->setObjectName("btnOk");
  btnCancelar = new QPushButton("&Cancelar", this);
  btnCancelar->setObjectName("btnCancelar");
  for (QPushButton* b : {btnOk, btnCancelar}) {
    // Enter writes a line break in the memo; it must not end the window.
    b->setAutoDefault(false);
    b->setDefault(false);
  }
  bar->addStretch();
  bar->addWidget(btnOk);
  bar->addWidget(btnCancelar);
  root->addLayout(bar);

  connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancelar, &QPushButton::clicked, this, &QDialog::reject);
  tmTopo = new QTimer(this);
  tmTopo->setSingleShot(true);
  // This runs once, one second after construction, whether or not exec() has begun. show() also
  // puts the window up again after the flag change.
  connect(tmTopo, &QTimer::timeout, this, [this] {
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    show();
    raise();
    activateWindow();
  });
  tmTopo->start(1000);
  mmoValor->setFocus();
  // Called after all widgets have their object names, so each caption can be found and translated.
  TIdioma::IdiomaSetarTextos(this);
}

// The focus is set again on every show because the dialog may be shown more than once.
void TfrmGetValue::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  raise();
  activateWindow();
  mmoValor->setFocus();
}

}  // namespace qm::gui
