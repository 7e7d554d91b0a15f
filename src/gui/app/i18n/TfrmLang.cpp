#include "app/i18n/TfrmLang.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "app/TAplicacao.h"
#include "app/TfrmPrincipal.h"
#include "app/ui/TPictures.h"

namespace qm::gui {

namespace {
const char* const kTitulos[] = {"Selecione um idioma", "Select a language", "Seleccione un idioma",
                                "\u9009\u62e9\u8bed\u8a00"};

QLabel* bandeira(QWidget* parent, const char* nome, const char* codigo) {
  auto* l = new QLabel(parent);
  l->setObjectName(nome);
  l->setProperty("codigo", QString::fromUtf8(codigo));
  l->setPixmap(TPictures::flag(codigo, 105));
  l->setFixedSize(105, 105);
  l->setCursor(Qt::PointingHandCursor);
  l->setToolTip(QString::fromUtf8(codigo));
  return l;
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
  imgptbr = bandeira(painel, "imgptbr", "pt-br");
  imgen = bandeira(painel, "imgen", "en");
  imges = bandeira(painel, "imges", "es");
  imgch = bandeira(painel, "imgch", "zh-cn");
  for (QLabel* l : {imgptbr, imgen, imges, imgch}) {
    h->addWidget(l);
    l->installEventFilter(this);
  }
  root->addWidget(painel, 1);

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(1000);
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

bool TfrmLang::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
    const QString codigo = watched->property("codigo").toString();
    if (!codigo.isEmpty()) {
      escolher(codigo);
      return true;
    }
  }
  return QDialog::eventFilter(watched, e);
}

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
