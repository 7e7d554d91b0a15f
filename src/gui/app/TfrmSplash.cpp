/*
 * A frameless, always-on-top window of fixed size that serves both as the start-up splash and as
 * the "about" window. Its frame and footer band are painted by hand, and the layout margins match
 * that painting. A single-shot timer hides the splash one second after construction. mostrarSobre
 * stops that timer and shows the close button, so the window stays until Escape or the button
 * hides it. Translations are applied when the window is built and again on each show.
 */
#include "app/TfrmSplash.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include "app/TfrmPrincipal.h"
#include "app/i18n/TIdioma.h"
#include "app/ui/TPictures.h"

namespace qm::gui {

namespace {
const QColor kMoldura(15, 96, 113);
const QColor kRodape(235, 235, 235);
// With a border of 8 and a footer of 56, the footer band on a 517-pixel-high window runs from y
// 461 to y 509, leaving 8 pixels of frame below it.
constexpr int kBorda = 8;
constexpr int kAlturaRodape = 56;
}  // namespace

TfrmSplash::TfrmSplash(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("frmSplash");
  setWindowTitle("Quillmar");
  setFixedSize(645, 517);

  auto* root = new QVBoxLayout(this);
  // The left and right margins are 32 and the top 16, clearing the painted border; the bottom
  // margin is only the border, so the footer label sits on the painted band.
  root->setContentsMargins(kBorda + 24, kBorda + 8, kBorda + 24, kBorda);
  root->setSpacing(10);

  auto* top = new QHBoxLayout;
  top->addStretch();
  btnFechar = new QToolButton(this);
  btnFechar->setObjectName("btnFechar");
  btnFechar->setText(QString::fromUtf8("\u2715"));
  btnFechar->setToolTip("Fechar");
  btnFechar->setAutoRaise(true);
  btnFechar->setCursor(Qt::PointingHandCursor);
  // Hidden for the splash; only mostrarSobre shows it.
  btnFechar->hide();
  top->addWidget(btnFechar);
  root->addLayout(top);

  auto* logo = new QLabel(this);
  logo->setObjectName("imgLogo");
  logo->setPixmap(TPictures::logo(110));
  logo->setAlignment(Qt::AlignCenter);
  root->addWidget(logo);

  lbTitulo = new QLabel(QString::fromUtf8(
                            "Conversão de arquivos em múltiplios formatos. Fusão e separação de dados"),
                        this);
  lbTitulo->setObjectName("lbTitulo");
  lbTitulo->setWordWrap(true);
  lbTitulo->setAlignment(Qt::AlignCenter);
  QFont tf("Arial Narrow");
  tf.setStretch(QFont::SemiCondensed);
  tf.setPointSize(17);
  lbTitulo->setFont(tf);
  QPalette tp = lbTitulo->palette();
  tp.setColor(QPalette::WindowText, kMoldura);
  lbTitulo->setPalette(tp);
  root->addWidget(lbTitulo);

  // Each line has its own object name, so a translation file can replace it.
  const char* linhas[][2] = {
      {"lbRecurso1", "* Conversão profissional em massa de arquivos"},
      {"lbRecurso2", "* Junte vários arquivos em um ou separe um arquivo em vários"},
      {"lbRecurso3", "* Suporta Excel, PDF, Word, CSV, HTML, XML, JSON, TXT e outros formatos"},
      {"lbRecurso4", "* Fusão inteligente de tabelas. Resolve seu problema, do jeito que você precisa"},
  };
  for (const auto& l : linhas) {
    auto* lb = new QLabel(QString::fromUtf8(l[1]), this);
    lb->setObjectName(l[0]);
    lb->setWordWrap(true);
    QFont f = lb->font();
    f.setPointSize(10);
    lb->setFont(f);
    root->addWidget(lb);
  }
  root->addStretch();

  lbRodape = new QLabel("Quillmar - Build " + QString::number(TfrmPrincipal::kBuild) +
                            QString::fromUtf8(" - conversão, fusão e separação de arquivos"),
                        this);
  lbRodape->setObjectName("lbRodape");
  lbRodape->setAlignment(Qt::AlignCenter);
  // 56 - 8 = 48 pixels, the same height as the band that paintEvent fills.
  lbRodape->setFixedHeight(kAlturaRodape - kBorda);
  root->addWidget(lbRodape);

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setSingleShot(true);
  Timer1->setInterval(1000);
  // The timer runs from construction, whether or not the window has been shown; hiding a window
  // that is not shown does nothing.
  connect(Timer1, &QTimer::timeout, this, [this] {
    Timer1->stop();
    hide();
  });
  connect(btnFechar, &QToolButton::clicked, this, &QWidget::hide);
  Timer1->start();

  if (QScreen* s = QGuiApplication::primaryScreen()) {
    // The window is frameless, so its frame geometry is its own size; with no primary screen it
    // stays where it was.
    QRect r = frameGeometry();
    r.moveCenter(s->availableGeometry().center());
    move(r.topLeft());
  }
  TIdioma::IdiomaSetarTextos(this);
}

void TfrmSplash::mostrarSobre() {
  // Stopping the timer keeps the about window from vanishing one second after a splash that was
  // just built.
  Timer1->stop();
  btnFechar->show();
  show();
  raise();
  activateWindow();
}

void TfrmSplash::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // The language may have been chosen since the splash was made.
  TIdioma::IdiomaSetarTextos(this);
}

void TfrmSplash::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    // Escape only hides the window, so the same window can be shown again as the about window.
    hide();
    return;
  }
  QWidget::keyPressEvent(e);
}

void TfrmSplash::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kMoldura);
  // The whole window is filled with the frame colour, then a white area inset by the border, then
  // the grey footer band, in that order.
  p.fillRect(rect().adjusted(kBorda, kBorda, -kBorda, -kBorda), Qt::white);
  p.fillRect(QRect(kBorda, height() - kAlturaRodape, width() - 2 * kBorda, kAlturaRodape - kBorda), kRodape);
}

}  // namespace qm::gui
