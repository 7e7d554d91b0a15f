/*
 * Builds a read-only text window: a white header with a title and a description, a tool row whose
 * button copies the whole text, a fixed-pitch memo that never wraps, and a footer with the line
 * count. The memo's textChanged signal drives that count, so text set on mmoInput after
 * construction keeps the footer current. The window's event filter catches the memo's focus-in and
 * selects all of the text. The constructor translates the captions before it derives the
 * accessible names from them, so the names follow the translated texts.
 */
#include "files/TfrmInput.h"

#include <QClipboard>
#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QTextBlock>
#include <QVBoxLayout>

#include "app/QtText.h"
#include "app/i18n/TIdioma.h"
#include "app/ui/MessageDialogs.h"
#include "app/ui/TPictures.h"
#include "core/TIdiomaCaptions.h"

namespace qm::gui {

TfrmInput::TfrmInput(QWidget* parent) : QDialog(parent) {
  setObjectName("frmInput");
  setWindowTitle("Texto");
  // Kept above other windows, so the text stays in view over the window that opened it.
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  setSizeGripEnabled(false);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  pnTopo = new QWidget(this);
  pnTopo->setObjectName("pnTopo");
  pnTopo->setAutoFillBackground(true);
  QPalette p = pnTopo->palette();
  p.setColor(QPalette::Window, Qt::white);
  pnTopo->setPalette(p);
  auto* topo = new QVBoxLayout(pnTopo);
  topo->setContentsMargins(12, 10, 12, 10);
  lbTitle = new QLabel(QString::fromUtf8("Título"), pnTopo);
  lbTitle->setObjectName("lbTitle");
  QFont tf = lbTitle->font();
  tf.setPointSize(14);
  tf.setBold(true);
  lbTitle->setFont(tf);
  lbTitle->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lbDesc = new QLabel(QString::fromUtf8("Descrição"), pnTopo);
  lbDesc->setObjectName("lbDesc");
  lbDesc->setWordWrap(true);
  lbDesc->setTextInteractionFlags(Qt::TextSelectableByMouse);
  topo->addWidget(lbTitle);
  topo->addWidget(lbDesc);
  root->addWidget(pnTopo);

  auto* ferramentas = new QHBoxLayout;
  ferramentas->setContentsMargins(8, 4, 8, 4);
  btnCopiar = new QToolButton(this);
  btnCopiar->setObjectName("btnCopiar");
  btnCopiar->setText("Copiar tudo");
  btnCopiar->setToolTip("Copiar");
  btnCopiar->setIcon(TPictures::buttonIcon(QString::fromUtf8("\u2750"), QColor(0, 102, 204)));
  btnCopiar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  btnCopiar->setAutoRaise(true);
  btnCopiar->setFocusPolicy(Qt::StrongFocus);
  btnCopiar->setCursor(Qt::PointingHandCursor);
  ferramentas->addWidget(btnCopiar);
  ferramentas->addStretch();
  root->addLayout(ferramentas);

  mmoInput = new QPlainTextEdit(this);
  mmoInput->setObjectName("mmoInput");
  // Read-only with no wrapping: long lines keep their layout and are reached with the scroll bars,
  // which are always shown.
  mmoInput->setReadOnly(true);
  mmoInput->setLineWrapMode(QPlainTextEdit::NoWrap);
  mmoInput->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mmoInput->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mmoInput->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // Columns of the text line up: the desktop's fixed-pitch font, or the
  // first family the font database knows as fixed-pitch when the desktop's
  // is not marked as one.
  QFont fixa = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  fixa.setStyleHint(QFont::Monospace);
  if (!QFontInfo(fixa).fixedPitch()) {
    for (const QString& familia : QFontDatabase::families())
      if (QFontDatabase::isFixedPitch(familia)) {
        fixa.setFamily(familia);
        break;
      }
  }
  mmoInput->setFont(fixa);
  // Routes the memo's events through eventFilter below, where focus-in selects the whole text.
  mmoInput->installEventFilter(this);
  auto* meio = new QHBoxLayout;
  meio->setContentsMargins(8, 0, 8, 0);
  meio->addWidget(mmoInput);
  root->addLayout(meio, 1);

  auto* rodape = new QHBoxLayout;
  rodape->setContentsMargins(8, 6, 8, 8);
  lbLinhas = new QLabel("Total de linhas: 0", this);
  lbLinhas->setObjectName("lbLinhas");
  lbEsc = new QLabel("Pressione ESC para fechar", this);
  lbEsc->setObjectName("lbEsc");
  lbEsc->setEnabled(false);
  btnFechar = new QPushButton("Ok", this);
  btnFechar->setObjectName("btnFechar");
  btnFechar->setDefault(true);
  rodape->addWidget(lbLinhas);
  rodape->addSpacing(16);
  rodape->addWidget(lbEsc);
  rodape->addStretch();
  rodape->addWidget(btnFechar);
  root->addLayout(rodape);

  // Tab moves from the memo to the copy button and then to Ok.
  setTabOrder(mmoInput, btnCopiar);
  setTabOrder(btnCopiar, btnFechar);

  connect(btnCopiar, &QToolButton::clicked, this, &TfrmInput::copiarTudo);
  // Ok rejects, as ESC does in a dialog, so both ways of closing end the same.
  connect(btnFechar, &QPushButton::clicked, this, &QDialog::reject);
  connect(mmoInput, &QPlainTextEdit::textChanged, this, &TfrmInput::atualizarLinhas);

  // The size is set before frameGeometry is read, so the centring below uses the final size.
  resize(582, 576);
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    QRect r = frameGeometry();
    r.moveCenter(s->availableGeometry().center());
    move(r.topLeft());
  }
  // Translation runs before the accessible names are taken from the button texts, so the names are
  // translated too; remove('&') drops the mnemonic marker.
  TIdioma::IdiomaSetarTextos(this);
  for (QWidget* w : {static_cast<QWidget*>(btnCopiar), static_cast<QWidget*>(btnFechar)})
    w->setAccessibleName(qobject_cast<QAbstractButton*>(w)->text().remove('&'));
  mmoInput->setAccessibleName(windowTitle());
  // Rewrites the footer with the translated prefix and the formatted count for the empty memo.
  atualizarLinhas();
}

// Counts blocks, dropping an empty last one; a block's length includes its separator, so an empty
// block has length 1. For "a\nb" there are 2 blocks and the last has length 2, giving 2; for
// "a\nb\n" there are 3 blocks and the last has length 1, giving 2.
int TfrmInput::linhas() const {
  const QTextDocument* doc = mmoInput->document();
  if (doc->isEmpty()) return 0;
  const int blocos = doc->blockCount();
  return doc->lastBlock().length() <= 1 ? blocos - 1 : blocos;
}

void TfrmInput::atualizarLinhas() {
  lbLinhas->setText(toQ(t("Total de linhas: ")) + formatarNumero(linhas()));
  lbLinhas->setAccessibleName(lbLinhas->text());
}

void TfrmInput::copiarTudo() {
  QGuiApplication::clipboard()->setText(mmoInput->toPlainText());
  mensagemInformacao(toQ(t("Conteúdo copiado")), 1);
}

bool TfrmInput::eventFilter(QObject* watched, QEvent* e) {
  // Entering the text selects all of it, ready to be copied.
  if (watched == mmoInput && e->type() == QEvent::FocusIn) mmoInput->selectAll();
  // The base filter is still called, so the memo also receives the focus event itself.
  return QDialog::eventFilter(watched, e);
}

}  // namespace qm::gui
