/*
 * Shows one shared, always-on-top progress window for long jobs, with a title, a timestamped
 * coloured log, one gauge with its count, and two buttons. progressoInicio shows the window,
 * resets it and enables only Cancelar. startGauge1 and incGauge1 drive the bar. addStatus appends
 * log lines and opens the window itself if it is hidden. progressoFim swaps the enabled button to
 * Ok and may schedule an automatic hide. Several steps pump pending events, so the Cancelar click,
 * which after confirmation sets gCancelou, is handled while the job runs on the same thread.
 */
#include "app/ui/TfrmProgresso.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QScrollBar>
#include <QTextCursor>
#include <QTime>
#include <QVBoxLayout>

#include "app/QtText.h"
#include "app/i18n/TIdioma.h"
#include "app/ui/MessageDialogs.h"
#include "app/ui/TfrmMsg.h"
#include "core/TIdiomaCaptions.h"

namespace qm::gui {

namespace {
// Holds the lazily created window, which has no parent. The destructor clears the pointer so that
// the next instancia() call builds a new window.
TfrmProgresso* gInstancia = nullptr;
}

TfrmProgresso* TfrmProgresso::instancia() {
  if (!gInstancia) gInstancia = new TfrmProgresso;
  return gInstancia;
}

TfrmProgresso::~TfrmProgresso() {
  if (gInstancia == this) gInstancia = nullptr;
}

TfrmProgresso::TfrmProgresso(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName("frmProgresso");
  setWindowTitle("Progresso");
  resize(509, 311);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  pnTitle = new QLabel("Título da operação", this);
  pnTitle->setObjectName("pnTitle");
  pnTitle->setFixedHeight(27);
  pnTitle->setAlignment(Qt::AlignCenter);
  QFont tf("Tahoma");
  tf.setPointSize(12);
  tf.setBold(true);
  pnTitle->setFont(tf);
  root->addWidget(pnTitle);

  mmoStatus = new QTextEdit(this);
  mmoStatus->setObjectName("mmoStatus");
  mmoStatus->setReadOnly(true);
  mmoStatus->setFrameShape(QFrame::NoFrame);
  mmoStatus->setLineWrapMode(QTextEdit::NoWrap);
  mmoStatus->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont sf("Tahoma");
  sf.setPointSize(10);
  mmoStatus->setFont(sf);
  QPalette sp = mmoStatus->palette();
  sp.setColor(QPalette::Base, sp.color(QPalette::Window));
  mmoStatus->setPalette(sp);
  pnTitle->setBuddy(mmoStatus);
  root->addWidget(mmoStatus, 1);

  pnGauge1 = new QWidget(this);
  pnGauge1->setObjectName("pnGauge1");
  auto* g = new QVBoxLayout(pnGauge1);
  g->setContentsMargins(15, 4, 15, 4);
  auto* labels = new QHBoxLayout;
  lbProgress1 = new QLabel("Andamento...", pnGauge1);
  lbProgress1->setObjectName("lbProgress1");
  lbNumber1 = new QLabel("0", pnGauge1);
  lbNumber1->setObjectName("lbNumber1");
  lbNumber1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  labels->addWidget(lbProgress1);
  labels->addStretch();
  labels->addWidget(lbNumber1);
  g->addLayout(labels);
  progress1 = new QProgressBar(pnGauge1);
  progress1->setObjectName("progress1");
  progress1->setTextVisible(false);
  g->addWidget(progress1);
  root->addWidget(pnGauge1);

  auto* bar = new QWidget(this);
  bar->setObjectName("pnBotoes");
  bar->setFixedHeight(29);
  auto* b = new QHBoxLayout(bar);
  b->setContentsMargins(4, 2, 4, 2);
  btnOk = new QPushButton("&Ok", bar);
  btnOk->setObjectName("btnOk");
  btnCancelar = new QPushButton("&Cancelar", bar);
  btnCancelar->setObjectName("btnCancelar");
  for (QPushButton* p : {btnOk, btnCancelar}) {
    p->setFlat(true);
    // Both buttons start disabled, and only progressoInicio enables Cancelar.
    p->setEnabled(false);
    p->setAutoDefault(false);
  }
  b->addWidget(btnOk);
  b->addStretch();
  b->addWidget(btnCancelar);
  root->addWidget(bar);

  tmFechar = new QTimer(this);
  tmFechar->setObjectName("tmFechar");
  tmFechar->setSingleShot(true);
  connect(tmFechar, &QTimer::timeout, this, [this] {
    tmFechar->stop();
    hide();
  });
  connect(btnOk, &QPushButton::clicked, this, &QWidget::hide);
  connect(btnCancelar, &QPushButton::clicked, this, &TfrmProgresso::cancelar);
}

void TfrmProgresso::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Captions are translated each time the window is shown, after any texts that were set before
  // showing.
  TIdioma::IdiomaSetarTextos(this);
}

QString TfrmProgresso::countText(int valor, int maximo) {
  // With a maximum of 0 (an unknown total) only the running value is printed.
  if (maximo == 0) return formatarNumero(valor);
  return formatarNumero(valor) + toQ(t(" de ")) + formatarNumero(maximo);
}

void TfrmProgresso::reset() {
  tmFechar->stop();
  pnTitle->setText(toQ(t("Aguardando configuração...")));
  btnCancelar->setText(toQ(t("Cancelar")));
  btnCancelar->setEnabled(false);
  btnOk->setEnabled(false);
  progress1->setValue(0);
  lbProgress1->setText(toQ(t("Aguardando...")));
  pnGauge1->hide();
  lbNumber1->hide();
  lbNumber1->setText("0");
}

void TfrmProgresso::progressoInicio(const QString& aTitulo, bool zerarMemo) {
  // The window is shown before reset() and before the caption and position are set.
  show();
  raise();
  reset();
  if (zerarMemo) mmoStatus->clear();
  btnCancelar->setEnabled(true);
  btnOk->setEnabled(false);
  gCancelou = false;
  pnTitle->setText(aTitulo);
  if (QScreen* s = screen()) {
    const QRect area = s->geometry();
    // Places the window near the bottom-right of its screen. Example: on a 1920×1080 screen with a
    // 509×311 frame it goes to x = 1920−509−10 = 1401 and y = 1080−311−100 = 669.
    move(area.width() - frameGeometry().width() - 10, area.height() - frameGeometry().height() - 100);
  }
}

void TfrmProgresso::startGauge1(int maxValue, const QString& titulo) {
  progress1->setMaximum(maxValue);
  progress1->setValue(0);
  lbNumber1->hide();
  lbNumber1->setText(countText(0, maxValue));
  lbProgress1->setText(titulo.isEmpty() ? toQ(t("Aguardando...")) : titulo);
  pnGauge1->show();
}

void TfrmProgresso::incGauge1(int aValor) {
  pnGauge1->show();
  // The count label shows pos computed from the bar's current value plus the step.
  const int pos = progress1->value() + aValor;
  lbNumber1->setText(countText(pos, progress1->maximum()));
  progress1->setValue(pos);
  lbNumber1->show();
  // Lets a pending Cancelar click be delivered between items.
  QCoreApplication::processEvents();
}

void TfrmProgresso::addStatus(const QString& texto, const QColor& aColor, bool aBold) {
  if (isHidden()) progressoInicio(toQ(t("Processando...")), true);
  QTextCursor c(mmoStatus->document());
  c.movePosition(QTextCursor::End);
  // A new block is added even for empty text, so an empty call leaves a blank line. Otherwise the
  // line is prefixed with the time, for example "9:05:07 texto".
  c.insertBlock();
  if (!texto.isEmpty()) {
    QTextCharFormat fmt;
    fmt.setForeground(aColor);
    fmt.setFontWeight(aBold ? QFont::Bold : QFont::Normal);
    c.insertText(QTime::currentTime().toString("H:mm:ss") + " " + texto, fmt);
  }
  QScrollBar* sb = mmoStatus->verticalScrollBar();
  // Scrolls two steps down rather than to the end.
  sb->setValue(sb->value() + 2 * sb->singleStep());
  QCoreApplication::processEvents();
}

void TfrmProgresso::progressoFim(const QString& aTitulo, bool ocultarGauges, int fecharSegundos) {
  if (ocultarGauges) pnGauge1->hide();
  btnCancelar->setEnabled(false);
  btnOk->setEnabled(true);
  if (!aTitulo.isEmpty()) pnTitle->setText(aTitulo);
  // repaint() draws the final state at once, without waiting for the event loop.
  repaint();
  // Any non-zero fecharSegundos schedules an automatic hide; zero leaves the window open until Ok
  // is clicked.
  if (fecharSegundos != 0) tmFechar->start(fecharSegundos * 1000);
  QScrollBar* sb = mmoStatus->verticalScrollBar();
  sb->setValue(sb->maximum());
}

void TfrmProgresso::cancelar() {
  // Anything other than a Sim answer leaves the job running. A confirmed cancel only sets the flag
  // that the job polls, and enables Ok so that the window can be closed.
  if (mensagemPergunta(toQ(t("Cancelar o processamento atual"))) != TfrmMsg::mrYes) return;
  gCancelou = true;
  btnCancelar->setEnabled(false);
  btnOk->setEnabled(true);
  QCoreApplication::processEvents();
}

}  // namespace qm::gui
