// The processing wizard driven as a user drives it: its cards, format lists
// and pictures, the checks of "Avançar", the remembered settings, the
// keyboard, and jobs started by clicks that run on a worker thread.
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "app/QtText.h"
#include "app/TdtmPrincipal.h"
#include "app/TfrmPrincipal.h"
#include "app/i18n/TIdioma.h"
#include "app/ui/TfrmMsg.h"
#include "engine/TConvert.h"
#include "engine/formats/TFormatCatalogue.h"
#include "files/TfrmSaida.h"
#include "gui/GuiTest.h"
#include "gui/GuiTestSupport.h"
#include "store/TProjectStore.h"
#include "support/PdfMaker.h"
#include "wizard/TFormatButton.h"
#include "wizard/TfrmConverterDados.h"

using namespace qm::gui;
namespace fs = std::filesystem;

namespace {

// The first item of both format lists; index 0 stands for no format chosen, which Avançar refuses
// and which leaves the chosen picture empty.
const QString kPrompt = QString::fromUtf8("Selecione um formato de arquivo");

// The main window and its data module on a private data folder, and the
// wizard as the source list opens it.
struct Ambiente {
  // Declared first so root() is usable when principal is built from it, and destroyed after the
  // windows below.
  qmguitest::ScopedHome home;
  TfrmPrincipal principal{home.root() / "lang"};
  TdtmPrincipal dtm{&principal};
  QPointer<TfrmConverterDados> w;

  Ambiente() {
    // The data module's timer is stopped before the test starts driving the windows, and the
    // database is opened so jobs can record the projects that ultimoProjeto reads back.
    dtm.tmInicio->stop();
    dtm.banco().abrirBD();
  }
  ~Ambiente() {
    // w is a QPointer, so if the wizard has already closed and deleted itself, this deletes
    // nothing; output windows opened by jobs are deleted so none outlives the test.
    delete w.data();
    for (QWidget* t : QApplication::topLevelWidgets())
      if (qobject_cast<TfrmSaida*>(t)) delete t;
  }

  // Sets up the wizard as the source list does before showing it: mode and sources first, then the
  // card for the mode (an unknown mode keeps the default card), the source count in every count
  // label, and a timestamp name in each merge destination.
  TfrmConverterDados* abrir(const QString& modo, const QStringList& fontes = {}) {
    w = new TfrmConverterDados;
    w->gModo = modo;
    w->gListaArquivos = fontes;
    w->show();
    if (modo == "converter")
      w->CardPanel1->setCurrentWidget(w->Card1);
    else if (modo == "split")
      w->CardPanel1->setCurrentWidget(w->cardSplitFiles);
    else if (modo == "fundir_pdf")
      w->CardPanel1->setCurrentWidget(w->cardMergePdf);
    else if (modo == "fundir_excel")
      w->CardPanel1->setCurrentWidget(w->cardMergeExcel);
    else if (modo == "fundir_word")
      w->CardPanel1->setCurrentWidget(w->cardMergeWord);
    // With three sources every count label reads "3", whatever the mode.
    const QString qtd = QString::number(fontes.size());
    w->lbSplitTotalFiles->setText(qtd);
    for (QLabel* l : {w->lbPDFQtd, w->lbExcelQtd, w->lbWordQtd}) l->setText(qtd);
    for (QLineEdit* e : {w->edtPDFDestino, w->edtExcelDestino, w->edtWordDestino})
      e->setText(TfrmConverterDados::GetTimestamp());
    return w;
  }

  QString log() const { return principal.mmoLog->toPlainText(); }
  qm::TProjetoRow ultimoProjeto() {
    // The first row of the unfiltered project list, or a default row with no project when the list
    // is empty.
    const auto rows = dtm.banco().ApplyCustomFilterProjetos("");
    return rows.empty() ? qm::TProjetoRow{} : rows.front();
  }
  std::vector<std::string> saidas(long long id) {
    const fs::path pasta = qm::TProjectStore::pastaProjeto(id);
    // A project folder that does not exist gives an empty list rather than a listing error.
    return fs::exists(pasta) ? qmtest::listFiles(pasta) : std::vector<std::string>{};
  }
  // Clicks "Iniciar" and waits for the wizard to close after its job,
  // answering the closing notice; the texts of the message windows seen.
  QStringList iniciarEEsperar(int timeoutMs = 120000) {
    // The watcher is set before the click, so every message window raised during or after the job
    // is answered with OK and its text is recorded.
    qmguitest::ModalWatcher watcher(qmguitest::clickOk());
    QTest::mouseClick(w->btnIniciar, Qt::LeftButton);
    // qWait keeps the event loop running, so the job's queued updates reach the window and its
    // deferred deletion can null w; after the timeout the texts are returned anyway.
    QElapsedTimer t;
    t.start();
    while (w && t.elapsed() < timeoutMs) QTest::qWait(10);
    // The callers check that it closed (a.w is null).
    return watcher.texts();
  }
  TfrmSaida* janelaSaida() const {
    // The first visible output window among the top-level widgets, or null when no job opened one.
    for (QWidget* t : QApplication::topLevelWidgets())
      if (auto* s = qobject_cast<TfrmSaida*>(t); s && s->isVisible()) return s;
    return nullptr;
  }
};

fs::path csv(const qmtest::TempDir& dir, const std::string& nome, const std::string& corpo) {
  const fs::path p = dir / nome;
  qmtest::writeFile(p, corpo);
  return p;
}

QStringList itens(QComboBox* c) {
  QStringList l;
  for (int i = 0; i < c->count(); ++i) l << c->itemText(i);
  return l;
}

// QString::count gives how often parte occurs, used to see that a log line appears exactly once.
int ocorrencias(const QString& texto, const QString& parte) { return texto.count(parte); }

// A reader that tells what each read was given and on which thread it ran,
// then reads as the program's own reader of that format does. With a gate,
// it waits (a bounded time) until the gate opens before reading.
struct TReaderSpy : qm::TSourceReader {
  // The format's own reader, to which each read is handed after it is recorded.
  std::shared_ptr<const qm::TSourceReader> real;
  // Polled every 2 ms for at most 30 s before reading; when left empty, reads start at once.
  std::function<bool()> gate;
  // Guards nodes, threads and gateOpened, which are written on the job's thread and read by the
  // test; all are mutable because read is const.
  mutable std::mutex m;
  mutable std::vector<std::string> nodes;
  mutable std::vector<QThread*> threads;
  mutable bool gateOpened = false;
  mutable std::atomic<bool> entered{false};  // a read has begun

  bool concurrent() const override { return false; }
  qm::TNormalisedText read(const std::string& path, qm::TReadContext& ctx) const override {
    bool aberto = true;
    // Set before any wait, so a test can tell that the job has reached its read while the gate
    // still holds it.
    entered = true;
    if (gate) {
      const auto ate = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      // aberto keeps the gate's last answer: if 30 s pass first it stays false, gateOpened records
      // that, and the read goes on regardless.
      while (!(aberto = gate()) && std::chrono::steady_clock::now() < ate)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    {
      std::lock_guard lock(m);
      nodes.push_back(ctx.xmlNode);
      threads.push_back(QThread::currentThread());
      gateOpened = aberto;
    }
    // Delegating keeps the job's output the same as it would be without the spy.
    return real->read(path, ctx);
  }
};

// The program's formats, with the reader of one extension watched by a spy.
qm::TFormatCatalogue espionar(const std::string& ext, const std::shared_ptr<TReaderSpy>& spy) {
  // Each standard format is copied into a new catalogue; a format that has ext gets the spy as its
  // reader, and the spy keeps the reader it replaced, so only reads of that extension pass through
  // it.
  qm::TFormatCatalogue c;
  for (qm::TFormat f : qm::TFormatCatalogue::standard().formats()) {
    if (f.has(ext)) {
      spy->real = f.reader;
      f.reader = spy;
    }
    c.add(std::move(f));
  }
  return c;
}

}  // namespace

class TfrmConverterDadosTest : public QObject {
  Q_OBJECT
 private slots:
  void carriesItsNamesAndCards() {
    Ambiente a;
    TfrmConverterDados* w = a.abrir("converter");
    QCOMPARE(w->objectName(), QString("frmConverterDados"));
    QCOMPARE(w->windowTitle(), QString::fromUtf8("Configurações de processamento"));
    QVERIFY(w->isWindow());
    QVERIFY(w->testAttribute(Qt::WA_DeleteOnClose));
    QStringList cards;
    // Cards are compared in panel order, so adding or moving a card shows up here.
    for (int i = 0; i < w->CardPanel1->count(); ++i) cards << w->CardPanel1->widget(i)->objectName();
    QCOMPARE(cards, (QStringList{"Card1", "Card2", "cardMergePdf", "cardMergeExcel", "cardMergeWord", "cardSplitFiles",
                                 "cardAdvanced"}));
    QCOMPARE(w->CardPanel1->currentWidget(), w->Card1);
    // Each control must be found by object name; QVERIFY2 reports any name that is not found.
    for (const char* nome : {"rdbDadosEstruturados",
                             "rdbConversaoNormal",
                             "CardPanel2",
                             "cardConvDados",
                             "cardConvNormal",
                             "cmbFormat",
                             "imgSelected",
                             "btnAvancado",
                             "pnModo",
                             "rdbIndividual",
                             "rdbFundir",
                             "edtFilename",
                             "lbTipo",
                             "lbAcao",
                             "lbFormato",
                             "lbQtdArquivos",
                             "lbTexto0",
                             "lbQtd0",
                             "progress0",
                             "lbTexto1",
                             "lbQtd1",
                             "progress1",
                             "lbTexto2",
                             "lbQtd2",
                             "progress2",
                             "btnIniciar",
                             "Shape1",
                             "btnParar",
                             "lbPDFQtd",
                             "edtPDFDestino",
                             "lbExcelQtd",
                             "edtExcelDestino",
                             "lbWordQtd",
                             "edtWordDestino",
                             "lbSplitTotalFiles",
                             "edtSplitFilename",
                             "ckbSplitCampos",
                             "edtSplitQtd",
                             "cmbSplitFormat",
                             "edtXmlNode",
                             "btnVoltar2",
                             "btnOk",
                             "btnCancelar",
                             "btnFechar"})
      QVERIFY2(w->findChild<QWidget*>(nome), nome);
    // Defaults on a new data folder: structured data and merge into one file are checked.
    QVERIFY(w->rdbDadosEstruturados->isChecked());
    QVERIFY(w->rdbFundir->isChecked());
    QCOMPARE(w->edtFilename->placeholderText(), QString("ex: MyFile"));
    QCOMPARE(w->edtSplitFilename->text(), QString("yy-mm-dd hh_mmm_sss (qt) ii"));
    QVERIFY(!w->btnFechar->isVisible());
    // isVisibleTo asks whether the stop button would show when Card2 does, which can be answered
    // while the card itself is hidden.
    QVERIFY(!w->btnParar->isVisibleTo(w->Card2));
    QCOMPARE(w->btnOk->text(), QString::fromUtf8("&Avançar"));
    // "Avançado" and "Voltar" go to the advanced card and back.
    QTest::mouseClick(w->btnAvancado, Qt::LeftButton);
    QCOMPARE(w->CardPanel1->currentWidget(), w->cardAdvanced);
    QTest::mouseClick(w->btnVoltar2, Qt::LeftButton);
    QCOMPARE(w->CardPanel1->currentWidget(), w->Card1);
  }

  void bothFormatListsHoldTheFormatsInTheirOrder() {
    Ambiente a;
    TfrmConverterDados* w = a.abrir("converter");
    // Item texts are compared exactly, capitals included, and findText in later tests relies on
    // the same spellings.
    const QStringList esperado{kPrompt, ".xlsx", ".CSV", ".HTML", ".PDF", ".docx", ".TXT", ".JSon", ".XML"};
    QCOMPARE(itens(w->cmbFormat), esperado);
    QCOMPARE(itens(w->cmbSplitFormat), esperado);
    QCOMPARE(w->cmbFormat->currentIndex(), 0);
    QCOMPARE(w->cmbSplitFormat->currentIndex(), 0);
  }

  void picturesChooseTheFormatAndFollowIt() {
    Ambiente a;
    TfrmConverterDados* w = a.abrir("converter");
    // Finds the visible picture on card with the given hint, or null when there is none.
    auto figura = [&](QWidget* card, const QString& hint) -> TFormatButton* {
      for (TFormatButton* b : card->findChildren<TFormatButton*>())
        if (b->hint() == hint && b->isVisible()) return b;
      return nullptr;
    };
    QCOMPARE(w->CardPanel2->currentWidget(), w->cardConvDados);
    QStringList dados, normal;
    for (TFormatButton* b : w->cardConvDados->findChildren<TFormatButton*>()) dados << b->hint();
    for (TFormatButton* b : w->cardConvNormal->findChildren<TFormatButton*>()) normal << b->hint();
    // Sorted because only which pictures exist is checked, not the order in which findChildren
    // returns them.
    dados.sort();
    normal.sort();
    QCOMPARE(dados, (QStringList{"CSV (.csv)", "Excel (.xlsx)", "HTML (.html)", "JSON (.json)", "TXT (.txt)",
                                 "Word (.docx)", "XML (.xml)"}));
    QCOMPARE(normal, (QStringList{"Excel (.xlsx)", "HTML (.html)", "PDF (.pdf)", "TXT (.txt)", "Word (.docx)"}));
    // Every picture is known to a screen reader by its hint.
    for (TFormatButton* b : w->findChildren<TFormatButton*>())
      if (b != w->imgSelected) QCOMPARE(b->accessibleName(), b->hint());

    // No format yet: the chosen picture is empty.
    QVERIFY(!w->imgSelected->format());
    // Clicking a picture selects the matching list item, here ".CSV", and shows that picture as
    // the chosen one.
    QTest::mouseClick(figura(w->cardConvDados, "CSV (.csv)"), Qt::LeftButton);
    QCOMPARE(w->cmbFormat->currentText(), QString(".CSV"));
    QCOMPARE(w->imgSelected->hint(), QString("CSV (.csv)"));
    // Chosen in the list, the picture follows.
    w->cmbFormat->setFocus();
    w->cmbFormat->setCurrentIndex(w->cmbFormat->findText(".JSon"));
    QCOMPARE(w->imgSelected->hint(), QString("JSON (.json)"));
    QCOMPARE(w->imgSelected->accessibleName(), QString("JSON (.json)"));
    // Going back to the prompt item empties the chosen picture again.
    w->cmbFormat->setCurrentIndex(0);
    QVERIFY(!w->imgSelected->format());
    // The chosen picture itself picks the first format.
    QTest::mouseClick(w->imgSelected, Qt::LeftButton);
    // With no format chosen, clicking the chosen picture selects the first format after the
    // prompt, at index 1.
    QCOMPARE(w->cmbFormat->currentText(), QString(".xlsx"));
    QCOMPARE(w->imgSelected->hint(), QString("Excel (.xlsx)"));

    // No PDF picture for structured data, yet ".PDF" is in the list.
    QVERIFY(!figura(w->cardConvDados, "PDF (.pdf)"));
    QVERIFY(w->cmbFormat->findText(".PDF") > 0);
    // The normal conversion shows its own pictures and no merge panel.
    QTest::mouseClick(w->rdbConversaoNormal, Qt::LeftButton);
    QCOMPARE(w->CardPanel2->currentWidget(), w->cardConvNormal);
    QVERIFY(!w->pnModo->isVisible());
    QTest::mouseClick(figura(w->cardConvNormal, "PDF (.pdf)"), Qt::LeftButton);
    QCOMPARE(w->cmbFormat->currentText(), QString(".PDF"));
    QCOMPARE(w->imgSelected->hint(), QString("PDF (.pdf)"));
    QTest::mouseClick(w->rdbDadosEstruturados, Qt::LeftButton);
    QCOMPARE(w->CardPanel2->currentWidget(), w->cardConvDados);
    QVERIFY(w->pnModo->isVisible());
  }

  void avancarChecksTheChoices_data() {
    QTest::addColumn<QString>("modo");
    // Each row gives the mode, a preparation run after abrir and before Avançar, and the single
    // message expected, or none.
    QTest::addColumn<std::function<void(TfrmConverterDados*)>>("preparar");
    QTest::addColumn<QString>("mensagem");  // empty: the summary card shows
    using P = std::function<void(TfrmConverterDados*)>;
    const P escolher = [](TfrmConverterDados* w) { w->cmbFormat->setCurrentIndex(w->cmbFormat->findText(".TXT")); };
    QTest::newRow("no output format") << "converter" << P([](TfrmConverterDados*) {})
                                      << QString::fromUtf8("Você precisa definir o formato do(s) arquivo(s) de saída");
    QTest::newRow("no kind of extraction") << "converter" << P([=](TfrmConverterDados* w) {
      escolher(w);
      // An auto-exclusive radio button cannot uncheck itself, so exclusivity is turned off first
      // to leave neither button of the pair checked.
      w->rdbDadosEstruturados->setAutoExclusive(false);
      w->rdbDadosEstruturados->setChecked(false);
    }) << QString::fromUtf8("O tipo da extração não foi definido");
    QTest::newRow("no action") << "converter" << P([=](TfrmConverterDados* w) {
      escolher(w);
      w->rdbFundir->setAutoExclusive(false);
      w->rdbFundir->setChecked(false);
    }) << QString::fromUtf8("Você não definiu uma ação...");
    QTest::newRow("converter complete") << "converter" << escolher << QString();
    const P splitPronto = [](TfrmConverterDados* w) {
      w->edtSplitQtd->setText("10");
      w->cmbSplitFormat->setCurrentIndex(w->cmbSplitFormat->findText(".CSV"));
    };
    // splitPronto fills every split setting; each split row below undoes one of them, so each
    // message comes from that one setting.
    QTest::newRow("split without maximum") << "split" << P([=](TfrmConverterDados* w) {
      splitPronto(w);
      w->edtSplitQtd->clear();
    }) << QString::fromUtf8("É necessário definir todas as configurações");
    QTest::newRow("split without mask") << "split" << P([=](TfrmConverterDados* w) {
      splitPronto(w);
      w->edtSplitFilename->clear();
    }) << QString::fromUtf8("É necessário definir todas as configurações");
    QTest::newRow("split on the prompt item") << "split" << P([=](TfrmConverterDados* w) {
      splitPronto(w);
      w->cmbSplitFormat->setCurrentIndex(0);
    }) << QString::fromUtf8("É necessário definir todas as configurações");
    // A maximum that is not a whole number, or that is zero, is refused with the typed text quoted
    // in the message.
    QTest::newRow("split maximum not a number")
        << "split" << P([=](TfrmConverterDados* w) {
             splitPronto(w);
             w->edtSplitQtd->setText("dez");
           })
        << QString::fromUtf8(
               "A quantidade máxima de linhas por arquivo deve ser um número inteiro maior que zero: \"dez\"");
    QTest::newRow("split maximum zero")
        << "split" << P([=](TfrmConverterDados* w) {
             splitPronto(w);
             w->edtSplitQtd->setText("0");
           })
        << QString::fromUtf8(
               "A quantidade máxima de linhas por arquivo deve ser um número inteiro maior que zero: \"0\"");
    QTest::newRow("split complete") << "split" << splitPronto << QString();
    // Merge modes need no choice on their cards, so Avançar goes straight to the summary.
    QTest::newRow("merge of PDF files") << "fundir_pdf" << P([](TfrmConverterDados*) {}) << QString();
    QTest::newRow("merge of workbooks") << "fundir_excel" << P([](TfrmConverterDados*) {}) << QString();
    QTest::newRow("merge of documents") << "fundir_word" << P([](TfrmConverterDados*) {}) << QString();
  }
  void avancarChecksTheChoices() {
    QFETCH(QString, modo);
    QFETCH(std::function<void(TfrmConverterDados*)>, preparar);
    QFETCH(QString, mensagem);
    Ambiente a;
    // Three sources let the summary's count be checked; the starting card is kept to check that a
    // refused Avançar stays on it.
    TfrmConverterDados* w = a.abrir(modo, {"/x/a.csv", "/x/b.csv", "/x/c.csv"});
    QWidget* card = w->CardPanel1->currentWidget();
    preparar(w);
    qmguitest::ModalWatcher watcher(qmguitest::clickOk());
    QTest::mouseClick(w->btnOk, Qt::LeftButton);
    if (!mensagem.isEmpty()) {
      QCOMPARE(watcher.texts(), QStringList{mensagem});
      QCOMPARE(w->CardPanel1->currentWidget(), card);
      QVERIFY(w->btnOk->isVisible());
      return;
    }
    // No message window means the checks passed and the summary card is shown.
    QCOMPARE(watcher.count(), 0);
    QCOMPARE(w->CardPanel1->currentWidget(), w->Card2);
    QVERIFY(w->btnIniciar->isVisible() && w->btnIniciar->isEnabled());
    QVERIFY(w->Shape1->isVisible());
    // Only the converter summary hides btnOk; the split and merge summaries keep it visible.
    if (modo == "converter") {
      QCOMPARE(w->lbTipo->text(), QString::fromUtf8("Os arquivos têm tabelas com dados estruturados"));
      QCOMPARE(w->lbAcao->text(), QString::fromUtf8("Fundir todos os dados em um único arquivo"));
      QCOMPARE(w->lbFormato->text(), QString(".TXT"));
      QCOMPARE(w->lbQtdArquivos->text(), QString("3"));
      QVERIFY(!w->btnOk->isVisible());
    } else if (modo == "split") {
      QCOMPARE(w->lbTipo->text(), QString("Dividir arquivos"));
      QCOMPARE(w->lbAcao->text(), QString::fromUtf8("Separa os dados em múltiplos arquivos"));
      QCOMPARE(w->lbFormato->text(), QString(".CSV"));
      QCOMPARE(w->lbQtdArquivos->text(), QString("3"));
      QVERIFY(w->btnOk->isVisible());
    } else {
      QCOMPARE(w->lbTipo->text(), QString::fromUtf8("Fusão"));
      QCOMPARE(w->lbAcao->text(), QString::fromUtf8("Junta o conteúdo de vários arquivos em um só"));
      const QString tipo = modo == "fundir_pdf" ? ".pdf" : modo == "fundir_excel" ? ".xlsx" : ".docx";
      QCOMPARE(w->lbFormato->text(), tipo);
      // Merges show "1", although three sources were given.
      QCOMPARE(w->lbQtdArquivos->text(), QString("1"));
      QVERIFY(w->btnOk->isVisible());
    }
  }

  void theNormalConversionSummary() {
    Ambiente a;
    TfrmConverterDados* w = a.abrir("converter", {"/x/a.xlsx"});
    QTest::mouseClick(w->rdbConversaoNormal, Qt::LeftButton);
    w->cmbFormat->setCurrentIndex(w->cmbFormat->findText(".PDF"));
    QTest::mouseClick(w->btnOk, Qt::LeftButton);
    QCOMPARE(w->CardPanel1->currentWidget(), w->Card2);
    // The normal conversion gives its own type line in the summary.
    QCOMPARE(w->lbTipo->text(), QString::fromUtf8("Usar conversão normal"));
    QCOMPARE(w->lbFormato->text(), QString(".PDF"));
  }

  void settingsAreWrittenOnCloseAndReadByTheNextWizard() {
    Ambiente a;
    TfrmConverterDados* w = a.abrir("converter");
    QTest::mouseClick(w->rdbIndividual, Qt::LeftButton);
    w->cmbFormat->setCurrentIndex(w->cmbFormat->findText(".TXT"));
    w->edtFilename->setText(QString::fromUtf8("relação"));
    w->edtSplitFilename->setText("parte ii");
    w->ckbSplitCampos->setChecked(true);
    w->edtSplitQtd->setText("50");
    w->cmbSplitFormat->setCurrentIndex(w->cmbSplitFormat->findText(".JSon"));
    w->edtXmlNode->setText("customer");
    w->edtPDFDestino->setText("juntos");
    // Cancel closes the wizard, and closing writes the remembered settings.
    QTest::mouseClick(w->btnCancelar, Qt::LeftButton);
    QVERIFY(a.w.isNull() || !a.w->isVisible());
    QTRY_VERIFY(a.w.isNull());

    // Exactly the remembered controls, in their order; no merge names, no XML node.
    QCOMPARE(qmtest::readFile(a.home.dataFolder() / "frmConverterDados.json"),
             std::string("\xEF\xBB\xBF{\"rdbDadosEstruturados\":\"True\",\"rdbConversaoNormal\":\"False\","
                         "\"rdbIndividual\":\"True\",\"rdbFundir\":\"False\",\"edtFilename\":\"rela\\u00e7\\u00e3o\","
                         "\"cmbFormat\":\".TXT\",\"edtSplitFilename\":\"parte ii\",\"ckbSplitCampos\":\"True\","
                         "\"edtSplitQtd\":\"50\",\"cmbSplitFormat\":\".JSon\"}"));

    // A second wizard in the same data folder reads the file back into its controls, and the
    // picture follows the restored format.
    TfrmConverterDados* w2 = a.abrir("converter");
    QVERIFY(w2->rdbIndividual->isChecked());
    QVERIFY(!w2->rdbFundir->isChecked());
    QVERIFY(w2->rdbDadosEstruturados->isChecked());
    QCOMPARE(w2->cmbFormat->currentText(), QString(".TXT"));
    QCOMPARE(w2->imgSelected->hint(), QString("TXT (.txt)"));
    QCOMPARE(w2->edtFilename->text(), QString::fromUtf8("relação"));
    QCOMPARE(w2->edtSplitFilename->text(), QString("parte ii"));
    QVERIFY(w2->ckbSplitCampos->isChecked());
    QCOMPARE(w2->edtSplitQtd->text(), QString("50"));
    QCOMPARE(w2->cmbSplitFormat->currentText(), QString(".JSon"));
    // The XML node is not remembered, so it starts empty.
    QVERIFY(w2->edtXmlNode->text().isEmpty());
  }

  void theNormalConversionChoiceIsRememberedWithItsPictures() {
    Ambiente a;
    qmtest::writeFile(a.home.dataFolder() / "frmConverterDados.json",
                      "{\"rdbConversaoNormal\":\"true\",\"CMBFORMAT\":\".pdf\"}");
    // Keys and values in a different case from what the wizard writes are still read: "CMBFORMAT"
    // sets the list, and ".pdf" selects the ".PDF" item.
    TfrmConverterDados* w = a.abrir("converter");
    QVERIFY(w->rdbConversaoNormal->isChecked());
    QVERIFY(!w->rdbDadosEstruturados->isChecked());
    QCOMPARE(w->CardPanel2->currentWidget(), w->cardConvNormal);
    QVERIFY(!w->pnModo->isVisible());
    QCOMPARE(w->cmbFormat->currentText(), QString(".PDF"));
  }

  void tabEnterAndEscapeWorkFromTheKeyboard() {
    Ambiente a;
    TfrmConverterDados* w = a.abrir("converter", {"/x/a.csv"});
    // The window is made active, and the test waits for that, so key clicks go to its focus
    // widget.
    QApplication::setActiveWindow(w);
    QVERIFY(QTest::qWaitForWindowActive(w));
    w->rdbDadosEstruturados->setFocus();
    QStringList ordem{w->focusWidget()->objectName()};
    // Eight Tabs give nine stops: the cycle of seven wraps after btnCancelar back to the first
    // radio button.
    for (int i = 0; i < 8; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      ordem << QApplication::focusWidget()->objectName();
    }
    // A pair of radio buttons is one stop, at its checked button.
    QCOMPARE(ordem, (QStringList{"rdbDadosEstruturados", "cmbFormat", "btnAvancado", "rdbFundir", "edtFilename",
                                 "btnOk", "btnCancelar", "rdbDadosEstruturados", "cmbFormat"}));
    // The arrow keys move within a pair.
    w->rdbFundir->setFocus();
    // Up from rdbFundir checks rdbIndividual, and Down goes back.
    QTest::keyClick(w->rdbFundir, Qt::Key_Up);
    QVERIFY(w->rdbIndividual->isChecked());
    QTest::keyClick(w->rdbIndividual, Qt::Key_Down);
    QVERIFY(w->rdbFundir->isChecked());

    // Enter presses "Avançar" from a field, and its check speaks.
    w->edtFilename->setFocus();
    {
      qmguitest::ModalWatcher watcher(qmguitest::clickOk());
      // No format is chosen yet, so the check refuses with one message and the card stays.
      QTest::keyClick(w->edtFilename, Qt::Key_Return);
      QCOMPARE(watcher.count(), 1);
    }
    QCOMPARE(w->CardPanel1->currentWidget(), w->Card1);
    w->cmbFormat->setFocus();
    // Down from the prompt moves to ".xlsx", which lets the next Return pass the check.
    QTest::keyClick(w->cmbFormat, Qt::Key_Down);
    QCOMPARE(w->cmbFormat->currentText(), QString(".xlsx"));
    QTest::keyClick(w->cmbFormat, Qt::Key_Return);
    QCOMPARE(w->CardPanel1->currentWidget(), w->Card2);
    // The summary card gives the focus to "Iniciar".
    QCOMPARE(w->focusWidget(), w->btnIniciar);
    // Escape closes a wizard that runs nothing.
    QTest::keyClick(w->btnIniciar, Qt::Key_Escape);
    QTRY_VERIFY(a.w.isNull());
  }

  // In English the fixed texts come from the shipped files, and the notes
  // made of the catalogue's lists come in English fragments.
  void theWizardSpeaksTheActiveLanguage() {
    Ambiente a;
    // The main window was built with this language folder, so the shipped language files are
    // copied there before switching.
    fs::copy(fs::path(QM_SOURCE_DIR) / "lang", a.home.root() / "lang", fs::copy_options::recursive);
    QVERIFY(a.principal.aplicarIdioma("en"));
    // Volta puts back pt-br when the test leaves, even when a failed QCOMPARE returns early;
    // declared after a, it is destroyed before it.
    struct Volta {
      Ambiente& a;
      ~Volta() {
        a.principal.aplicarIdioma("pt-br");
        TIdioma::setIdiomaAtivo("pt-br", a.home.root() / "lang");
      }
    } volta{a};
    TfrmConverterDados* w = a.abrir("converter");
    QCOMPARE(w->windowTitle(), QString("Processing settings"));
    QCOMPARE(w->btnOk->text(), QString("&Next"));
    QCOMPARE(w->edtFilename->placeholderText(), QString("e.g. MyFile"));
    QCOMPARE(w->cmbFormat->itemText(0), QString("Choose a file format"));
    QCOMPARE(w->cmbSplitFormat->itemText(0), QString("Choose a file format"));
    // These notes are built from the catalogue's lists, so only their start and the joining " or
    // ." are checked.
    QVERIFY2(w->lbOrigemNormal->text().startsWith("The source file must be ."), qPrintable(w->lbOrigemNormal->text()));
    QVERIFY2(w->lbOrigemNormal->text().contains(" or ."), qPrintable(w->lbOrigemNormal->text()));
    QVERIFY2(w->lbSplitEntrada->text().startsWith("Supported input formats: "), qPrintable(w->lbSplitEntrada->text()));
    // Inputs are named after their translated captions.
    QCOMPARE(w->edtSplitQtd->accessibleName(), QString("Maximum number of lines per file"));
    qmguitest::ModalWatcher watcher(qmguitest::clickOk());
    QTest::mouseClick(w->btnOk, Qt::LeftButton);
    QCOMPARE(watcher.texts(), QStringList{"You need to choose the format of the output file(s)"});
  }

  void everyControlIsKnownToAScreenReader() {
    Ambiente a;
    TfrmConverterDados* w = a.abrir("converter");
    QStringList sem;
    for (int i = 0; i < w->CardPanel1->count(); ++i) {
      // Each card is made current in turn, since only visible controls are checked.
      w->CardPanel1->setCurrentIndex(i);
      for (QWidget* c : w->findChildren<QWidget*>()) {
        // Controls reached by Tab count, and so do buttons whether or not they take focus; a name
        // that is blank after trimming counts as none.
        if (!c->isVisible() || !(c->focusPolicy() & Qt::TabFocus || qobject_cast<QAbstractButton*>(c))) continue;
        QAccessibleInterface* ai = QAccessible::queryAccessibleInterface(c);
        if (!ai || ai->text(QAccessible::Name).trimmed().isEmpty()) sem << c->objectName();
      }
    }
    // Controls outside the card panel are visited once per card, so duplicates are removed before
    // reporting.
    sem.removeDuplicates();
    QVERIFY2(sem.isEmpty(), qPrintable(sem.join(", ")));
    QCOMPARE(QAccessible::queryAccessibleInterface(w->edtSplitQtd)->text(QAccessible::Name),
             QString::fromUtf8("Quantidade máxima de linhas por arquivo"));
    QCOMPARE(QAccessible::queryAccessibleInterface(w->btnOk)->text(QAccessible::Name), QString::fromUtf8("Avançar"));
  }

  // Two sources merged into one JSON output named after the name field.
  void aMergeToJSonWritesOneOutputAndRecordsTheProject() {
    Ambiente a;
    qmtest::TempDir dir;
    // The second columns differ, so the merged output must hold both column names.
    const fs::path s1 = csv(dir, "clientes.csv", "nome;cidade\r\nAna;Rio\r\nBia;Recife\r\n");
    const fs::path s2 = csv(dir, "mais.csv", "nome;idade\r\nCaio;30\r\n");
    TfrmConverterDados* w = a.abrir("converter", {pathToQ(s1), pathToQ(s2)});
    w->edtFilename->setText("vendas");
    w->cmbFormat->setCurrentIndex(w->cmbFormat->findText(".JSon"));
    QTest::mouseClick(w->btnOk, Qt::LeftButton);
    QCOMPARE(w->CardPanel1->currentWidget(), w->Card2);
    // "Fim" is the only message window the merge shows.
    const QStringList mensagens = a.iniciarEEsperar();
    QVERIFY2(a.w.isNull(), "the wizard did not close after its job");
    QCOMPARE(mensagens, QStringList{"Fim"});

    const qm::TProjetoRow p = a.ultimoProjeto();
    // The description counts the sources and names the format item as it is written in the list.
    QCOMPARE(toQ(p.descricao), QString::fromUtf8("Conversão de 2 arquivos para .JSon"));
    QVERIFY(toQ(p.nome).startsWith("projeto "));
    const auto files = a.saidas(p.id_projeto);
    QCOMPARE(files.size(), std::size_t{1});
    // The name typed in edtFilename starts the output name.
    QVERIFY(QString::fromStdString(files[0]).startsWith("vendas"));
    QVERIFY(QString::fromStdString(files[0]).endsWith(".json"));
    const std::string json = qmtest::readFile(qm::TProjectStore::pastaProjeto(p.id_projeto) / files[0]);
    for (const char* v : {"Ana", "Bia", "Caio", "idade", "cidade"}) QVERIFY2(json.find(v) != std::string::npos, v);

    const QString log = a.log();
    QVERIFY(log.contains(QString::fromUtf8("Iniciando o processamento...")));
    QVERIFY(log.contains("Convertendo clientes.csv para CSV... [OK]"));
    QVERIFY(log.contains("Convertendo mais.csv para CSV... [OK]"));
    QVERIFY(log.contains(QString::fromUtf8("Fundir todos os dados em um único arquivo: vendas")));
    // Sources are logged in the order given, and all before the end line.
    QVERIFY(log.indexOf("Convertendo clientes.csv") < log.indexOf("Convertendo mais.csv"));
    QVERIFY(log.indexOf("Convertendo mais.csv") < log.indexOf("Fim do processamento"));
    // The output window lists the project's folder.
    TfrmSaida* saida = a.janelaSaida();
    QVERIFY(saida);
    // The output window points at the project's folder and lists its single file.
    QCOMPARE(fs::path(fromQ(saida->gPasta)), qm::TProjectStore::pastaProjeto(p.id_projeto));
    QCOMPARE(saida->lstFiles->topLevelItemCount(), 1);
    QCOMPARE(saida->lstFiles->topLevelItem(0)->text(0), QString::fromStdString(files[0]));
  }

  // Three sources, one TXT output each.
  void oneOutputPerSourceToTXT() {
    Ambiente a;
    qmtest::TempDir dir;
    QStringList fontes;
    // Each source holds a header and one row carrying its own name.
    for (const char* n : {"a.csv", "b.csv", "c.csv"})
      fontes << pathToQ(csv(dir, n, std::string("col1;col2\r\n") + n + ";1\r\n"));
    TfrmConverterDados* w = a.abrir("converter", fontes);
    QTest::mouseClick(w->rdbIndividual, Qt::LeftButton);
    w->cmbFormat->setCurrentIndex(w->cmbFormat->findText(".TXT"));
    QTest::mouseClick(w->btnOk, Qt::LeftButton);
    QCOMPARE(a.iniciarEEsperar(), QStringList{"Fim"});
    QVERIFY(a.w.isNull());
    const qm::TProjetoRow p = a.ultimoProjeto();
    QCOMPARE(toQ(p.descricao), QString::fromUtf8("Conversão de 3 arquivos para .TXT"));
    const auto files = a.saidas(p.id_projeto);
    QCOMPARE(files.size(), std::size_t{3});
    for (const auto& f : files) QVERIFY(QString::fromStdString(f).endsWith(".txt"));
    const QString log = a.log();
    // Individual mode names its action in the log, and each source's line ends, after two blanks,
    // in the name of the .txt written from it.
    QVERIFY(log.contains(QString::fromUtf8("Gerar um arquivo de saída para cada arquivo de origem")));
    // Each source's line names what was written of it.
    for (const char* n : {"a.csv", "b.csv", "c.csv"})
      QVERIFY2(log.contains(QRegularExpression(QString("Convertendo de ") + n + " para\\.\\.\\.  \\S+\\.txt")),
               qPrintable(log));
    QCOMPARE(a.janelaSaida()->lstFiles->topLevelItemCount(), 3);
  }

  // A whole-document conversion started from the wizard: an XML file made
  // into a workbook, and a source the normal conversion cannot take.
  void aNormalConversionConvertsEachSourceAsAWhole() {
    Ambiente a;
    qmtest::TempDir dir;
    const fs::path xml = dir / "pedidos.xml";
    qmtest::writeFile(xml, "<?xml version=\"1.0\"?><pedidos><pedido><id>1</id><item>caneta</item></pedido>"
                           "<pedido><id>2</id><item>papel</item></pedido></pedidos>");
    // The normal conversion to .xlsx refuses a CSV source, so only the XML file yields an output,
    // named after it.
    const fs::path outro = csv(dir, "notas.csv", "a;b\r\n1;2\r\n");
    TfrmConverterDados* w = a.abrir("converter", {pathToQ(xml), pathToQ(outro)});
    QTest::mouseClick(w->rdbConversaoNormal, Qt::LeftButton);
    w->cmbFormat->setCurrentIndex(w->cmbFormat->findText(".xlsx"));
    QTest::mouseClick(w->btnOk, Qt::LeftButton);
    QCOMPARE(w->CardPanel1->currentWidget(), w->Card2);
    QCOMPARE(a.iniciarEEsperar(), QStringList{"Fim"});
    QVERIFY(a.w.isNull());
    const qm::TProjetoRow p = a.ultimoProjeto();
    QCOMPARE(toQ(p.descricao), QString::fromUtf8("Conversão de 2 arquivos para .xlsx"));
    QCOMPARE(a.saidas(p.id_projeto), std::vector<std::string>{"pedidos.xlsx"});
    const QString log = a.log();
    // Each source gets its own log line, the refused one saying why, and the job still ends
    // normally.
    QVERIFY2(log.contains("pedidos.xml: Convertido para .xlsx"), qPrintable(log));
    QVERIFY2(log.contains(QString::fromUtf8("notas.csv: no modo NORMAL não há conversão de .csv para .xlsx")),
             qPrintable(log));
    QVERIFY(log.contains(QString::fromUtf8("Processamento total concluído")));
    QCOMPARE(a.janelaSaida()->lstFiles->topLevelItemCount(), 1);
  }

  // A file merge started from the wizard: two PDFs joined by qpdf under the
  // name typed in the card, completed with its extension; no closing
  // message window.
  void aPdfMergeJoinsTheSourcesUnderTheTypedName() {
    Ambiente a;
    qmtest::TempDir dir;
    // a.pdf has one page and b.pdf has two, each page with one line of text.
    qmtest::writePdf(dir / "a.pdf", {{{72, 700, "Alpha"}}});
    qmtest::writePdf(dir / "b.pdf", {{{72, 700, "Beta"}}, {{72, 700, "Gamma"}}});
    TfrmConverterDados* w = a.abrir("fundir_pdf", {pathToQ(dir / "a.pdf"), pathToQ(dir / "b.pdf")});
    w->edtPDFDestino->setText("Relatorio");
    QTest::mouseClick(w->btnOk, Qt::LeftButton);
    QCOMPARE(w->CardPanel1->currentWidget(), w->Card2);
    // A PDF merge shows no message window, so nothing is answered.
    QCOMPARE(a.iniciarEEsperar(), QStringList{});
    QVERIFY(a.w.isNull());
    const qm::TProjetoRow p = a.ultimoProjeto();
    QCOMPARE(toQ(p.descricao), QString::fromUtf8("Fusão de 2 em um PDF"));
    // The typed "Relatorio" gets its .pdf extension added.
    QCOMPARE(a.saidas(p.id_projeto), std::vector<std::string>{"Relatorio.pdf"});
    const QString log = a.log();
    QVERIFY2(log.contains(QString::fromUtf8("Executando a fusão de dados...  [OK]")), qPrintable(log));
    QVERIFY(log.contains("Processamento finalizado"));
    QCOMPARE(a.janelaSaida()->lstFiles->topLevelItemCount(), 1);
  }

  // 25 records cut at 10 lines with the header in every piece.
  void aSplitWithTheHeaderInEveryPiece() {
    Ambiente a;
    qmtest::TempDir dir;
    std::string corpo = "id;nome\r\n";
    // Records 1 to 25 follow the header, so a 10-line limit gives pieces of 10, 10 and 5.
    for (int i = 1; i <= 25; ++i) corpo += std::to_string(i) + ";n" + std::to_string(i) + "\r\n";
    TfrmConverterDados* w = a.abrir("split", {pathToQ(csv(dir, "dados.csv", corpo))});
    w->edtSplitQtd->setText("10");
    w->ckbSplitCampos->setChecked(true);
    w->cmbSplitFormat->setCurrentIndex(w->cmbSplitFormat->findText(".CSV"));
    QTest::mouseClick(w->btnOk, Qt::LeftButton);
    QCOMPARE(w->CardPanel1->currentWidget(), w->Card2);
    a.iniciarEEsperar();
    QVERIFY2(a.w.isNull(), "the wizard did not close after its job");
    const qm::TProjetoRow p = a.ultimoProjeto();
    QCOMPARE(toQ(p.descricao), QString::fromUtf8("Divisão de arquivos com até 10 registros"));
    const auto files = a.saidas(p.id_projeto);
    // At least three pieces; the exact number is not checked.
    QVERIFY(files.size() >= 3);
    int registros = 0;
    for (const auto& f : files) {
      const QString texto = QString::fromStdString(qmtest::readFile(qm::TProjectStore::pastaProjeto(p.id_projeto) / f));
      const QStringList linhas = texto.split("\r\n", Qt::SkipEmptyParts);
      QVERIFY2(!linhas.isEmpty() && linhas[0].contains("id") && linhas[0].contains("nome"), f.c_str());
      // Lines starting with a number, quoted or not, followed by ";" are records; the header does
      // not match, so the sum is 25 only if no record was lost or repeated across pieces.
      for (const QString& l : linhas) registros += l.contains(QRegularExpression("^\"?\\d+\"?;")) ? 1 : 0;
    }
    QCOMPARE(registros, 25);
    QVERIFY(a.log().contains("Arquivo salvo: "));
    QVERIFY(a.log().contains("Processamento finalizado"));
  }

  // A stop asked while a large source is read ends the job with nothing
  // under a final name and no description.
  void aStopDuringALargeJobLeavesNoOutput() {
    Ambiente a;
    qmtest::TempDir dir;
    std::string corpo = "id;nome;cidade;valor\r\n";
    // 64 MiB are reserved up front so the build loop does not reallocate; rows are added until the
    // text passes 60 MiB.
    corpo.reserve(64u << 20);
    for (int i = 0; corpo.size() < (60u << 20); ++i)
      corpo += std::to_string(i) + ";nome " + std::to_string(i) + ";cidade qualquer;" + std::to_string(i * 7) + "\r\n";
    TfrmConverterDados* w = a.abrir("converter", {pathToQ(csv(dir, "grande.csv", corpo))});
    // Swapping with an empty string frees the text once the file is written.
    std::string().swap(corpo);
    QTest::mouseClick(w->rdbIndividual, Qt::LeftButton);
    w->cmbFormat->setCurrentIndex(w->cmbFormat->findText(".CSV"));
    QTest::mouseClick(w->btnOk, Qt::LeftButton);

    qmguitest::ModalWatcher watcher(qmguitest::clickOk());
    QTest::mouseClick(w->btnIniciar, Qt::LeftButton);
    // While the job runs only the stop button is offered, and the window stays.
    QVERIFY(w->executando());
    QVERIFY(w->btnParar->isVisible());
    QVERIFY(!w->btnOk->isVisible() && !w->btnCancelar->isVisible() && !w->btnFechar->isVisible());
    QVERIFY(!w->Shape1->isVisible() && !w->btnIniciar->isEnabled());
    QVERIFY(!w->close());
    QVERIFY(a.w);
    // The stop comes once the reading has begun.
    QElapsedTimer t;
    t.start();
    while (a.w && !w->lbTexto0->text().startsWith("Etapa 1") && t.elapsed() < 60000) QTest::qWait(1);
    // The wait ends when the step label shows "Etapa 1", when the wizard is gone, or after 60 s; a
    // job that has already finished fails here.
    QVERIFY2(a.w, "the job ended before it could be stopped");
    QTest::mouseClick(w->btnParar, Qt::LeftButton);
    // Stopping hides its button at once.
    QVERIFY(!w->btnParar->isVisible());
    QTest::mouseClick(w->btnParar, Qt::LeftButton);  // hidden: nothing more
    // Stopping can take a while, so up to 120 s are allowed for the wizard to close.
    QTRY_VERIFY_WITH_TIMEOUT(a.w.isNull(), 120000);

    // The cancel notice is logged once despite two clicks, the end line is not logged, and no
    // message window appeared.
    QCOMPARE(ocorrencias(a.log(), QString::fromUtf8("Pedido de cancelamento em ação...")), 1);
    QVERIFY(!a.log().contains("Fim do processamento"));
    QCOMPARE(watcher.count(), 0);
    const qm::TProjetoRow p = a.ultimoProjeto();
    // The project row is created but keeps an empty description and has no files in its folder.
    QVERIFY(p.id_projeto > 0);
    QCOMPARE(p.descricao, std::string());
    QVERIFY(a.saidas(p.id_projeto).empty());
  }

  void anErrorOfTheJobIsShownAndTheWizardCloses() {
    Ambiente a;
    qmtest::TempDir dir;
    // An ".abc" extension is not a supported type, so the job fails.
    const fs::path ruim = csv(dir, "dados.abc", "x");
    TfrmConverterDados* w = a.abrir("converter", {pathToQ(ruim)});
    w->cmbFormat->setCurrentIndex(w->cmbFormat->findText(".CSV"));
    QTest::mouseClick(w->btnOk, Qt::LeftButton);
    const QStringList mensagens = a.iniciarEEsperar();
    QVERIFY2(a.w.isNull(), "the wizard did not close after its job");
    // The failure is reported in one message window, and the wizard still closes.
    QCOMPARE(mensagens.size(), 1);
    QVERIFY2(mensagens[0].startsWith(
                 QString::fromUtf8("Erro no processamento: O arquivo selecionado não é de um tipo suportado")),
             qPrintable(mensagens[0]));
    // The failed job leaves its project without a description.
    QCOMPARE(a.ultimoProjeto().descricao, std::string());
  }

  // The XML node of the advanced card reaches every read of the job.
  void theXmlNodeSettingReachesTheRun() {
    Ambiente a;
    qmtest::TempDir dir;
    auto spy = std::make_shared<TReaderSpy>();
    const qm::TFormatCatalogue formatos = espionar(".xml", spy);
    const fs::path x = dir / "clientes.xml";
    qmtest::writeFile(x, "<?xml version=\"1.0\"?><clientes><customer id=\"1\"><nome>Ana</nome></customer></clientes>");
    TfrmConverterDados* w = a.abrir("converter", {pathToQ(x)});
    // gconvert is replaced before Iniciar so that the job reads through the spied catalogue.
    w->gconvert = std::make_unique<qm::TConvert>(formatos);
    QTest::mouseClick(w->btnAvancado, Qt::LeftButton);
    // Typed with blanks around it; the reader receives "customer" trimmed.
    QTest::keyClicks(w->edtXmlNode, " customer ");
    QTest::mouseClick(w->btnVoltar2, Qt::LeftButton);
    w->cmbFormat->setCurrentIndex(w->cmbFormat->findText(".CSV"));
    QTest::mouseClick(w->btnOk, Qt::LeftButton);
    a.iniciarEEsperar();
    QVERIFY2(a.w.isNull(), "the wizard did not close after its job");
    // The spy's lists are read under their mutex, since they were written from the job's thread.
    std::lock_guard lock(spy->m);
    QCOMPARE(spy->nodes, std::vector<std::string>{"customer"});
  }

  // The job reads on a thread of its own while the window's loop keeps
  // serving a timer: the reader waits until the timer has fired.
  void theJobRunsOnAWorkerWhileTheWindowServesATimer() {
    Ambiente a;
    qmtest::TempDir dir;
    auto spy = std::make_shared<TReaderSpy>();
    const qm::TFormatCatalogue formatos = espionar(".csv", spy);
    TfrmConverterDados* w = a.abrir("converter", {pathToQ(csv(dir, "a.csv", "x;y\r\n1;2\r\n"))});
    w->gconvert = std::make_unique<qm::TConvert>(formatos);
    w->cmbFormat->setCurrentIndex(w->cmbFormat->findText(".CSV"));
    QTest::mouseClick(w->btnOk, Qt::LeftButton);

    // Ticks counted once the job reads its source; the reader waits for
    // thirteen of them.
    std::atomic<int> batidas{0};
    QString etapa, contagem, logDuranteJob;
    int barra = -1;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      // Ticks count only once the wizard is running its job and the read has begun.
      if (!a.w || !a.w->executando() || !spy->entered) return;
      // On the third tick the read is still held, so the labels show the reading step; the
      // restart, advance, Return and close attempts must change nothing.
      if (++batidas == 3) {
        // What the window shows while the source is being read.
        etapa = a.w->lbTexto0->text();
        contagem = a.w->lbQtd0->text();
        barra = a.w->progress0->value();
        logDuranteJob = a.log();
        // Nothing the user can still reach starts anything again.
        a.w->btnIniciarClick();
        a.w->btnOkClick();
        QTest::keyClick(a.w, Qt::Key_Return);
        a.w->close();
      }
    });
    // The read is held until thirteen ticks have fired; a job run on the window's thread would
    // stop the timer, the gate would give up after 30 s, and gateOpened would be false.
    spy->gate = [&] { return batidas.load() >= 13; };
    timer.start();
    a.iniciarEEsperar();
    QVERIFY2(a.w.isNull(), "the wizard did not close after its job");
    {
      std::lock_guard lock(spy->m);
      // Exactly one read, on a thread that is neither the test's nor the application's.
      QCOMPARE(spy->threads.size(), std::size_t{1});
      QVERIFY(spy->threads[0] != QThread::currentThread());
      QVERIFY(spy->threads[0] != qApp->thread());
      QVERIFY2(spy->gateOpened, "the window's loop stood still while the job ran");
    }
    // During the read the step label names the source, and both the count and the bar stand at 1
    // of 1.
    QCOMPARE(etapa, QString("Etapa 1: Lendo o arquivo a.csv"));
    QCOMPARE(contagem, QString("1 / 1"));
    QCOMPARE(barra, 1);
    // The source's log line has no [OK] yet while the source is being read.
    QVERIFY(logDuranteJob.endsWith("Convertendo a.csv para CSV..."));
    // One project and one output: the attempts made on the third tick started no second job.
    QCOMPARE(a.dtm.banco().ApplyCustomFilterProjetos("").size(), std::size_t{1});
    QCOMPARE(a.saidas(a.ultimoProjeto().id_projeto).size(), std::size_t{1});
  }
};
QM_GUI_TEST(TfrmConverterDadosTest)
#include "TfrmConverterDadosTest.moc"
