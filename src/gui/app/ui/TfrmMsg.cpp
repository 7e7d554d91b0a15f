/*
 * Shows a message window whose title, icon and buttons depend on the message kind, and optionally
 * closes itself after some seconds. A question gets Sim / Não buttons, which return mrYes / mrNo,
 * and Enter is ignored for it. Any other kind has a single Ok button and may be dismissed with
 * Enter. Esc and the close button return mrCancel. Tips are kept in a key=value text file: showTip
 * reads it to decide whether to show a tip at all, and the hide box writes the tip's entry through
 * updateTip as soon as the box is toggled.
 */
#include "app/ui/TfrmMsg.h"

#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QSaveFile>
#include <QScrollBar>
#include <QStringList>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <stdexcept>

#include "app/QtText.h"
#include "app/i18n/TIdioma.h"
#include "app/ui/TPictures.h"
#include "core/AppDataPath.h"
#include "core/TIdiomaCaptions.h"

namespace qm::gui {

namespace {

// Creates a flat horizontal band of the given colour and fixed height, used as a separator.
QFrame* line(QWidget* parent, const QColor& cor, int altura) {
  auto* f = new QFrame(parent);
  f->setFixedHeight(altura);
  f->setAutoFillBackground(true);
  QPalette pal = f->palette();
  pal.setColor(QPalette::Window, cor);
  f->setPalette(pal);
  return f;
}

// Lines of the tip file; an absent file has none. A file that exists but
// cannot be read is an error for the caller.
QStringList readTipLines() {
  // Example: "a=true\r\nb=false\r\n" loses any leading BOM, becomes "a=true\nb=false\n" and splits
  // into three parts. The trailing empty part is dropped, which leaves two lines.
  const QString path = pathToQ(TfrmMsg::tipFile());
  QFile f(path);
  if (!f.exists()) return {};
  if (!f.open(QIODevice::ReadOnly))
    throw std::runtime_error(fromQ(path) + ": " + fromQ(f.errorString()));
  QString text = QString::fromUtf8(f.readAll());
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  text.replace("\r\n", "\n");
  QStringList lines = text.split('\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// Returns the index of the first line whose text before its first '=' matches id, ignoring case,
// or -1 if there is none. Lines without '=' never match.
int tipIndex(const QStringList& lines, const QString& id) {
  for (int i = 0; i < lines.size(); ++i) {
    const int eq = lines[i].indexOf('=');
    if (eq >= 0 && lines[i].left(eq).compare(id, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

}  // namespace

std::filesystem::path TfrmMsg::tipFile() { return GetAppDataPath() / "tipfile.txt"; }

TfrmMsg::TfrmMsg(QWidget* parent) : QDialog(parent) {
  setObjectName("frmMsg");
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint);
  setAttribute(Qt::WA_DeleteOnClose, false);
  resize(740, 249);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  // The light band at the top, 3 pixels high, and the grey 1-pixel band above the buttons frame
  // the message area.
  root->addWidget(line(this, QColor(233, 233, 233), 3));

  auto* middle = new QHBoxLayout;
  auto* pnIcone = new QWidget(this);
  pnIcone->setObjectName("pnIcone");
  pnIcone->setFixedWidth(146);
  auto* iconLayout = new QVBoxLayout(pnIcone);
  Image1 = new QLabel(pnIcone);
  Image1->setObjectName("Image1");
  Image1->setFixedSize(80, 80);
  iconLayout->addWidget(Image1, 0, Qt::AlignHCenter | Qt::AlignTop);
  iconLayout->addStretch();
  middle->addWidget(pnIcone);

  ScrollBox1 = new QScrollArea(this);
  ScrollBox1->setObjectName("ScrollBox1");
  ScrollBox1->setFrameShape(QFrame::NoFrame);
  ScrollBox1->setWidgetResizable(true);
  ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The scroll box takes the focus, so keys scroll the text and screen readers read its accessible
  // name.
  ScrollBox1->setFocusPolicy(Qt::StrongFocus);
  lbMsg = new QLabel;
  lbMsg->setObjectName("lbMsg");
  lbMsg->setWordWrap(true);
  lbMsg->setMinimumWidth(550);
  lbMsg->setContentsMargins(0, 12, 12, 12);
  lbMsg->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lbMsg->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lbMsg->setTextFormat(Qt::PlainText);
  QFont f("Tahoma");
  f.setPointSize(12);
  lbMsg->setFont(f);
  QPalette lp = lbMsg->palette();
  lp.setColor(QPalette::WindowText, QColor(96, 96, 96));
  lbMsg->setPalette(lp);
  ScrollBox1->setWidget(lbMsg);
  ScrollBox1->viewport()->setAutoFillBackground(false);
  lbMsg->setAutoFillBackground(false);
  middle->addWidget(ScrollBox1, 1);
  root->addLayout(middle, 1);

  root->addWidget(line(this, QColor(192, 192, 192), 1));
  auto* bar = new QWidget(this);
  bar->setObjectName("pnBotoes");
  bar->setFixedHeight(41);
  auto* barLayout = new QHBoxLayout(bar);
  btnOk = new QPushButton("&Ok", bar);
  btnOk->setObjectName("btnOk");
  ckbHide = new QCheckBox(bar);
  ckbHide->setObjectName("ckbHide");
  ckbHide->setText("Não exibir mais essa mensagem");
  ckbHide->hide();
  btnCancelar = new QPushButton("&Cancelar", bar);
  btnCancelar->setObjectName("btnCancelar");
  for (QPushButton* b : {btnOk, btnCancelar}) {
    // Enter is decided by the window, not by whichever button has the focus.
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setMinimumWidth(100);
  }
  barLayout->addWidget(btnOk);
  barLayout->addWidget(ckbHide);
  barLayout->addStretch();
  barLayout->addWidget(btnCancelar);
  root->addWidget(bar);

  tmFechar = new QTimer(this);
  tmFechar->setObjectName("tmFechar");
  tmFechar->setSingleShot(true);
  tmTopo = new QTimer(this);
  tmTopo->setObjectName("tmTopo");
  tmTopo->setSingleShot(true);
  // One second after construction the window is raised and activated once.
  tmTopo->setInterval(1000);

  connect(btnOk, &QPushButton::clicked, this, [this] { done(mrYes); });
  connect(btnCancelar, &QPushButton::clicked, this, [this] { done(mrNo); });
  connect(tmFechar, &QTimer::timeout, this, [this] {
    tmFechar->stop();
    done(mrNo);
  });
  connect(tmTopo, &QTimer::timeout, this, [this] {
    raise();
    activateWindow();
  });
  // Ticking takes effect at once, even when the window is then left with Esc.
  connect(ckbHide, &QCheckBox::toggled, this, [this](bool on) { updateTip(gTipID, on); });

  lbMsg->installEventFilter(this);
  ScrollBox1->viewport()->installEventFilter(this);
  tmTopo->start();
  TIdioma::IdiomaSetarTextos(this);
}

void TfrmMsg::exibirMensagem(const QString& texto, int tipoMSG, int tempoSeg) {
  ckbHide->hide();
  switch (tipoMSG) {
    case msgInformacao: setWindowTitle(toQ(t("Informação"))); break;
    case msgErro: setWindowTitle(toQ(t("Erro"))); break;
    case msgAviso: setWindowTitle(toQ(t("Aviso"))); break;
    case msgPergunta: setWindowTitle(toQ(t("Pergunta"))); break;
    case msgDica: setWindowTitle(toQ(t("Dica"))); break;
    case msgAjuda: setWindowTitle(toQ(t("Ajuda"))); break;
    default: break;
  }
  QString s = texto;
  // The literal two-character sequences \n and \N in the text become real line breaks.
  s.replace("\\n", "\r\n").replace("\\N", "\r\n");
  Image1->clear();
  Image1->setPixmap(TPictures::messageIcon(tipoMSG));
  if (tipoMSG == msgPergunta) {
    btnOk->setText(toQ(t("&Sim")));
    btnCancelar->setText(toQ(t("&Não")));
    btnCancelar->setVisible(true);
    FDoisBotoes = true;
  } else {
    // This caption is not translated, unlike the Sim / Não captions.
    btnOk->setText("Ok");
    btnCancelar->setVisible(false);
    FDoisBotoes = false;
  }
  lbMsg->setText(s);
  // The message is what the focused box reads out.
  ScrollBox1->setAccessibleName(s);
  // The timer is started only when tempoSeg is positive; when it fires the dialog ends with mrNo.
  if (tempoSeg > 0) tmFechar->start(tempoSeg * 1000);
}

bool TfrmMsg::showTip(const QString& id, const QString& texto, int tipoMSG) {
  const QStringList lines = readTipLines();
  const int i = tipIndex(lines, id);
  // The tip is suppressed only when the value after '=' is exactly "true" (case-sensitive). An
  // absent entry or any other value shows it.
  if (i >= 0 && lines[i].mid(lines[i].indexOf('=') + 1) == "true") return false;
  exibirMensagem(texto, tipoMSG, 0);
  gTipID = id;
  {
    // Unticking the box with its signals blocked keeps the toggled handler from writing id=false
    // to the file merely because the tip was shown.
    const QSignalBlocker quiet(ckbHide);
    ckbHide->setChecked(false);
  }
  ckbHide->show();
  return true;
}

void TfrmMsg::updateTip(const QString& id, bool naoexibir) {
  QStringList lines = readTipLines();
  // The tip file is read again, the entry is replaced in place or appended, and the whole file is
  // rewritten with a UTF-8 BOM and CRLF line ends. QSaveFile replaces the file only when commit()
  // succeeds.
  const QString entry = id + "=" + (naoexibir ? "true" : "false");
  const int i = tipIndex(lines, id);
  if (i >= 0) lines[i] = entry;
  else lines.append(entry);
  const QString path = pathToQ(tipFile());
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly))
    throw std::runtime_error(fromQ(path) + ": " + fromQ(out.errorString()));
  out.write("\xEF\xBB\xBF");
  for (const QString& l : lines) out.write((l + "\r\n").toUtf8());
  if (!out.commit()) throw std::runtime_error(fromQ(path) + ": " + fromQ(out.errorString()));
}

// The close button and Esc both end the dialog as mrCancel, which is distinct from the mrNo of the
// Não button.
void TfrmMsg::reject() { done(mrCancel); }

void TfrmMsg::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Escape:
      done(mrCancel);
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // A question must be answered with a button; a notice may be dismissed.
      if (!FDoisBotoes) done(mrOk);
      return;
    default:
      QDialog::keyPressEvent(e);
  }
}

bool TfrmMsg::eventFilter(QObject* watched, QEvent* e) {
  // When the pointer enters the text, the scroll box takes the focus, so the keyboard then scrolls
  // the message.
  if (e->type() == QEvent::Enter && watched == lbMsg) {
    ScrollBox1->setFocus();
  } else if (e->type() == QEvent::Wheel) {
    // A wheel event on the label or on the viewport scrolls by the vertical angle delta divided by
    // 10. A standard notch of 120 moves 12 pixels, clamped to the scroll bar's range, and the
    // event is consumed.
    auto* w = static_cast<QWheelEvent*>(e);
    QScrollBar* bar = ScrollBox1->verticalScrollBar();
    const int v = bar->value() - w->angleDelta().y() / 10;
    bar->setValue(std::clamp(v, 0, bar->maximum()));
    return true;
  }
  return QDialog::eventFilter(watched, e);
}

}  // namespace qm::gui
