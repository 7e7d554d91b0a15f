/*
 * Runs the main window's start-up work against a local HTTP server and checks what follows the
 * minimum-build check. Each case checks whether the program ends, which message appears, whether
 * the database file is created and what caption the window shows. A second test fills the database
 * with large rows, deletes them, and checks that start-up leaves the file under a quarter of its
 * earlier size.
 */
#include <QTest>
#include <sqlite3.h>
#include <filesystem>

#include "app/QtText.h"
#include "app/TdtmPrincipal.h"
#include "app/TfrmPrincipal.h"
#include "gui/GuiTest.h"
#include "gui/GuiTestSupport.h"
#include "gui/LocalHttpServer.h"

using namespace qm::gui;

namespace {
// nenhum: no address in the settings; responde: answers with status 200 and the row's body;
// calado: reads the request and never replies.
enum class Servidor { nenhum, responde, calado };
}
// Registers the enum so a QTest data column can hold it.
Q_DECLARE_METATYPE(Servidor)

// The start-up work that runs one second after launch: the minimum-build
// check, then the database, then the build in the caption.
class StartupTest : public QObject {
  Q_OBJECT
 private slots:
  void startupWork_data() {
    QTest::addColumn<Servidor>("servidor");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");  // start of the message shown, empty for none
    QTest::addColumn<bool>("ends");
    // With the build shown as 200 in the caption, a body of 200 or a blank body passes silently. A
    // body of 201 ends start-up before the database is made. Letters or no answer show an error
    // and start-up goes on.
    QTest::newRow("no address: no check, no message") << Servidor::nenhum << QByteArray() << "" << false;
    QTest::newRow("200") << Servidor::responde << QByteArray("200") << "" << false;
    QTest::newRow("blank body") << Servidor::responde << QByteArray(" \r\n") << "" << false;
    QTest::newRow("201 ends before the database")
        << Servidor::responde << QByteArray("201\r\n") << QString::fromUtf8("Esta versão do Quillmar não pode") << true;
    QTest::newRow("letters")
        << Servidor::responde << QByteArray("versao")
        << QString::fromUtf8("Houve um erro ao verificar se há uma atualização do sistema.") << false;
    QTest::newRow("no answer")
        << Servidor::calado << QByteArray()
        << QString::fromUtf8("Houve um erro ao verificar se há uma atualização do sistema.") << false;
  }
  void startupWork() {
    QFETCH(Servidor, servidor);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    QFETCH(bool, ends);
    qmguitest::ScopedHome home;
    qmguitest::LocalHttpServer server;
    if (servidor == Servidor::calado) server.staySilent();
    else server.answer(200, body);
    // An empty address means no request is made, as the zero request count for nenhum confirms.
    const std::string url = servidor == Servidor::nenhum ? "" : server.url().toString().toStdString();
    qmtest::writeFile(home.dataFolder() / "frmprincipal.json",
                      "{\"lang\":\"pt-br\",\"urlBuildMinimo\":\"" + url + "\"}");

    TfrmPrincipal principal(home.root() / "lang");
    TdtmPrincipal dtm(&principal);
    // With a 300 ms read timeout the calado row ends quickly, since that server never replies.
    dtm.readTimeoutMs = 300;
    bool ended = false;
    // encerrar is replaced so that ending the program only sets a flag the test can read.
    dtm.encerrar = [&] { ended = true; };
    principal.loadConfig();
    const QString designCaption = principal.windowTitle();

    // Every message window is answered with btnOk, so a modal window does not stall the start-up
    // work.
    qmguitest::ModalWatcher watcher(qmguitest::clickOk());
    QTRY_VERIFY_WITH_TIMEOUT(!dtm.tmInicio->isActive(), 5000);  // it fired once
    // Waits for any one of the three outcomes; the short qWait that follows lets the events queued
    // after it run.
    QTRY_VERIFY(ended || principal.windowTitle() != designCaption || watcher.count() > 0);
    QTest::qWait(20);

    QCOMPARE(ended, ends);
    if (message.isEmpty()) {
      QCOMPARE(watcher.count(), 0);
    } else {
      QCOMPARE(watcher.count(), 1);
      QVERIFY2(watcher.texts().first().startsWith(message), qPrintable(watcher.texts().first()));
    }
    // The database file exists only when start-up got past the build check.
    const bool dbExists = std::filesystem::exists(home.dataFolder() / "quillmar.bd");
    QCOMPARE(dbExists, !ends);
    // When start-up ends, the design caption is kept; otherwise the caption shows the build.
    QCOMPARE(principal.windowTitle(), ends ? designCaption : QString("Quillmar - Build 200"));
    QCOMPARE(server.requests(), servidor == Servidor::nenhum ? 0 : 1);
    if (!message.isEmpty() && !ends) {
      // The problem is in the log too.
      QVERIFY(principal.mmoLog->toPlainText().contains(message));
    }
  }

  void theDatabaseIsCompactedAtStart() {
    qmguitest::ScopedHome home;
    qmtest::writeFile(home.dataFolder() / "frmprincipal.json", "{\"lang\":\"pt-br\"}");
    const auto file = home.dataFolder() / "quillmar.bd";
    {
      qm::TDatabase db;
      db.abrirBD();
      // Four rows of 1,000,000 random bytes keep the file above 3,000,000 bytes after the DELETE,
      // because SQLite leaves freed pages in the file until it is vacuumed.
      for (int i = 0; i < 4; ++i)
        QCOMPARE(sqlite3_exec(db.fdConnection(), "INSERT INTO tbmemo(texto) VALUES (randomblob(1000000))", nullptr,
                              nullptr, nullptr),
                 SQLITE_OK);
      QCOMPARE(sqlite3_exec(db.fdConnection(), "DELETE FROM tbmemo", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    const auto before = std::filesystem::file_size(file);
    QVERIFY(before > 3000000);

    TfrmPrincipal principal(home.root() / "lang");
    TdtmPrincipal dtm(&principal);
    principal.loadConfig();
    bool opened = false;
    connect(&dtm, &TdtmPrincipal::bancoAberto, this, [&] { opened = true; });
    // inicio is called directly instead of waiting for the timer.
    dtm.inicio();
    QVERIFY(opened);
    QVERIFY(dtm.banco().aberto());
    // For example, a file of 4,100,000 bytes must shrink below 1,025,000.
    QVERIFY(std::filesystem::file_size(file) < before / 4);
    QCOMPARE(principal.mmoLog->toPlainText(), QString());  // nothing went wrong
  }
};
QM_GUI_TEST(StartupTest)
#include "StartupTest.moc"
