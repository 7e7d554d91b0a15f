/*
 * Language picker shown before any language is set: a title label over a white panel of four flag
 * buttons, each carrying its language code in a "codigo" property. A click on a flag, or Enter on
 * the focused one, calls escolher, which saves the code in the main window's settings, sets
 * gPodeFechar and closes. closeEvent turns away every close until gPodeFechar is set. A timer runs
 * only while the dialog is visible and rotates the title text.
 */
#include "app/i18n/TfrmLang.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "app/TAplicacao.h"
#include "app/TfrmPrincipal.h"
#include "app/ui/TAccessibility.h"
#include "app/ui/TPictures.h"

namespace qm::gui {

namespace {
// Indexed by gI in the timer handler, so the entry order decides which title each tick shows.
const char* const kTitulos[] = {"Selecione um idioma", "Select a language", "Seleccione un idioma",
                                "\u9009\u62e9\u8bed\u8a00"};

// Each language by its own name, for the tooltip and a screen reader.
QToolButton* bandeira(QWidget* parent, const char* nome, const char* codigo, const char* idioma) {
  auto* b = new QToolButton(parent);
  b->setObjectName(nome);
  b->setProperty("codigo", QString::fromUtf8(codigo));
  b->setIcon(QIcon(TPictures::flag(codigo, 96)));
  b->setIconSize(QSize(96, 96));
  b->setFixedSize(102, 102);
  b->setAutoRaise(true);
  b->setFocusPolicy(Qt::StrongFocus);
  b->setCursor(Qt::PointingHandCursor);
  b->setToolTip(QString::fromUtf8(idioma));
  b->setAccessibleName(QString::fromUtf8(idioma));
  return b;
}
}  // namespace

TfrmLang::TfrmLang(TfrmPrincipal* principal) : QDialog(principal), FPrincipal(principal) {
  // Shown before a language exists, so it speaks all four itself.
  setObjectName("frmLang");
  setWindowTitle("Language");
  setFixedSize(463, 188);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);

  auto* root = new QVBoxLayout(this);
  lbLanguage = new QLabel("Selecione seu idioma", this);
  lbLanguage->setObjectName("lbLanguage");
  lbLanguage->setAlignment(Qt::AlignCenter);
  QFont f = lbLanguage->font();
  f.setPointSize(18);
  f.setBold(true);
  lbLanguage->setFont(f);
  root->addWidget(lbLanguage);

  auto* painel = new QWidget(this);
  painel->setObjectName("pnBandeiras");
  painel->setAutoFillBackground(true);
  QPalette p = painel->palette();
  p.setColor(QPalette::Window, Qt::white);
  painel->setPalette(p);
  auto* h = new QHBoxLayout(painel);
  h->setContentsMargins(4, 4, 4, 4);
  h->setSpacing(4);
  imgptbr = bandeira(painel, "imgptbr", "pt-br", "Português (Brasil)");
  imgen = bandeira(painel, "imgen", "en", "English");
  imges = bandeira(painel, "imges", "es", "Español");
  imgch = bandeira(painel, "imgch", "zh-cn", "\u4e2d\u6587\uff08\u7b80\u4f53\uff09");
  for (QToolButton* b : {imgptbr, imgen, imges, imgch}) {
    h->addWidget(b);
    // The dialog filters the flags' key presses so that the arrow keys move between them.
    b->installEventFilter(this);
    connect(b, &QToolButton::clicked, this, [this, b] { escolher(b->property("codigo").toString()); });
  }
  // A frame around the flag that has the focus, a lighter one under the mouse.
  painel->setStyleSheet("QWidget#pnBandeiras { background: white; }"
                        "QToolButton { border: 3px solid transparent; padding: 0; background: transparent; }"
                        "QToolButton:hover { border-color: rgb(180,200,210); }"
                        "QToolButton:focus { border-color: rgb(15,96,113); }");
  root->addWidget(painel, 1);
  // A keyboard user starts on the first flag.
  imgptbr->setFocus();

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(1000);
  // Each tick shows kTitulos[gI] and then advances gI modulo 4: starting from 0, the ticks show
  // entries 0, 1, 2, 3 and then 0 again, and the first tick replaces the constructor's label text.
  connect(Timer1, &QTimer::timeout, this, [this] {
    lbLanguage->setText(QString::fromUtf8(kTitulos[gI]));
    gI = (gI + 1) % 4;
  });
}

void TfrmLang::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  Timer1->start();
}

void TfrmLang::hideEvent(QHideEvent* e) {
  Timer1->stop();
  QDialog::hideEvent(e);
}

// Only key presses on the four flags are handled, and the index wraps: Left on imgptbr (0) goes to
// (0+3)%4 = 3, imgch, and Right on imgch goes to 0. Other keys, Space among them, go on to the
// default handling.
bool TfrmLang::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, e);
  const QList<QToolButton*> flags = {imgptbr, imgen, imges, imgch};
  const int i = flags.indexOf(qobject_cast<QToolButton*>(watched));
  if (i < 0) return QDialog::eventFilter(watched, e);
  switch (static_cast<QKeyEvent*>(e)->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      flags[i]->click();
      return true;
    case Qt::Key_Left:
    case Qt::Key_Up:
      flags[(i + 3) % 4]->setFocus(Qt::TabFocusReason);
      return true;
    case Qt::Key_Right:
    case Qt::Key_Down:
      flags[(i + 1) % 4]->setFocus(Qt::TabFocusReason);
      return true;
    default:
      return QDialog::eventFilter(watched, e);
  }
}

// If Commit throws, FGravado stays false and closeEvent applies the code directly instead of
// reloading the settings. gPodeFechar must be set before close(), or closeEvent would ignore the
// request.
void TfrmLang::escolher(const QString& codigo) {
  FEscolhido = codigo;
  FPrincipal->gConfig.SaveValue("lang", codigo);
  try {
    FPrincipal->gConfig.Commit("frmprincipal.json");
    FGravado = true;
  } catch (const std::exception& e) {
    // The choice still holds for this session; the next start asks again.
    FGravado = false;
    TAplicacao::mostrarErro(QString::fromUtf8(e.what()));
  }
  gPodeFechar = true;
  close();
}

void TfrmLang::reject() {
  // Esc goes the way of the close box.
  close();
}

// Until a flag has been chosen, every close request is ignored, whether it comes from the close
// box or from Esc through reject. Afterwards the settings are reloaded when they were saved, and
// otherwise the code applies for this session only.
void TfrmLang::closeEvent(QCloseEvent* e) {
  if (!gPodeFechar) {
    e->ignore();
    return;
  }
  if (FGravado) FPrincipal->loadConfig();
  else FPrincipal->aplicarIdioma(FEscolhido);
  e->accept();
  done(QDialog::Accepted);
}

}  // namespace qm::gui
