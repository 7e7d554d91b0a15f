/*
 * Builds the main window in code: a white toolbar of titled button groups, a separator line, and a
 * log panel with a clear button beside a read-only memo, then the menu bar and the help pop-up.
 * Every control gets an object name, because the translation keys are built from those names. The
 * window registers itself and its translator gC as the current ones. Settings and the language
 * load once, on the first show, through a zero-delay timer; a language change re-translates the
 * window and puts the build number back in the title. Closing saves the translator and emits
 * fechado.
 */
#include "app/TfrmPrincipal.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "app/QtText.h"
#include "app/ShellServices.h"
#include "app/TAplicacao.h"
#include "app/TdtmPrincipal.h"
#include "app/TfrmSplash.h"
#include "app/i18n/TIdioma.h"
#include "app/i18n/TfrmLang.h"
#include "app/ui/MessageDialogs.h"
#include "app/ui/TAccessibility.h"
#include "app/ui/TPictures.h"
#include "app/ui/TfrmMsg.h"
#include "core/AppDataPath.h"
#include "files/TfrmOrigemDados.h"
#include "projects/TfrmProjetos.h"

namespace qm::gui {

namespace {
TfrmPrincipal* gInstancia = nullptr;

void fundo(QWidget* w, const QColor& cor) {
  // Without auto-fill the palette's Window colour would not be painted behind the widget.
  w->setAutoFillBackground(true);
  QPalette p = w->palette();
  p.setColor(QPalette::Window, cor);
  w->setPalette(p);
}
}  // namespace

TfrmPrincipal* TfrmPrincipal::instancia() { return gInstancia; }

QToolButton* TfrmPrincipal::botao(const QString& nome, const QString& texto, const QString& glifo, const QColor& cor) {
  // Every toolbar button gets the same shape: a 22-pixel icon drawn from the glyph and colour,
  // with its text beside it, 38 pixels high and at least 96 wide.
  auto* b = new QToolButton;
  b->setObjectName(nome);
  b->setText(texto);
  b->setIcon(TPictures::buttonIcon(glifo, cor));
  b->setIconSize(QSize(22, 22));
  b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  b->setAutoRaise(true);
  b->setFixedHeight(38);
  b->setMinimumWidth(96);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

QWidget* TfrmPrincipal::grupo(const QString& nome, const QString& titulo, const QList<QToolButton*>& botoes) {
  // The names follow the group's name, so "GrupoPrincipal" gives a panel "pnGrupoPrincipal" and a
  // title label "lbGrupoPrincipal", which TIdioma can translate as a label.
  auto* g = new QWidget;
  g->setObjectName("pn" + nome);
  auto* v = new QVBoxLayout(g);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(2);
  auto* t = new QLabel(titulo, g);
  t->setObjectName("lb" + nome);
  t->setFixedHeight(20);
  t->setAlignment(Qt::AlignCenter);
  fundo(t, QColor(110, 110, 110));
  QPalette tp = t->palette();
  tp.setColor(QPalette::WindowText, Qt::white);
  t->setPalette(tp);
  QFont f("Tahoma");
  f.setPointSize(10);
  t->setFont(f);
  v->addWidget(t);
  auto* h = new QHBoxLayout;
  h->setContentsMargins(2, 0, 2, 2);
  for (QToolButton* b : botoes) h->addWidget(b);
  v->addLayout(h);
  return g;
}

TfrmPrincipal::TfrmPrincipal(std::filesystem::path langRoot)
    : gC(langRoot, "pt-br"), FLangRoot(std::move(langRoot)) {
  gInstancia = this;
  // From here on the captions translator of this window is the current one; the destructor clears
  // it only if it is still this one.
  TIdiomaCaptions::setCurrent(&gC);
  setObjectName("frmPrincipal");
  setWindowTitle("Quillmar - Conversor de arquivos e extrator de dados");
  resize(1025, 607);

  auto* central = new QWidget(this);
  central->setObjectName("pnCentral");
  auto* root = new QVBoxLayout(central);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  pnToolbar = new QWidget(central);
  pnToolbar->setObjectName("pnToolbar");
  fundo(pnToolbar, Qt::white);
  auto* bar = new QHBoxLayout(pnToolbar);
  bar->setContentsMargins(6, 6, 6, 6);
  bar->setSpacing(8);
  // Texts are written in Portuguese, the design language; another language replaces them later
  // through the object names.
  btnIniciar = botao("btnIniciar", "Iniciar", QString::fromUtf8("\u25B6"), QColor(0, 128, 0));
  QFont bold = btnIniciar->font();
  bold.setBold(true);
  btnIniciar->setFont(bold);
  // Unlike the other buttons it is not auto-raised, so its own style sheet paints a filled
  // background; the focus-frame rule is appended to that same sheet.
  btnIniciar->setAutoRaise(false);
  btnIniciar->setStyleSheet("QToolButton#btnIniciar { background: rgb(128,255,0); border: 2px solid transparent; "
                            "padding: 0 8px; }" +
                            TAccessibility::focusFrameRule("QToolButton#btnIniciar"));
  btnChecarErros = botao("btnChecarErros", "Projetos", QString::fromUtf8("\u2630"), QColor(15, 96, 113));
  SpeedButton6 = botao("SpeedButton6", "Nova Janela", "+", QColor(110, 110, 110));
  btnSuasListas = botao("btnSuasListas", "Suas listas", "@", QColor(0, 102, 204));
  btnSuasListas->setToolTip("Listas salvas de contatos");
  btnTutoriais = botao("btnTutoriais", "Tutoriais", "?", QColor(204, 102, 0));
  bar->addWidget(grupo("GrupoPrincipal", "Principal", {btnIniciar, btnChecarErros}));
  bar->addWidget(grupo("GrupoConfig", "Config.", {SpeedButton6}));
  bar->addWidget(grupo("GrupoDados", "Dados", {btnSuasListas}));
  bar->addWidget(grupo("GrupoAjuda", "Ajuda", {btnTutoriais}));
  bar->addStretch();
  TAccessibility::markToolbarFocus(pnToolbar);
  root->addWidget(pnToolbar);

  auto* linha = new QFrame(central);
  linha->setObjectName("Bevel1");
  linha->setFrameShape(QFrame::HLine);
  linha->setFrameShadow(QFrame::Sunken);
  root->addWidget(linha);

  auto* pnLog = new QWidget(central);
  pnLog->setObjectName("pnLog");
  fundo(pnLog, QColor(238, 238, 238));
  auto* logLayout = new QHBoxLayout(pnLog);
  logLayout->setContentsMargins(0, 0, 0, 0);
  logLayout->setSpacing(0);
  auto* strip = new QWidget(pnLog);
  strip->setObjectName("pnLogBotoes");
  strip->setFixedWidth(38);
  auto* stripLayout = new QVBoxLayout(strip);
  stripLayout->setContentsMargins(3, 6, 3, 6);
  btnZerarLog = new QToolButton(strip);
  btnZerarLog->setObjectName("btnZerarLog");
  btnZerarLog->setToolTip("Apagar log");
  btnZerarLog->setIcon(TPictures::buttonIcon(QString::fromUtf8("\u2715"), QColor(150, 150, 150)));
  btnZerarLog->setAutoRaise(true);
  btnZerarLog->setCursor(Qt::PointingHandCursor);
  stripLayout->addWidget(btnZerarLog);
  stripLayout->addStretch();
  logLayout->addWidget(strip);

  // Long lines are not wrapped, and there is no horizontal scroll bar.
  mmoLog = new QTextEdit(pnLog);
  mmoLog->setObjectName("mmoLog");
  mmoLog->setReadOnly(true);
  mmoLog->setFrameShape(QFrame::NoFrame);
  mmoLog->setLineWrapMode(QTextEdit::NoWrap);
  mmoLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  mmoLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mmoLog->document()->setDocumentMargin(15);
  QFont logFont("Tahoma");
  logFont.setPointSize(9);
  mmoLog->setFont(logFont);
  QPalette lp = mmoLog->palette();
  lp.setColor(QPalette::Base, QColor(238, 238, 238));
  mmoLog->setPalette(lp);
  // The accessible name is not covered by the form translation, so aplicarIdioma sets it again
  // after each change of language.
  mmoLog->setAccessibleName(toQ(t("Log de atividades")));
  logLayout->addWidget(mmoLog, 1);
  // The stretch factors of 1 give the log all the height the toolbar and the line leave.
  root->addWidget(pnLog, 1);
  setCentralWidget(central);

  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName("MainMenu1");
  // Every item has its Alt letter, so the menu needs no mouse.
  Ajuda1 = MainMenu1->addMenu("&Ajuda");
  Ajuda1->setObjectName("Ajuda1");
  Sobre1 = Ajuda1->addAction("&Sobre...");
  Sobre1->setObjectName("Sobre1");
  Ajuda1->addSeparator();
  Abrirpastadedados1 = Ajuda1->addAction("&Abrir pasta de dados");
  Abrirpastadedados1->setObjectName("Abrirpastadedados1");
  Alteraridioma1 = Ajuda1->addAction("Alterar &idioma");
  Alteraridioma1->setObjectName("Alteraridioma1");
  // Fechar1 is an action directly on the menu bar, with no drop-down.
  Fechar1 = MainMenu1->addAction("&Fechar");
  Fechar1->setObjectName("Fechar1");
  setMenuBar(MainMenu1);

  // Parented to the window and not to a menu, so TIdioma translates it as a menu of its own, under
  // the prefix "popAjuda".
  popAjuda = new QMenu(this);
  popAjuda->setObjectName("popAjuda");
  Tutoriaisemvideo1 = popAjuda->addAction(QString::fromUtf8("Tutoriais em vídeo"));
  Tutoriaisemvideo1->setObjectName("Tutoriaisemvideo1");
  FaleconosconoWhatsapp1 = popAjuda->addAction("Fale conosco no Whatsapp");
  FaleconosconoWhatsapp1->setObjectName("FaleconosconoWhatsapp1");

  connect(btnIniciar, &QToolButton::clicked, this, &TfrmPrincipal::btnIniciarClick);
  connect(btnChecarErros, &QToolButton::clicked, this, &TfrmPrincipal::btnChecarErrosClick);
  connect(SpeedButton6, &QToolButton::clicked, this, [] { novaInstancia(); });
  // abrirListas, when set, takes over; otherwise the user is told that the lists are not
  // available.
  connect(btnSuasListas, &QToolButton::clicked, this, [this] {
    if (abrirListas) abrirListas();
    else mensagemInformacao(toQ(t("As listas salvas de contatos ainda não fazem parte desta versão do programa.")));
  });
  connect(btnTutoriais, &QToolButton::clicked, this, [this] { showPopMenu(btnTutoriais, popAjuda); });
  connect(btnZerarLog, &QToolButton::clicked, this, &TfrmPrincipal::btnZerarLogClick);
  connect(Sobre1, &QAction::triggered, this, &TfrmPrincipal::sobre);
  connect(Abrirpastadedados1, &QAction::triggered, this, [] { OpenExplorer(pathToQ(GetAppDataPath())); });
  connect(Alteraridioma1, &QAction::triggered, this, &TfrmPrincipal::alterarIdioma);
  connect(Fechar1, &QAction::triggered, this, &TfrmPrincipal::fecharPerguntando);
  connect(Tutoriaisemvideo1, &QAction::triggered, this, [this] { abrirEnderecoConfigurado("urlTutoriais"); });
  connect(FaleconosconoWhatsapp1, &QAction::triggered, this, [this] { abrirEnderecoConfigurado("urlWhatsapp"); });
  // Runs last, once every control exists.
  TAccessibility::nameControls(this);
}

TfrmPrincipal::~TfrmPrincipal() {
  if (TIdiomaCaptions::current() == &gC) TIdiomaCaptions::setCurrent(nullptr);
  if (gInstancia == this) gInstancia = nullptr;
}

void TfrmPrincipal::abrirEnderecoConfigurado(const char* chave) {
  // The maker's pages are settings: a build without them says so.
  const QString url = gConfig.GetValue(chave).trimmed();
  if (url.isEmpty()) {
    mensagemInformacao(toQ(t("Nenhum endereço foi configurado para este item.")));
    return;
  }
  abrirComPadrao(url);
}

void TfrmPrincipal::IdiomaSetarTextos(QWidget* aForm) { TIdioma::IdiomaSetarTextos(aForm); }

void TfrmPrincipal::loadConfig() {
  try {
    // The window is passed in, and the settings are loaded against it.
    gConfig.LoadConfig("frmprincipal.json", this);
  } catch (const std::exception& e) {
    // An unreadable settings file is reported and then treated as absent,
    // so the language is asked for again.
    TAplicacao::mostrarErro(QString::fromUtf8(e.what()) + " (" + pathToQ(GetAppDataPath()) + "frmprincipal.json)");
  }
  const QString lang = gConfig.GetValue("lang").trimmed();
  // A stored language that applies ends the job; no stored language, or one that fails, opens the
  // language window as a modal dialog.
  if (!lang.isEmpty() && aplicarIdioma(lang)) return;
  TfrmLang lang_(this);
  lang_.exec();
}

bool TfrmPrincipal::aplicarIdioma(const QString& codigo) {
  try {
    // The translator checks the code first: a value that could leave the
    // language folder never becomes the active language.
    gC.SetIdioma(fromQ(codigo));
  } catch (const std::exception& e) {
    TAplicacao::mostrarErro(QString::fromUtf8(e.what()) + " (" + pathToQ(GetAppDataPath()) + "frmprincipal.json)");
    return false;
  }
  gIdioma = codigo;
  // It must come before IdiomaSetarTextos, which reads the active code and root set here.
  TIdioma::setIdiomaAtivo(gIdioma, FLangRoot);
  IdiomaSetarTextos(this);
  mmoLog->setAccessibleName(toQ(t("Log de atividades")));
  // The translated caption is the design one: the build number goes back in.
  if (FBuildNoTitulo) mostrarBuild();
  return true;
}

void TfrmPrincipal::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  // The settings load on the first show only; later shows, after a hide, do nothing.
  if (FConfigCarregada) return;
  FConfigCarregada = true;
  // After the window is up, so the language window opens over it.
  QTimer::singleShot(0, this, &TfrmPrincipal::loadConfig);
}

void TfrmPrincipal::closeEvent(QCloseEvent* e) {
  try {
    gC.salvar();
  } catch (const std::exception&) {
    // An installed, read-only language folder keeps the file it shipped
    // with; there is nothing to tell the user on the way out.
  }
  // The close is always accepted; a failure to save never keeps the window open.
  e->accept();
  emit fechado();
}

void TfrmPrincipal::btnIniciarClick() {
  if (abrirOrigem) abrirOrigem();
  else TfrmOrigemDados::abrir();
}

void TfrmPrincipal::btnChecarErrosClick() {
  TdtmPrincipal* dtm = TdtmPrincipal::instancia();
  // Without the data module there is no projects model to show.
  if (!dtm) return;
  auto* w = new TfrmProjetos(dtm);
  w->show();
  // The model is shared by every projects window, so the reload comes after the new window is up.
  dtm->reabrirProjetos();
}

void TfrmPrincipal::btnZerarLogClick() {
  // Text made only of blanks counts as empty and gets the "no data" message instead.
  if (!mmoLog->toPlainText().trimmed().isEmpty()) {
    // Clearing goes through the log writer, which is bound to this memo; without the data module
    // the memo is cleared directly.
    if (TdtmPrincipal* dtm = TdtmPrincipal::instancia()) dtm->gLog.LogClear();
    else mmoLog->clear();
    return;
  }
  mensagemErro(toQ(t("Não há dados no log")));
}

// With kBuild at 200 this is "Quillmar - Build 200".
QString TfrmPrincipal::tituloComBuild() { return "Quillmar - Build " + QString::number(kBuild); }

void TfrmPrincipal::mostrarBuild() {
  FBuildNoTitulo = true;
  setWindowTitle(tituloComBuild());
}

void TfrmPrincipal::setSplash(TfrmSplash* splash) { FSplash = splash; }
// FSplash is a QPointer, so this gives null once the splash has been destroyed.
TfrmSplash* TfrmPrincipal::splash() const { return static_cast<TfrmSplash*>(FSplash.data()); }

void TfrmPrincipal::sobre() {
  // The splash is made on demand, when none was set or the last one was destroyed, with this
  // window as parent.
  if (!FSplash) FSplash = new TfrmSplash(this);
  splash()->mostrarSobre();
}

void TfrmPrincipal::alterarIdioma() {
  TfrmLang w(this);
  w.exec();
}

void TfrmPrincipal::fecharPerguntando() {
  // Only a yes closes; close then runs closeEvent.
  if (mensagemPergunta(toQ(t("Fechar o sistema?"))) == TfrmMsg::mrYes) close();
}

}  // namespace qm::gui
