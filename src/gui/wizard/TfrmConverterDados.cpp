/*
 * Builds the processing wizard as a stack of cards (the choice card, a summary-and-progress card,
 * three merge cards, a split card and an advanced card) and runs one job from it. Avançar
 * (btnOkClick) checks the settings of the mode held in gModo and fills the summary card; Iniciar
 * copies the controls' values into a job, hands it to a TJobThread and locks the window. The
 * thread's jobDone arrives on the window's thread as jobTerminou, which refreshes the output
 * window and the project list before terminar shows any error or notice and closes the window.
 * While the job runs, its requests come back through a TQueuedRunHost whose actions open or
 * refresh the output window, keep the closing notice and raise the wizard. FExecutando is the flag
 * that Enter, Escape and closing all check.
 */
#include "wizard/TfrmConverterDados.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFormLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <stdexcept>

#include "app/QtText.h"
#include "app/TAplicacao.h"
#include "app/TdtmPrincipal.h"
#include "app/i18n/TIdioma.h"
#include "app/ui/MessageDialogs.h"
#include "app/ui/TProgressBarView.h"
#include "core/AppDataPath.h"
#include "core/TIdiomaCaptions.h"
#include "engine/TConvert.h"
#include "engine/formats/TFormatCatalogue.h"
#include "files/TfrmSaida.h"
#include "runs/TFileMergeRun.h"
#include "runs/TJob.h"
#include "runs/TRunServices.h"
#include "runs/TSplitRun.h"
#include "runs/TNormalRun.h"
#include "runs/TStructuredRun.h"
#include "store/TDatabase.h"
#include "wizard/TFormatButton.h"
#include "wizard/TFormatPictures.h"
#include "wizard/TJobThread.h"
#include "wizard/TQueuedRunHost.h"

namespace qm::gui {

namespace {

// The settings file name: passed to gConfig for loading and saving, and appended to the app-data
// path in the logged error text.
constexpr const char* kArquivoConfig = "frmConverterDados.json";
// Side in pixels of each format picture; TFormatButton adds 8, so each picture button is 56 by 56.
constexpr int kLadoFigura = 48;

// Without autoFillBackground a child widget does not paint its palette's Window colour, so the
// colour would not show.
void fundo(QWidget* w, const QColor& cor) {
  w->setAutoFillBackground(true);
  QPalette p = w->palette();
  p.setColor(QPalette::Window, cor);
  w->setPalette(p);
}

QFrame* linha(QWidget* pai) {
  auto* l = new QFrame(pai);
  l->setFrameShape(QFrame::HLine);
  l->setFrameShadow(QFrame::Sunken);
  return l;
}

// "a, b ou c": a list as a sentence says it.
QString listaFrase(const std::vector<std::string>& itens) {
  // For {"a", "b", "c"} it gives "a, b", then the t(" ou ") separator, then "c"; one item comes
  // back alone and an empty list gives an empty string.
  QString s;
  for (std::size_t i = 0; i < itens.size(); ++i) {
    if (i > 0) s += (i + 1 == itens.size()) ? toQ(t(" ou ")) : QStringLiteral(", ");
    s += toQ(itens[i]);
  }
  return s;
}

// A caption as a screen reader should say it: no mnemonic mark, no colon.
QString nomeAcessivel(const QString& caption) {
  QString s = caption;
  // Example: "&Formato de saída: " loses the mark, then the trailing space, then the colon, giving
  // "Formato de saída". The first trim lets a colon hidden behind a space be chopped, and the last
  // trim removes a space that stood before the colon.
  s.remove('&');
  s = s.trimmed();
  while (s.endsWith(':')) s.chop(1);
  return s.trimmed();
}

// Every button of the window is made here, so all of them share the auto-default behaviour.
QPushButton* botao(const char* nome, const QString& texto, QWidget* pai) {
  auto* b = new QPushButton(texto, pai);
  b->setObjectName(nome);
  // Enter on a focused button presses it, as in a dialog.
  b->setAutoDefault(true);
  return b;
}

}  // namespace

// Qt::Window makes this a top-level window even when it has a parent; FFormatos is filled here,
// before the card builders below read it.
TfrmConverterDados::TfrmConverterDados(QWidget* parent)
    : QWidget(parent, Qt::Window), gconvert(std::make_unique<TConvert>()), FFormatos(TFormatCatalogue::standard()) {
  setObjectName("frmConverterDados");
  setWindowTitle(QString::fromUtf8("Configurações de processamento"));
  // Closing deletes the window, which runs the destructor and so stops any job still running.
  setAttribute(Qt::WA_DeleteOnClose);
  resize(591, 493);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  pnTitulo = new QWidget(this);
  pnTitulo->setObjectName("pnTitulo");
  fundo(pnTitulo, Qt::white);
  auto* tituloLayout = new QHBoxLayout(pnTitulo);
  tituloLayout->setContentsMargins(16, 10, 16, 10);
  lbTitulo = rotulo("lbTitulo", QString::fromUtf8("Conversão e processamento de dados"), pnTitulo);
  QFont tf = lbTitulo->font();
  tf.setPointSize(tf.pointSize() + 4);
  tf.setBold(true);
  lbTitulo->setFont(tf);
  tituloLayout->addWidget(lbTitulo);
  root->addWidget(pnTitulo);
  root->addWidget(linha(this));

  CardPanel1 = new QStackedWidget(this);
  CardPanel1->setObjectName("CardPanel1");
  // The stretch factor of 1 gives the card stack all the spare height, leaving the title and the
  // button bar at their natural size.
  root->addWidget(CardPanel1, 1);

  // The cards must be built before anything below: the connections and the progress views use the
  // controls these builders create.
  montarCard1();
  montarCard2();
  // montarCardFusao assigns the card's four controls to the members passed to it by reference.
  cardMergePdf = montarCardFusao("cardMergePdf", "lbPDFTitulo",
                                 QString::fromUtf8("Juntar vários arquivos PDF em um só"), "lbPDFTotal", "lbPDFQtd",
                                 "lbPDFNome", "edtPDFDestino", lbPDFTotal, lbPDFQtd, lbPDFNome, edtPDFDestino);
  cardMergeExcel = montarCardFusao("cardMergeExcel", "lbExcelTitulo",
                                   QString::fromUtf8("Juntar várias pastas de trabalho do Excel em uma só"),
                                   "lbExcelTotal", "lbExcelQtd", "lbExcelNome", "edtExcelDestino", lbExcelTotal,
                                   lbExcelQtd, lbExcelNome, edtExcelDestino);
  cardMergeWord = montarCardFusao(
      "cardMergeWord", "lbWordTitulo", QString::fromUtf8("Juntar vários documentos do Word em um só"), "lbWordTotal",
      "lbWordQtd", "lbWordNome", "edtWordDestino", lbWordTotal, lbWordQtd, lbWordNome, edtWordDestino);
  montarCardSplit();
  montarCardAvancado();

  root->addWidget(linha(this));
  auto* barra = new QHBoxLayout;
  barra->setContentsMargins(12, 8, 12, 10);
  btnOk = botao("btnOk", QString::fromUtf8("&Avançar"), this);
  btnCancelar = botao("btnCancelar", "&Cancelar", this);
  btnFechar = botao("btnFechar", "&Fechar", this);
  // Fechar only appears once a job has ended, when terminar shows it.
  btnFechar->hide();
  for (QPushButton* b : {btnOk, btnCancelar, btnFechar}) b->setMinimumWidth(100);
  barra->addWidget(btnOk);
  barra->addStretch();
  barra->addWidget(btnFechar);
  barra->addWidget(btnCancelar);
  root->addLayout(barra);

  // The progress bars and labels these views drive exist only once montarCard2 has run.
  FViewEtapa = new TProgressBarView(progress0, lbTexto0, lbQtd0, this);
  FViewPasso = new TProgressBarView(progress1, lbTexto1, lbQtd1, this);
  FViewEngine = new TProgressBarView(progress2, lbTexto2, lbQtd2, this);

  connect(btnOk, &QPushButton::clicked, this, &TfrmConverterDados::btnOkClick);
  connect(btnCancelar, &QPushButton::clicked, this, &QWidget::close);
  connect(btnFechar, &QPushButton::clicked, this, &QWidget::close);
  connect(btnIniciar, &QPushButton::clicked, this, &TfrmConverterDados::btnIniciarClick);
  connect(btnParar, &QPushButton::clicked, this, &TfrmConverterDados::btnPararClick);
  // Avançado and Voltar switch cards directly, without checking anything.
  connect(btnAvancado, &QPushButton::clicked, this, [this] { CardPanel1->setCurrentWidget(cardAdvanced); });
  connect(btnVoltar2, &QPushButton::clicked, this, [this] { CardPanel1->setCurrentWidget(Card1); });
  // Both buttons of the pair are connected because a switch toggles each of them; setLayoutModo
  // reads the state, so running it twice does no harm.
  connect(rdbDadosEstruturados, &QRadioButton::toggled, this, &TfrmConverterDados::setLayoutModo);
  connect(rdbConversaoNormal, &QRadioButton::toggled, this, &TfrmConverterDados::setLayoutModo);
  // The Tab key stops at the checked button of each pair; the arrow keys
  // move within it.
  for (QRadioButton* r : {rdbDadosEstruturados, rdbConversaoNormal, rdbIndividual, rdbFundir})
    connect(r, &QRadioButton::toggled, this, &TfrmConverterDados::ajustarTabRadios);
  // The card shown takes the keyboard's focus, whoever switched to it.
  connect(CardPanel1, &QStackedWidget::currentChanged, this, [this] {
    QWidget* card = CardPanel1->currentWidget();
    if (card == Card2) {
      btnIniciar->setFocus();
      return;
    }
    // Walks the focus chain from the card until it wraps back to the card or leaves it, and
    // focuses the first widget that takes Tab focus, is enabled and is visible within the card;
    // isVisibleTo skips controls hidden inside the card, such as pnModo's buttons during a normal
    // conversion.
    for (QWidget* w = card->nextInFocusChain(); w && w != card && card->isAncestorOf(w); w = w->nextInFocusChain()) {
      if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(card) && w->isEnabled()) {
        w->setFocus();
        break;
      }
    }
  });
  // A program that ends while a job runs stops it first.
  connect(qApp, &QCoreApplication::aboutToQuit, this, &TfrmConverterDados::pararEsperar);

  // Runs only after every control exists, and before the accessible names below, which read the
  // captions as they stand after this call.
  TIdioma::IdiomaSetarTextos(this);

  // Inputs are known by their captions, as translated.
  auto nomear = [](QWidget* w, const QString& caption) { w->setAccessibleName(nomeAcessivel(caption)); };
  nomear(cmbFormat, lbFormatoSaida->text());
  // The file-name field has no label of its own, so it takes the caption of the radio button
  // beside it.
  nomear(edtFilename, rdbFundir->text());
  nomear(edtPDFDestino, lbPDFNome->text());
  nomear(edtExcelDestino, lbExcelNome->text());
  nomear(edtWordDestino, lbWordNome->text());
  nomear(edtSplitFilename, lbSplitNome->text());
  nomear(edtSplitQtd, lbSplitQtd->text());
  nomear(cmbSplitFormat, lbSplitFormato->text());
  nomear(edtXmlNode, lbXmlNode->text());
  // The picture button has no format yet, so its name while empty comes from the format caption.
  imgSelected->setEmptyName(nomeAcessivel(lbFormatoSaida->text()));

  // Settings are loaded after the connections, so restored radio buttons and combo indexes also
  // update the picture and the layout; the two calls after it cover values that match the defaults
  // and so emit no signal.
  carregarConfiguracoes();
  setLayoutModo();
  ajustarTabRadios();
  // The window always opens on Card1, whatever card was current before.
  CardPanel1->setCurrentWidget(Card1);
}

// Example: with rdbFundir checked, rdbFundir gets StrongFocus and rdbIndividual ClickFocus; with
// neither checked, rdbIndividual (the pair's first) becomes the stop. ClickFocus still lets a
// mouse click give focus.
void TfrmConverterDados::ajustarTabRadios() {
  for (auto par : {std::pair{rdbDadosEstruturados, rdbConversaoNormal}, std::pair{rdbIndividual, rdbFundir}}) {
    // A pair with no checked button is entered at its first one.
    const bool algum = par.first->isChecked() || par.second->isChecked();
    for (QRadioButton* r : {par.first, par.second}) {
      const bool parada = r->isChecked() || (!algum && r == par.first);
      r->setFocusPolicy(parada ? Qt::StrongFocus : Qt::ClickFocus);
    }
  }
}

// The thread is stopped and waited for, then deleted here rather than by the parent, so it goes
// while FJob, which it holds by reference, still exists.
TfrmConverterDados::~TfrmConverterDados() {
  pararEsperar();
  delete FThread;
  FThread = nullptr;
}

// Digits with dashes and an underscore, no colons, so it can go into a file name and sorts in time
// order as text.
QString TfrmConverterDados::GetTimestamp() {
  return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss"));
}

// Cards are added to the stack in build order; Card1, built first, is therefore the first card in
// the stack.
QWidget* TfrmConverterDados::novoCard(const char* nome) {
  auto* card = new QWidget(CardPanel1);
  card->setObjectName(nome);
  CardPanel1->addWidget(card);
  return card;
}

QLabel* TfrmConverterDados::rotulo(const char* nome, const QString& texto, QWidget* pai) {
  auto* l = new QLabel(texto, pai);
  l->setObjectName(nome);
  return l;
}

// Index 0 is a prompt that names no format; every check in this window treats an index of 0 or
// less as "no format chosen".
void TfrmConverterDados::preencherFormatos(QComboBox* combo) {
  combo->addItem(toQ(t("Selecione um formato de arquivo")));
  const std::vector<std::string> itens =
      combo == cmbSplitFormat ? FFormatos.wizardSplitFormats() : FFormatos.wizardFormats();
  for (const std::string& f : itens) combo->addItem(toQ(f));
}

void TfrmConverterDados::montarCard1() {
  Card1 = novoCard("Card1");
  auto* v = new QVBoxLayout(Card1);
  v->setContentsMargins(16, 12, 16, 8);
  v->setSpacing(6);

  // Each pair of radio buttons has a panel of its own: the pairs are
  // chosen apart, and each is one stop of the Tab key.
  pnTipo = new QWidget(Card1);
  pnTipo->setObjectName("pnTipo");
  auto* tipo = new QVBoxLayout(pnTipo);
  tipo->setContentsMargins(0, 0, 0, 0);
  rdbDadosEstruturados =
      new QRadioButton(QString::fromUtf8("Os arquivos de origem possuem tabelas com dados estruturados"), pnTipo);
  rdbDadosEstruturados->setObjectName("rdbDadosEstruturados");
  rdbDadosEstruturados->setChecked(true);
  rdbConversaoNormal =
      new QRadioButton(QString::fromUtf8("Efetuar conversão normal, sem focar apenas em tabelas de dados."), pnTipo);
  rdbConversaoNormal->setObjectName("rdbConversaoNormal");
  tipo->addWidget(rdbDadosEstruturados);
  tipo->addWidget(rdbConversaoNormal);
  // Which sources a whole-document conversion takes is the catalogue's to
  // say; the note is made of translated fragments and the list, so it is
  // not one of the window's fixed texts.
  std::vector<std::string> normais;
  // Only named formats that have a reader and a whole-document module count as sources of a normal
  // conversion.
  for (const TFormat& f : FFormatos.formats())
    if (f.named && f.reader && f.wholeDocument.module != TOfficeModule::none) normais.push_back(f.extension());
  lbOrigemNormal = new QLabel(toQ(t("O arquivo de origem precisa ser ")) + listaFrase(normais), pnTipo);
  lbOrigemNormal->setWordWrap(true);
  lbOrigemNormal->setContentsMargins(22, 0, 0, 0);
  QPalette nota = lbOrigemNormal->palette();
  nota.setColor(QPalette::WindowText, QColor(96, 96, 96));
  lbOrigemNormal->setPalette(nota);
  tipo->addWidget(lbOrigemNormal);
  v->addWidget(pnTipo);

  // The pictures: the formats a structured run writes, and those a
  // whole-document conversion makes, in the order of the format list.
  CardPanel2 = new QStackedWidget(Card1);
  CardPanel2->setObjectName("CardPanel2");
  cardConvDados = new QWidget(CardPanel2);
  cardConvDados->setObjectName("cardConvDados");
  cardConvNormal = new QWidget(CardPanel2);
  cardConvNormal->setObjectName("cardConvNormal");
  CardPanel2->addWidget(cardConvDados);
  CardPanel2->addWidget(cardConvNormal);
  // The targets of every whole-document format go into one list; duplicates do no harm, since the
  // list is only used for membership tests with has().
  std::vector<std::string> alvos;
  for (const TFormat& f : FFormatos.formats())
    if (f.wholeDocument.module != TOfficeModule::none)
      alvos.insert(alvos.end(), f.wholeDocument.targets.begin(), f.wholeDocument.targets.end());
  // Walks wizardFormats in order, skipping names the catalogue does not know and formats the card
  // rejects. Every button goes into imgFormatos, data card first, and is named from prefix and
  // band label, for example "imgDados" followed by the format's label.
  auto figuras = [&](QWidget* card, const char* prefixo, auto aceita) {
    auto* h = new QHBoxLayout(card);
    h->setContentsMargins(0, 4, 0, 4);
    h->setSpacing(4);
    for (const std::string& item : FFormatos.wizardFormats()) {
      const TFormat* f = FFormatos.findType(item);
      if (!f || !aceita(*f)) continue;
      auto* b = new TFormatButton(f, kLadoFigura, card);
      b->setObjectName(QString::fromUtf8(prefixo) + TFormatPictures::label(*f));
      connect(b, &QToolButton::clicked, this, [this, f] { escolherFormato(f); });
      imgFormatos.push_back(b);
      h->addWidget(b);
    }
    h->addStretch();
  };
  // The data card shows formats that can be written; the normal card shows formats that some
  // whole-document conversion produces.
  figuras(cardConvDados, "imgDados", [](const TFormat& f) { return static_cast<bool>(f.writer); });
  figuras(cardConvNormal, "imgNormal", [&](const TFormat& f) {
    for (const std::string& a : alvos)
      if (f.has(a)) return true;
    return false;
  });
  v->addWidget(CardPanel2);

  auto* formato = new QHBoxLayout;
  lbFormatoSaida = rotulo("lbFormatoSaida", QString::fromUtf8("Formato de saída:"), Card1);
  cmbFormat = new QComboBox(Card1);
  cmbFormat->setObjectName("cmbFormat");
  preencherFormatos(cmbFormat);
  cmbFormat->setMinimumWidth(180);
  // The buddy lets the label's mnemonic move the keyboard focus to the combo.
  lbFormatoSaida->setBuddy(cmbFormat);
  imgSelected = new TFormatButton(nullptr, kLadoFigura, Card1);
  imgSelected->setObjectName("imgSelected");
  btnAvancado = botao("btnAvancado", QString::fromUtf8("Avançado"), Card1);
  formato->addWidget(lbFormatoSaida);
  formato->addWidget(cmbFormat);
  formato->addWidget(imgSelected);
  formato->addStretch();
  formato->addWidget(btnAvancado);
  v->addLayout(formato);
  // The picture of the chosen format always matches the list.
  connect(cmbFormat, &QComboBox::currentIndexChanged, this, [this](int i) {
    // Index 0, the prompt, clears the picture to an empty frame; any other item is looked up in
    // the catalogue by its text, and an unknown text also gives an empty frame.
    imgSelected->setFormat(i > 0 ? FFormatos.findType(fromQ(cmbFormat->itemText(i))) : nullptr);
  });
  // The chosen picture itself picks the first format of the pictures.
  connect(imgSelected, &QToolButton::clicked, this, [this] {
    // The first picture is the data card's first one whenever any format has a writer, since that
    // card is built first.
    if (!imgFormatos.empty()) escolherFormato(imgFormatos.front()->format());
  });

  pnModo = new QWidget(Card1);
  pnModo->setObjectName("pnModo");
  auto* modo = new QGridLayout(pnModo);
  modo->setContentsMargins(0, 8, 0, 0);
  rdbIndividual = new QRadioButton(QString::fromUtf8("Gerar um arquivo de saída para cada arquivo de origem"), pnModo);
  rdbIndividual->setObjectName("rdbIndividual");
  rdbFundir = new QRadioButton(QString::fromUtf8("Fundir todos os dados em um único arquivo:"), pnModo);
  rdbFundir->setObjectName("rdbFundir");
  // Defaults are a structured run merged into one file; restored settings may change both.
  rdbFundir->setChecked(true);
  edtFilename = new QLineEdit(pnModo);
  edtFilename->setObjectName("edtFilename");
  edtFilename->setPlaceholderText("ex: MyFile");
  modo->addWidget(rdbIndividual, 0, 0, 1, 2);
  modo->addWidget(rdbFundir, 1, 0);
  modo->addWidget(edtFilename, 1, 1);
  modo->setColumnStretch(1, 1);
  v->addWidget(pnModo);
  v->addStretch();
}

void TfrmConverterDados::montarCard2() {
  Card2 = novoCard("Card2");
  auto* v = new QVBoxLayout(Card2);
  v->setContentsMargins(16, 12, 16, 8);

  auto* resumo = new QGridLayout;
  resumo->setHorizontalSpacing(10);
  // Builds one summary row: a bold title in column 0, aligned to the top, beside a value in column
  // 1 that wraps and can be selected; both labels are returned through the reference parameters.
  auto par = [&](int row, const char* nomeTitulo, const QString& titulo, const char* nome, QLabel*& lbTitulo_,
                 QLabel*& lb) {
    lbTitulo_ = rotulo(nomeTitulo, titulo, Card2);
    QFont f = lbTitulo_->font();
    f.setBold(true);
    lbTitulo_->setFont(f);
    lb = rotulo(nome, "", Card2);
    lb->setWordWrap(true);
    lb->setTextInteractionFlags(Qt::TextSelectableByMouse);
    resumo->addWidget(lbTitulo_, row, 0, Qt::AlignLeft | Qt::AlignTop);
    resumo->addWidget(lb, row, 1);
  };
  par(0, "lbTipoTitulo", "Tipo:", "lbTipo", lbTipoTitulo, lbTipo);
  par(1, "lbAcaoTitulo", QString::fromUtf8("Ação:"), "lbAcao", lbAcaoTitulo, lbAcao);
  par(2, "lbFormatoTitulo", "Formato:", "lbFormato", lbFormatoTitulo, lbFormato);
  par(3, "lbQtdArquivosTitulo", "Qtd. arquivos:", "lbQtdArquivos", lbQtdArquivosTitulo, lbQtdArquivos);
  resumo->setColumnStretch(1, 1);
  v->addLayout(resumo);
  v->addSpacing(12);

  // Pointers to the members let one loop make the three rows and store them into lbTexto0 to 2,
  // lbQtd0 to 2 and progress0 to 2, named with the row index.
  QLabel** textos[] = {&lbTexto0, &lbTexto1, &lbTexto2};
  QLabel** qtds[] = {&lbQtd0, &lbQtd1, &lbQtd2};
  QProgressBar** barras[] = {&progress0, &progress1, &progress2};
  for (int i = 0; i < 3; ++i) {
    const QByteArray n = QByteArray::number(i);
    auto* topo = new QHBoxLayout;
    *textos[i] = rotulo(("lbTexto" + n).constData(), "", Card2);
    // A long file name in the text is cut rather than widening the window.
    (*textos[i])->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    (*qtds[i]) = rotulo(("lbQtd" + n).constData(), "", Card2);
    (*qtds[i])->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    topo->addWidget(*textos[i], 1);
    topo->addWidget(*qtds[i]);
    v->addLayout(topo);
    *barras[i] = new QProgressBar(Card2);
    (*barras[i])->setObjectName("progress" + n);
    (*barras[i])->setRange(0, 100);
    (*barras[i])->setValue(0);
    (*barras[i])->setTextVisible(false);
    (*barras[i])->setFixedHeight(16);
    v->addWidget(*barras[i]);
    v->addSpacing(6);
  }

  auto* botoes = new QHBoxLayout;
  Shape1 = new QFrame(Card2);
  Shape1->setObjectName("Shape1");
  // The green frame around Iniciar is hidden together with the button when a job starts.
  fundo(Shape1, QColor(0, 255, 0));
  auto* destaque = new QHBoxLayout(Shape1);
  destaque->setContentsMargins(4, 4, 4, 4);
  btnIniciar = botao("btnIniciar", "Iniciar", Shape1);
  btnIniciar->setMinimumSize(140, 34);
  QFont bf = btnIniciar->font();
  bf.setBold(true);
  btnIniciar->setFont(bf);
  destaque->addWidget(btnIniciar);
  btnParar = botao("btnParar", "Cancelar", Card2);
  btnParar->setMinimumSize(140, 34);
  // Cancelar replaces Iniciar only while a job runs.
  btnParar->hide();
  botoes->addStretch();
  botoes->addWidget(Shape1);
  botoes->addWidget(btnParar);
  botoes->addStretch();
  v->addLayout(botoes);
  v->addStretch();
}

// One builder for the three merge cards: a bold title, a file-count row and a destination field
// whose label is its buddy, the controls returned through the reference parameters.
QWidget* TfrmConverterDados::montarCardFusao(const char* card, const char* titulo, const QString& textoTitulo,
                                             const char* total, const char* qtd, const char* nome, const char* destino,
                                             QLabel*& lbTotal, QLabel*& lbQtd, QLabel*& lbNome,
                                             QLineEdit*& edtDestino) {
  QWidget* c = novoCard(card);
  auto* v = new QVBoxLayout(c);
  v->setContentsMargins(16, 12, 16, 8);
  QLabel* lbTituloCard = rotulo(titulo, textoTitulo, c);
  QFont tf = lbTituloCard->font();
  tf.setBold(true);
  tf.setPointSize(tf.pointSize() + 1);
  lbTituloCard->setFont(tf);
  v->addWidget(lbTituloCard);
  v->addSpacing(6);
  auto* form = new QFormLayout;
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  lbTotal = rotulo(total, "Total de arquivos:", c);
  lbQtd = rotulo(qtd, "", c);
  lbNome = rotulo(nome, "Nome do arquivo de destino:", c);
  edtDestino = new QLineEdit(c);
  edtDestino->setObjectName(destino);
  lbNome->setBuddy(edtDestino);
  form->addRow(lbTotal, lbQtd);
  form->addRow(lbNome, edtDestino);
  v->addLayout(form);
  v->addStretch();
  return c;
}

void TfrmConverterDados::montarCardSplit() {
  cardSplitFiles = novoCard("cardSplitFiles");
  auto* v = new QVBoxLayout(cardSplitFiles);
  v->setContentsMargins(16, 12, 16, 8);
  v->setSpacing(6);
  QWidget* c = cardSplitFiles;

  lbSplitTitulo = rotulo("lbSplitTitulo", QString::fromUtf8("Dividir conteúdo em múltiplos arquivos"), c);
  QFont tf = lbSplitTitulo->font();
  tf.setBold(true);
  tf.setPointSize(tf.pointSize() + 1);
  lbSplitTitulo->setFont(tf);
  v->addWidget(lbSplitTitulo);

  auto* total = new QHBoxLayout;
  lbSplitTotal = rotulo("lbSplitTotal", "Total de arquivos selecionados:", c);
  lbSplitTotalFiles = rotulo("lbSplitTotalFiles", "", c);
  total->addWidget(lbSplitTotal);
  total->addWidget(lbSplitTotalFiles, 1);
  v->addLayout(total);

  // The sources a split reads are the catalogue's to say, as for the note of Card1.
  std::vector<std::string> entrada;
  // Each source loses its first character before the list is joined into the note.
  for (const std::string& e : FFormatos.namedSources()) entrada.push_back(e.substr(1));
  lbSplitEntrada = new QLabel(toQ(t("Formatos de entrada suportados: ")) + toQ(TFormatCatalogue::joined(entrada)), c);
  lbSplitEntrada->setWordWrap(true);
  v->addWidget(lbSplitEntrada);

  auto* form = new QFormLayout;
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  lbSplitNome = rotulo("lbSplitNome", "Nome do arquivo de destino:", c);
  // The field starts with a sample mask, the same tokens the caption below lists.
  edtSplitFilename = new QLineEdit("yy-mm-dd hh_mmm_sss (qt) ii", c);
  edtSplitFilename->setObjectName("edtSplitFilename");
  lbSplitNome->setBuddy(edtSplitFilename);
  form->addRow(lbSplitNome, edtSplitFilename);
  lbSplitMascaras =
      rotulo("lbSplitMascaras", QString::fromUtf8("Máscaras de personalização: yy, mm, dd, hh, mmm, sss, (qt), ii"), c);
  lbSplitMascaras->setWordWrap(true);
  form->addRow(lbSplitMascaras);
  ckbSplitCampos =
      new QCheckBox(QString::fromUtf8("A primeira linha de todos os arquivos terá os nomes dos campos"), c);
  ckbSplitCampos->setObjectName("ckbSplitCampos");
  form->addRow(ckbSplitCampos);
  lbSplitQtd = rotulo("lbSplitQtd", QString::fromUtf8("Quantidade máxima de linhas por arquivo:"), c);
  edtSplitQtd = new QLineEdit(c);
  edtSplitQtd->setObjectName("edtSplitQtd");
  edtSplitQtd->setMaximumWidth(160);
  lbSplitQtd->setBuddy(edtSplitQtd);
  form->addRow(lbSplitQtd, edtSplitQtd);
  lbSplitFormato = rotulo("lbSplitFormato", QString::fromUtf8("Formato do(s) arquivo(s) de saída:"), c);
  cmbSplitFormat = new QComboBox(c);
  cmbSplitFormat->setObjectName("cmbSplitFormat");
  preencherFormatos(cmbSplitFormat);
  lbSplitFormato->setBuddy(cmbSplitFormat);
  form->addRow(lbSplitFormato, cmbSplitFormat);
  v->addLayout(form);

  lbSplitNota = rotulo("lbSplitNota",
                       QString::fromUtf8("Os arquivos de origem primeiro serão fundidos em um único bloco de dados. "
                                         "Depois disso serão gerados os arquivos de saída de acordo com suas "
                                         "preferências.  Este processo gera arquivos novos, sem editar ou alterar "
                                         "os originais"),
                       c);
  lbSplitNota->setWordWrap(true);
  QPalette nota = lbSplitNota->palette();
  nota.setColor(QPalette::WindowText, QColor(96, 96, 96));
  lbSplitNota->setPalette(nota);
  v->addSpacing(6);
  v->addWidget(lbSplitNota);
  v->addStretch();
}

void TfrmConverterDados::montarCardAvancado() {
  cardAdvanced = novoCard("cardAdvanced");
  QWidget* c = cardAdvanced;
  auto* v = new QVBoxLayout(c);
  v->setContentsMargins(16, 12, 16, 8);
  lbAvancadoTitulo = rotulo("lbAvancadoTitulo", QString::fromUtf8("Configurações avançadas"), c);
  QFont tf = lbAvancadoTitulo->font();
  tf.setBold(true);
  tf.setPointSize(tf.pointSize() + 1);
  lbAvancadoTitulo->setFont(tf);
  v->addWidget(lbAvancadoTitulo);
  v->addSpacing(8);
  lbXmlNode =
      rotulo("lbXmlNode", QString::fromUtf8("Se a origem tiver arquivos XML, extrair dados somente do nó: "), c);
  lbXmlNode->setWordWrap(true);
  v->addWidget(lbXmlNode);
  edtXmlNode = new QLineEdit(c);
  edtXmlNode->setObjectName("edtXmlNode");
  lbXmlNode->setBuddy(edtXmlNode);
  v->addWidget(edtXmlNode);
  lbXmlNodeDica = rotulo("lbXmlNodeDica", "(Deixe em branco para ignorar)", c);
  v->addWidget(lbXmlNodeDica);
  v->addStretch();
  auto* h = new QHBoxLayout;
  btnVoltar2 = botao("btnVoltar2", "&Voltar", c);
  btnVoltar2->setMinimumWidth(100);
  h->addWidget(btnVoltar2);
  h->addStretch();
  v->addLayout(h);
}

// Structured runs show the pictures of writable formats and the one-or-many panel; a normal
// conversion shows its own pictures and hides the panel, since its job options take only the files
// and the format.
void TfrmConverterDados::setLayoutModo() {
  if (rdbDadosEstruturados->isChecked()) {
    CardPanel2->setCurrentWidget(cardConvDados);
    pnModo->setVisible(true);
  } else {
    CardPanel2->setCurrentWidget(cardConvNormal);
    pnModo->setVisible(false);
  }
}

// A null format does nothing. Otherwise the search starts at 1 to skip the prompt and compares the
// trimmed item text with the extension, ignoring case; a match sets the index, which also updates
// imgSelected through the combo's signal, and no match leaves the choice as it was.
void TfrmConverterDados::escolherFormato(const TFormat* formato) {
  if (!formato) return;
  // The item that names the picture's format, whatever its letter case.
  const QString ext = toQ(formato->extension());
  for (int i = 1; i < cmbFormat->count(); ++i) {
    if (cmbFormat->itemText(i).trimmed().compare(ext, Qt::CaseInsensitive) == 0) {
      cmbFormat->setCurrentIndex(i);
      return;
    }
  }
}

void TfrmConverterDados::mostrarCard(QWidget* card) { CardPanel1->setCurrentWidget(card); }

// The button Enter presses on each card: Iniciar on the summary, Voltar on the advanced card, and
// Avançar on Card1 and on the merge and split cards.
QPushButton* TfrmConverterDados::botaoPadrao() const {
  QWidget* card = CardPanel1->currentWidget();
  if (card == Card2) return btnIniciar;
  if (card == cardAdvanced) return btnVoltar2;
  return btnOk;
}

void TfrmConverterDados::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // The window is centred only on its first show, so a position the user picks later is kept.
  if (FPosicionada) return;
  FPosicionada = true;
  if (QScreen* s = screen()) {
    // frameGeometry includes the title bar, so the whole frame is centred on the screen's
    // available area.
    QRect r = frameGeometry();
    r.moveCenter(s->availableGeometry().center());
    move(r.topLeft());
  }
}

void TfrmConverterDados::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    QPushButton* b = botaoPadrao();
    // While a job runs, or when the default button is hidden or disabled, Enter is passed on to
    // the base handler.
    if (!FExecutando && b && b->isVisible() && b->isEnabled()) {
      b->click();
      return;
    }
  } else if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
    // Escape is consumed even while a job runs, when it does nothing; Escape with a modifier goes
    // to the base handler.
    if (!FExecutando) close();
    return;
  }
  QWidget::keyPressEvent(e);
}

void TfrmConverterDados::closeEvent(QCloseEvent* e) {
  // While the job runs only the stop button is offered; the window closes
  // itself when the job ends.
  if (FExecutando) {
    e->ignore();
    return;
  }
  // Settings are saved on every accepted close, including the close terminar makes after a job.
  salvarConfiguracoes();
  e->accept();
}

void TfrmConverterDados::salvarConfiguracoes() {
  try {
    // The old values are cleared first, so only the controls listed here end up in the file.
    gConfig.ClearValues();
    for (QWidget* w : std::initializer_list<QWidget*>{rdbDadosEstruturados, rdbConversaoNormal, rdbIndividual,
                                                      rdbFundir, edtFilename, cmbFormat, edtSplitFilename,
                                                      ckbSplitCampos, edtSplitQtd, cmbSplitFormat})
      gConfig.SaveControl(w);
    gConfig.Commit(kArquivoConfig);
  } catch (const std::exception& e) {
    // A failure to save is only logged, with the full path of the file; the close goes on.
    TAplicacao::logErro(QString::fromUtf8(e.what()) + " (" + pathToQ(GetAppDataPath()) + kArquivoConfig + ")");
  }
}

void TfrmConverterDados::carregarConfiguracoes() {
  try {
    gConfig.LoadConfig(kArquivoConfig, this);
  } catch (const std::exception& e) {
    // An unreadable file is told and then treated as absent.
    TAplicacao::logErro(QString::fromUtf8(e.what()) + " (" + pathToQ(GetAppDataPath()) + kArquivoConfig + ")");
  }
}

bool TfrmConverterDados::prepararResumo() {
  if (rdbDadosEstruturados->isChecked()) {
    // The checks run in order: type, action, format; the first failure shows its message and
    // leaves the window on Card1.
    lbTipo->setText(toQ(t("Os arquivos têm tabelas com dados estruturados")));
  } else if (rdbConversaoNormal->isChecked()) {
    lbTipo->setText(toQ(t("Usar conversão normal")));
  } else {
    mensagemErro(toQ(t("O tipo da extração não foi definido")));
    return false;
  }
  if (rdbIndividual->isChecked()) {
    lbAcao->setText(toQ(t("Gerar um arquivo de saída para cada arquivo de origem")));
  } else if (rdbFundir->isChecked()) {
    lbAcao->setText(toQ(t("Fundir todos os dados em um único arquivo")));
  } else {
    mensagemErro(toQ(t("Você não definiu uma ação...")));
    return false;
  }
  // Index 0 is the prompt and -1 means no item, so either one counts as no format.
  if (cmbFormat->currentIndex() <= 0) {
    mensagemErro(toQ(t("Você precisa definir o formato do(s) arquivo(s) de saída")));
    return false;
  }
  lbFormato->setText(cmbFormat->currentText().trimmed());
  lbQtdArquivos->setText(formatarNumero(gListaArquivos.size()));
  mostrarCard(Card2);
  // Once the summary is shown, Avançar is hidden and Enter goes to Iniciar.
  btnOk->hide();
  return true;
}

bool TfrmConverterDados::prepararResumoSplit() {
  // The prompt item of the list names no format: a split to it would write nothing.
  if (edtSplitFilename->text().trimmed().isEmpty() || edtSplitQtd->text().trimmed().isEmpty() ||
      cmbSplitFormat->currentText().trimmed().isEmpty() || cmbSplitFormat->currentIndex() <= 0) {
    mensagemErro(toQ(t("É necessário definir todas as configurações")));
    return false;
  }
  // A maximum that is no whole number above zero is refused here, where it
  // can still be corrected, with the words the run would use.
  try {
    // The parsed value is discarded; the call only checks the text, and its exception's message is
    // shown as the error.
    TSplitRun::lerQuantidade(fromQ(edtSplitQtd->text()));
  } catch (const std::exception& e) {
    mensagemErro(QString::fromUtf8(e.what()));
    return false;
  }
  lbQtdArquivos->setText(formatarNumero(gListaArquivos.size()));
  lbTipo->setText(toQ(t("Dividir arquivos")));
  lbAcao->setText(toQ(t("Separa os dados em múltiplos arquivos")));
  lbFormato->setText(cmbSplitFormat->currentText());
  mostrarCard(Card2);
  return true;
}

void TfrmConverterDados::prepararResumoFusao() {
  // A merge always writes one file, so the count shown is 1 whatever number of sources there is.
  lbQtdArquivos->setText("1");
  lbTipo->setText(toQ(t("Fusão")));
  lbAcao->setText(toQ(t("Junta o conteúdo de vários arquivos em um só")));
  lbFormato->setText(toQ(tipoFusao()));
  mostrarCard(Card2);
}

void TfrmConverterDados::btnOkClick() {
  if (FExecutando) return;
  // Each mode has its own checks and summary; a gModo matching none of them does nothing.
  if (gModo == "converter")
    prepararResumo();
  else if (gModo == "split")
    prepararResumoSplit();
  else if (gModo == "fundir_pdf" || gModo == "fundir_excel" || gModo == "fundir_word")
    prepararResumoFusao();
}

std::string TfrmConverterDados::tipoFusao() const {
  // Example: "fundir_excel" maps to TMergeKind::workbook, and the result is the extension of the
  // first catalogue format whose merge kind is workbook. An unknown mode, or a kind no format has,
  // gives an empty string.
  const TMergeKind kind = gModo == "fundir_pdf"     ? TMergeKind::pdf
                          : gModo == "fundir_excel" ? TMergeKind::workbook
                          : gModo == "fundir_word"  ? TMergeKind::document
                                                    : TMergeKind::none;
  if (kind == TMergeKind::none) return {};
  for (const TFormat& f : FFormatos.formats())
    if (f.merge == kind) return f.extension();
  return {};
}

// The destination field of the current merge mode; null for every other mode.
QLineEdit* TfrmConverterDados::campoDestino() const {
  if (gModo == "fundir_pdf") return edtPDFDestino;
  if (gModo == "fundir_excel") return edtExcelDestino;
  if (gModo == "fundir_word") return edtWordDestino;
  return nullptr;
}

std::vector<std::string> TfrmConverterDados::arquivos() const {
  std::vector<std::string> lista;
  lista.reserve(static_cast<std::size_t>(gListaArquivos.size()));
  for (const QString& a : gListaArquivos) lista.push_back(fromQ(a));
  return lista;
}

// Called once per job from criarJob, and each call replaces FBancoJob and FHost with new ones.
// Without the main data module it throws std::runtime_error, which btnIniciarClick catches and
// shows.
TRunServices TfrmConverterDados::servicos() {
  TdtmPrincipal* dtm = TdtmPrincipal::instancia();
  if (!dtm) throw std::runtime_error(t("Erro ao acessar o painel de Log"));
  // The job records its project through a connection of its own, opened on
  // its thread; the window's connection stays the window's.
  FBancoJob = std::make_unique<TDatabase>();
  // With the window as context, every action runs on the window's thread. The notice action only
  // stores its text and seconds; terminar shows them once the job has ended.
  FHost = std::make_unique<TQueuedRunHost>(this, TQueuedRunHost::Actions{
                                                     [this](const QString& pasta) { abrirJanelaSaida(pasta); },
                                                     [this] { atualizarJanelaSaida(); },
                                                     [this](const QString& texto, int segundos) {
                                                       FAviso = texto;
                                                       FAvisoSegundos = segundos;
                                                     },
                                                     [this] {
                                                       raise();
                                                       activateWindow();
                                                     },
                                                 });
  // The stage, step and engine views correspond to progress rows 0, 1 and 2.
  return TRunServices{dtm->gLog, *FBancoJob, FHost.get(), FViewEtapa, FViewPasso, FViewEngine};
}

std::unique_ptr<TJob> TfrmConverterDados::criarJob() {
  // Everything the job reads of this window is copied now: the job never
  // looks at a control while it runs.
  const std::string xmlNode = fromQ(edtXmlNode->text().trimmed());
  // Cleared first so a callback left by an earlier merge is not used after a job of another kind.
  FDestinoCompleto = nullptr;

  // Branch order matters: structured conversion, then split, then normal conversion; any other
  // gModo falls through to the file merge at the end.
  if (gModo == "converter" && rdbDadosEstruturados->isChecked()) {
    TStructuredRunOptions o;
    o.arquivos = arquivos();
    o.formato = fromQ(cmbFormat->currentText());
    o.fundir = rdbFundir->isChecked();
    o.nomeArquivo = fromQ(edtFilename->text());
    o.xmlNode = xmlNode;
    return std::make_unique<TStructuredRun>(*gconvert, servicos(), std::move(o));
  }
  if (gModo == "split") {
    TSplitRunOptions o;
    o.arquivos = arquivos();
    o.mascara = fromQ(edtSplitFilename->text());
    o.quantidade = fromQ(edtSplitQtd->text());
    o.formato = fromQ(cmbSplitFormat->currentText());
    o.cabecalho = ckbSplitCampos->isChecked();
    o.nomeArquivo = fromQ(edtFilename->text());
    o.xmlNode = xmlNode;
    return std::make_unique<TSplitRun>(*gconvert, servicos(), std::move(o));
  }

  if (gModo == "converter") {
    TNormalRunOptions o;
    o.arquivos = arquivos();
    o.formato = fromQ(cmbFormat->currentText());
    return std::make_unique<TNormalRun>(*gconvert, servicos(), std::move(o));
  }
  TFileMergeRunOptions o;
  o.arquivos = arquivos();
  o.modo = fromQ(gModo);
  // With no destination field for the mode, o.destino keeps its default.
  if (QLineEdit* campo = campoDestino()) o.destino = fromQ(campo->text());
  auto run = std::make_unique<TFileMergeRun>(*gconvert, servicos(), std::move(o));
  // The name the merge completed is shown back in the field after the run.
  FDestinoCompleto = [r = run.get()] { return r->destinoCompleto(); };
  return run;
}

void TfrmConverterDados::btnIniciarClick() {
  if (FExecutando) return;
  // Settings are saved when the job starts as well as when the window closes.
  salvarConfiguracoes();
  btnCancelar->hide();
  btnFechar->hide();
  btnOk->hide();
  btnIniciar->setEnabled(false);
  Shape1->hide();
  btnParar->show();
  btnParar->setFocus();
  // The runs of the structured path use the third row for the engine; the
  // others only the first two.
  const bool tresLinhas = gModo == "split" || (gModo == "converter" && rdbDadosEstruturados->isChecked());
  for (QWidget* w : std::initializer_list<QWidget*>{lbTexto2, lbQtd2, progress2}) w->setVisible(tresLinhas);

  std::unique_ptr<TJob> job;
  try {
    job = criarJob();
  } catch (const std::exception& e) {
    // A job that cannot be built ends at once: terminar shows the error and closes the window, and
    // no thread is started.
    terminar(toQ(t("Erro no processamento: ")) + QString::fromUtf8(e.what()));
    return;
  }
  iniciarJob(std::move(job));
}

void TfrmConverterDados::iniciarJob(std::unique_ptr<TJob> job) {
  FJob = std::move(job);
  // From here until terminar, Enter, Escape and closing the window are refused.
  FExecutando = true;
  FPararPedido = false;
  // Clears the notice of an earlier run so it is not shown again.
  FAviso.clear();
  TDatabase* banco = FBancoJob.get();
  FThread = new TJobThread(
      *FJob, [banco] { banco->abrirBD(); }, this);
  // jobDone is emitted on the worker; the queued connection runs jobTerminou on the window's
  // thread.
  connect(FThread, &TJobThread::jobDone, this, &TfrmConverterDados::jobTerminou, Qt::QueuedConnection);
  FThread->start();
}

void TfrmConverterDados::btnPararClick() {
  // A stop is only asked once per job.
  if (!FExecutando || FPararPedido) return;
  FPararPedido = true;
  if (TdtmPrincipal* dtm = TdtmPrincipal::instancia()) {
    try {
      // A log entry that cannot be written is ignored; the stop request is sent all the same.
      dtm->gLog.LogAdd(lcErro, t("Pedido de cancelamento em ação..."));
    } catch (const std::exception&) {
      // The log's panel is gone; the stop goes on all the same.
    }
  }
  if (FThread) FThread->requestStop();
  // The button is hidden because the request cannot be taken back; the job ends at its next
  // checkpoint.
  btnParar->hide();
}

void TfrmConverterDados::jobTerminou() {
  if (!FThread) return;
  // Waiting makes sure run() has returned, so the result it wrote is complete before it is copied.
  FThread->wait();
  const TJobResult r = FThread->result();
  if (FDestinoCompleto) {
    // The merge may have completed the file name given, so the field shows the name actually
    // written.
    if (QLineEdit* campo = campoDestino()) campo->setText(toQ(FDestinoCompleto()));
  }
  // The output window lists what the job left in its folder.
  atualizarJanelaSaida();
  // The project list is reopened only while the main connection is open.
  if (TdtmPrincipal* dtm = TdtmPrincipal::instancia(); dtm && dtm->banco().aberto()) dtm->reabrirProjetos();
  emit jobEnded();
  // An empty failure text means success, and terminar then shows only a notice, if the job left
  // one.
  terminar(r.failure.empty() ? QString() : toQ(t("Erro no processamento: ")) + QString::fromUtf8(r.failure));
}

void TfrmConverterDados::terminar(const QString& erro) {
  // The message boxes shown below may let the window be deleted meanwhile; vivo then becomes null
  // and nothing more is touched.
  const QPointer<TfrmConverterDados> vivo(this);
  // The window stays shut to the user until the notices have been seen.
  FExecutando = true;
  // An error takes the place of any notice; with neither, the window closes at once.
  if (!erro.isEmpty())
    mensagemErro(erro);
  else if (!FAviso.isEmpty())
    mensagemInformacao(FAviso, FAvisoSegundos);
  if (!vivo) return;
  FExecutando = false;
  btnFechar->show();
  btnParar->hide();
  // FExecutando is false by now, so closeEvent accepts, saves the settings and the window deletes
  // itself.
  close();
}

// Blocks the calling thread until the job returns; with no thread, or one already finished, it
// does nothing.
void TfrmConverterDados::pararEsperar() {
  if (FThread && FThread->isRunning()) {
    FThread->requestStop();
    FThread->wait();
  }
}

void TfrmConverterDados::abrirJanelaSaida(const QString& pasta) {
  // The output window has no parent, so it is a window of its own and outlives this one.
  auto* saida = new TfrmSaida;
  saida->ClearListView();
  saida->gPasta = pasta;
  saida->show();
  saida->raise();
  FSaida = saida;
  // The folder is kept so later refreshes list the same folder.
  FPastaSaida = pasta;
}

void TfrmConverterDados::atualizarJanelaSaida() {
  // Does nothing until an output window has been opened.
  if (FSaida) FSaida->ListFilesFromDirectory(FPastaSaida);
}

}  // namespace qm::gui
