/*
 * Qt Test cases for the TfrmMsg dialog and the helpers in MessageDialogs. They cover result codes
 * for each message kind and user act, the timed close, captions, buttons and icons per kind, wheel
 * scrolling, and hiding tips through tipfile.txt. They also check mensagemDica, obterValor,
 * formatarNumero and tamanhoArquivo. The responder helper queues the user act so that it runs
 * inside the dialog's own exec() loop. The tip cases use ScopedHome so the tip file sits in a
 * throwaway data folder.
 */
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "app/QtText.h"
#include "app/ui/MessageDialogs.h"
#include "app/ui/TfrmGetValue.h"
#include "app/ui/TfrmMsg.h"
#include "gui/GuiTest.h"
#include "gui/GuiTestSupport.h"

using qm::gui::TfrmMsg;

namespace {

// Each value is one user act; espera does nothing and leaves the window's own timer to end it.
enum Acao { clicaSim, clicaNao, esc, enter, fechar, espera };

// Shows a message of a kind, acts on it as a user would, and returns what
// the window answered; -1 when it was still open after the act.
int responder(int tipo, Acao acao, int tempoSeg = 0) {
  TfrmMsg w;
  w.exibirMensagem("texto", tipo, tempoSeg);
  int result = -1;
  // Queued, so the lambda runs only once exec() has started its event loop; run directly, the act
  // would hit a dialog not yet modal and exec() would then wait forever.
  QMetaObject::invokeMethod(
      &w,
      [&] {
        switch (acao) {
          case clicaSim: QTest::mouseClick(w.btnOk, Qt::LeftButton); break;
          case clicaNao: QTest::mouseClick(w.btnCancelar, Qt::LeftButton); break;
          case esc: QTest::keyClick(&w, Qt::Key_Escape); break;
          case enter: QTest::keyClick(&w, Qt::Key_Return); break;
          case fechar: w.close(); break;
          case espera: return;
        }
        // Ending with -1 keeps exec() from blocking when the act was ignored, as with Enter on a
        // question (kind 4).
        if (w.isVisible()) w.done(-1);  // still open: the act did nothing
      },
      Qt::QueuedConnection);
  result = w.exec();
  return result;
}

}  // namespace

class TfrmMsgTest : public QObject {
  Q_OBJECT
 private slots:
  void results_data() {
    QTest::addColumn<int>("tipo");
    QTest::addColumn<int>("acao");
    QTest::addColumn<int>("expected");
    QTest::newRow("pergunta sim") << 4 << int(clicaSim) << int(TfrmMsg::mrYes);
    QTest::newRow("pergunta nao") << 4 << int(clicaNao) << int(TfrmMsg::mrNo);
    QTest::newRow("pergunta esc") << 4 << int(esc) << int(TfrmMsg::mrCancel);
    QTest::newRow("pergunta close box") << 4 << int(fechar) << int(TfrmMsg::mrCancel);
    // Kind 4 has two buttons, and Enter returns nothing there, while on kind 1 it gives mrOk.
    QTest::newRow("pergunta enter does nothing") << 4 << int(enter) << -1;
    QTest::newRow("informacao enter") << 1 << int(enter) << int(TfrmMsg::mrOk);
    QTest::newRow("informacao ok button") << 1 << int(clicaSim) << int(TfrmMsg::mrYes);
    QTest::newRow("erro esc") << 2 << int(esc) << int(TfrmMsg::mrCancel);
  }
  void results() {
    QFETCH(int, tipo);
    QFETCH(int, acao);
    QFETCH(int, expected);
    QCOMPARE(responder(tipo, static_cast<Acao>(acao)), expected);
  }

  void closesItselfAfterTheGivenSecondsWithNo() {
    // With tempoSeg 1 and no act, the window closes itself after about a second and answers mrNo.
    QCOMPARE(responder(2, espera, 1), int(TfrmMsg::mrNo));
  }

  void kinds_data() {
    QTest::addColumn<int>("tipo");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("twoButtons");
    QTest::newRow("1") << 1 << QString::fromUtf8("Informação") << false;
    QTest::newRow("2") << 2 << "Erro" << false;
    QTest::newRow("3") << 3 << "Aviso" << false;
    QTest::newRow("4") << 4 << "Pergunta" << true;
    QTest::newRow("5") << 5 << "Dica" << false;
    QTest::newRow("6") << 6 << "Ajuda" << false;
  }
  void kinds() {
    QFETCH(int, tipo);
    QFETCH(QString, caption);
    QFETCH(bool, twoButtons);
    TfrmMsg w;
    // The message holds a literal backslash and n, which the window turns into a CR LF break.
    w.exibirMensagem("a\\nb", tipo, 0);
    QCOMPARE(w.windowTitle(), caption);
    QCOMPARE(w.lbMsg->text(), QString("a\r\nb"));
    // isHidden() is used because the window is never shown, so isVisible() would be false for both
    // buttons.
    QCOMPARE(!w.btnCancelar->isHidden(), twoButtons);
    QCOMPARE(w.btnOk->text(), twoButtons ? QString("&Sim") : QString("Ok"));
    if (twoButtons) QCOMPARE(w.btnCancelar->text(), QString::fromUtf8("&Não"));
    QVERIFY(!w.Image1->pixmap().isNull());
    QVERIFY(w.ckbHide->isHidden());
  }

  void unknownKindKeepsTheCaptionAndShowsNoIcon() {
    TfrmMsg w;
    w.setWindowTitle("antes");
    // Kind 9 lies outside 1 to 6, so neither caption nor icon is set.
    w.exibirMensagem("x", 9, 0);
    QCOMPARE(w.windowTitle(), QString("antes"));
    QVERIFY(w.Image1->pixmap().isNull());
  }

  void wheelScrollsByATenthOfTheDelta() {
    TfrmMsg w;
    QString longo;
    // 200 escaped breaks make the text tall enough for a scroll range above 100.
    for (int i = 0; i < 200; ++i) longo += "linha\\n";
    w.exibirMensagem(longo, 1, 0);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QScrollBar* bar = w.ScrollBox1->verticalScrollBar();
    QVERIFY(bar->maximum() > 100);
    // The event goes to the label, not the scroll box, so the window must pass it on itself.
    auto wheel = [&](int delta) {
      QWheelEvent e(QPointF(5, 5), w.lbMsg->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
      QCoreApplication::sendEvent(w.lbMsg, &e);
    };
    // A delta of -120 scrolls down by 120 / 10 = 12.
    wheel(-120);
    QCOMPARE(bar->value(), 12);
    // From 12, a delta of +240 would reach 12 - 24 = -12, which is clamped to the minimum 0.
    wheel(240);
    QCOMPARE(bar->value(), 0);  // kept within the range
  }

  void tips() {
    qmguitest::ScopedHome home;
    const auto file = home.dataFolder() / "tipfile.txt";
    struct Case {
      std::string content;
      bool shown;
    };
    // A leading UTF-8 BOM is skipped when reading, and only lowercase "true" for this exact key
    // hides the tip.
    const Case cases[] = {
        {"", true},
        {"outra=true\r\n", true},
        {"\xEF\xBB\xBF" "dica1=true\r\n", false},
        {"dica1=True\r\n", true},  // only the exact word hides it
        {"dica1=false\r\n", true},
    };
    for (const Case& c : cases) {
      qmtest::writeFile(file, c.content);
      TfrmMsg w;
      // showTip returns whether the tip is shown; when it is, the hide box appears unticked and
      // gTipID names the tip.
      QCOMPARE(w.showTip("dica1", "texto", 5), c.shown);
      if (c.shown) {
        QVERIFY(!w.ckbHide->isHidden());
        QVERIFY(!w.ckbHide->isChecked());
        QCOMPARE(w.gTipID, QString("dica1"));
      }
    }
  }

  void tickingTheBoxIsStoredAtOnceEvenWhenLeftWithEsc() {
    qmguitest::ScopedHome home;
    const auto file = home.dataFolder() / "tipfile.txt";
    qmtest::writeFile(file, "outra=false\r\n");
    {
      TfrmMsg w;
      QVERIFY(w.showTip("dica1", "texto", 5));
      QMetaObject::invokeMethod(
          &w,
          [&] {
            // The click lands near the box's left edge, on its tick mark, and Esc then cancels the
            // dialog.
            QTest::mouseClick(w.ckbHide, Qt::LeftButton, {}, QPoint(5, w.ckbHide->height() / 2));
            QTest::keyClick(&w, Qt::Key_Escape);
          },
          Qt::QueuedConnection);
      QCOMPARE(w.exec(), int(TfrmMsg::mrCancel));
    }
    // The file is rewritten with a BOM and CR LF endings, keeping the other key and appending the
    // new one.
    QCOMPARE(qmtest::readFile(file), std::string("\xEF\xBB\xBFoutra=false\r\ndica1=true\r\n"));
    TfrmMsg again;
    QVERIFY(!again.showTip("dica1", "texto", 5));
    // updateTip is static and rewrites the existing entry in place instead of adding a second one.
    TfrmMsg::updateTip("dica1", false);
    QCOMPARE(qmtest::readFile(file), std::string("\xEF\xBB\xBFoutra=false\r\ndica1=false\r\n"));
    QVERIFY(again.showTip("dica1", "texto", 5));
  }

  void mensagemDicaShowsOnlyTipsNotHidden() {
    qmguitest::ScopedHome home;
    qmtest::writeFile(home.dataFolder() / "tipfile.txt", "oculta=true\r\n");
    bool opened = false;
    // The callback runs on the modal window and checks that its height is the 300 passed to
    // mensagemDica.
    qmguitest::whenModal([&](QWidget* w) {
      opened = true;
      QCOMPARE(w->height(), 300);
      static_cast<QDialog*>(w)->done(TfrmMsg::mrOk);
    });
    qm::gui::mensagemDica("visivel", "texto", 300);
    QVERIFY(opened);
    opened = false;
    qm::gui::mensagemDica("oculta", "texto", 300);
    // The wait gives a dialog time to appear; none should, because this tip is marked hidden.
    QTest::qWait(50);
    QVERIFY(!opened);
  }

  void obterValor_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("expected");
    QTest::newRow("ok") << "btnOk" << "inicio fim";
    QTest::newRow("cancelar") << "btnCancelar" << "";
    QTest::newRow("esc") << "" << "";
  }
  void obterValor() {
    QFETCH(QString, button);
    QFETCH(QString, expected);
    // An empty button name stands for leaving with Esc.
    qmguitest::whenModal([button](QWidget* w) {
      auto* memo = w->findChild<QPlainTextEdit*>("mmoValor");
      QCOMPARE(w->findChild<QLabel*>("lbtitle")->text(), QString("Titulo"));
      memo->moveCursor(QTextCursor::End);
      QTest::keyClicks(memo, " fim");
      if (button.isEmpty()) QTest::keyClick(w, Qt::Key_Escape);
      else QTest::mouseClick(w->findChild<QPushButton*>(button), Qt::LeftButton);
    });
    // Only Ok returns the edited text; Cancel and Esc both give an empty string.
    QCOMPARE(qm::gui::obterValor("Titulo", "inicio", 250), expected);
  }

  void formatarNumero_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<qlonglong>("valor");
    QTest::addColumn<QString>("expected");
    const QLocale br(QLocale::Portuguese, QLocale::Brazil), us(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("br") << br << 1234567LL << "1.234.567";
    // Zero is formatted as an empty string, not "0".
    QTest::newRow("br zero") << br << 0LL << "";
    QTest::newRow("br small") << br << 12LL << "12";
    QTest::newRow("us") << us << 1234567LL << "1,234,567";
  }
  void formatarNumero() {
    QFETCH(QLocale, locale);
    QFETCH(qlonglong, valor);
    QFETCH(QString, expected);
    const QLocale old;
    QLocale::setDefault(locale);
    const QString got = qm::gui::formatarNumero(valor);
    QLocale::setDefault(old);
    QCOMPARE(got, expected);
  }

  void tamanhoArquivo() {
    qmtest::TempDir dir;
    qmtest::writeFile(dir / "vazio", "");
    qmtest::writeFile(dir / "dez", "0123456789");
    const auto big = dir / "grande";
    {
      const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0644);
      QVERIFY(fd >= 0);
      // 3 << 30 is 3221225472 bytes, beyond a 32-bit int, so the result must be a 64-bit size.
      QCOMPARE(::ftruncate(fd, 3LL << 30), 0);  // sparse: no disk used
      ::close(fd);
    }
    using qm::gui::pathToQ;
    // A missing path and a directory both give -1.
    QCOMPARE(qm::gui::tamanhoArquivo(pathToQ(dir / "ausente")), -1);
    QCOMPARE(qm::gui::tamanhoArquivo(pathToQ(dir / "vazio")), 0);
    QCOMPARE(qm::gui::tamanhoArquivo(pathToQ(dir / "dez")), 10);
    QCOMPARE(qm::gui::tamanhoArquivo(pathToQ(big)), 3LL << 30);
    QCOMPARE(qm::gui::tamanhoArquivo(pathToQ(dir.path())), -1);
    // A file that is there but cannot be opened for reading counts 0 bytes.
    // No one, root included, opens a socket as a file.
    const auto soquete = dir / "soquete";
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The zeroed addr supplies the terminating zero, so the path must be strictly shorter than
    // sun_path.
    QVERIFY(soquete.string().size() < sizeof addr.sun_path);
    std::memcpy(addr.sun_path, soquete.c_str(), soquete.string().size());
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(s >= 0);
    // bind creates the socket file at that path.
    QCOMPARE(::bind(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    QCOMPARE(qm::gui::tamanhoArquivo(pathToQ(soquete)), 0);
    ::close(s);
    // root ignores permission bits, so the unreadable case is checked only for other users.
    if (::geteuid() != 0) {
      ::chmod((dir / "dez").c_str(), 0);
      QCOMPARE(qm::gui::tamanhoArquivo(pathToQ(dir / "dez")), 0);
    }
    // A named pipe no one writes to is sized without waiting for a writer.
    const auto fila = dir / "fila";
    // mkfifo returns 0 once the pipe exists.
    QCOMPARE(::mkfifo(fila.c_str(), 0600), 0);
    QCOMPARE(qm::gui::tamanhoArquivo(pathToQ(fila)), 0);
  }
};
QM_GUI_TEST(TfrmMsgTest)
#include "TfrmMsgTest.moc"
