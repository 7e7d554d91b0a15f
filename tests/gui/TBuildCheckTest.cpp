/*
 * Tests TBuildCheck::verificar against a local server. The body is a build number compared with
 * the build passed in, which is 200 in every call here. Each table row checks the result, that
 * exactly one request was made, and the error text. Further tests cover a silent server, a port
 * where nothing listens, and which addresses enderecoAceito lets through.
 */
#include <QTest>
#include <filesystem>

#include "app/QtText.h"
#include "app/TBuildCheck.h"
#include "app/TdtmPrincipal.h"
#include "app/TfrmPrincipal.h"
#include "gui/GuiTest.h"
#include "gui/GuiTestSupport.h"
#include "gui/LocalHttpServer.h"

using qm::gui::TBuildCheck;
using Resultado = TBuildCheck::Resultado;

// Registered so the enum can be a QTest data column.
Q_DECLARE_METATYPE(TBuildCheck::Resultado)

class TBuildCheckTest : public QObject {
  Q_OBJECT
 private slots:
  void answersOfTheServer_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<Resultado>("expected");
    QTest::addColumn<QString>("erro");
    // Numbers up to 200 allow and 201 refuses. Blanks around the number are ignored, and a blank
    // or empty body allows. Letters, a number followed by letters, or a status other than 200
    // fail, even when the body holds 201.
    QTest::newRow("200 allows") << 200 << QByteArray("200") << Resultado::permitido << "";
    QTest::newRow("lower allows") << 200 << QByteArray("150") << Resultado::permitido << "";
    QTest::newRow("201 refuses") << 200 << QByteArray("201") << Resultado::recusado << "";
    QTest::newRow("blanks around") << 200 << QByteArray("  \t201 \r\n") << Resultado::recusado << "";
    QTest::newRow("blanks only") << 200 << QByteArray(" \r\n ") << Resultado::permitido << "";
    QTest::newRow("empty") << 200 << QByteArray() << Resultado::permitido << "";
    QTest::newRow("letters") << 200 << QByteArray("abc") << Resultado::falhou << "abc";
    QTest::newRow("number and letters") << 200 << QByteArray("201x") << Resultado::falhou << "201x";
    QTest::newRow("not found") << 404 << QByteArray("201") << Resultado::falhou << "";
    QTest::newRow("server error") << 500 << QByteArray("") << Resultado::falhou << "";
  }
  void answersOfTheServer() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(Resultado, expected);
    QFETCH(QString, erro);
    qmguitest::LocalHttpServer server;
    server.answer(status, body);
    const auto r = TBuildCheck(server.url(), 2000, 2000).verificar(200);
    QCOMPARE(r.resultado, expected);
    QCOMPARE(server.requests(), 1);
    // Every failure carries a non-empty error, and for unreadable bodies the error quotes the
    // body.
    if (expected == Resultado::falhou) QVERIFY(!r.erro.isEmpty());
    if (!erro.isEmpty()) QVERIFY2(r.erro.contains(erro), qPrintable(r.erro));
  }

  void noAnswerEndsByTheReadTimeOut() {
    qmguitest::LocalHttpServer server;
    server.staySilent();
    // 300 ms as the third argument bounds the wait for the silent server.
    const auto r = TBuildCheck(server.url(), 2000, 300).verificar(200);
    QCOMPARE(r.resultado, Resultado::falhou);
    // The error names the host that did not answer.
    QVERIFY2(r.erro.contains("127.0.0.1"), qPrintable(r.erro));
  }

  void nobodyListening() {
    quint16 port;
    {
      qmguitest::LocalHttpServer closed;
      port = closed.serverPort();
    }
    const auto r = TBuildCheck(QUrl("http://127.0.0.1:" + QString::number(port) + "/x"), 2000, 2000).verificar(200);
    QCOMPARE(r.resultado, Resultado::falhou);
  }

  void onlyHttpsLeavesThisMachine_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("https") << "https://example.org/quillmar/download/buildminimo.txt" << true;
    QTest::newRow("http remote") << "http://example.org/quillmar/download/buildminimo.txt" << false;
    QTest::newRow("http loopback") << "http://127.0.0.1:8080/b.txt" << true;
    QTest::newRow("http localhost") << "http://localhost/b.txt" << true;
    QTest::newRow("http ipv6 loopback") << "http://[::1]/b.txt" << true;
    QTest::newRow("ftp") << "ftp://example.org/b.txt" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
  }
  void onlyHttpsLeavesThisMachine() {
    QFETCH(QString, url);
    QFETCH(bool, accepted);
    QCOMPARE(TBuildCheck::enderecoAceito(QUrl(url)), accepted);
    // A refused address also makes verificar fail.
    if (!accepted) QCOMPARE(TBuildCheck(QUrl(url)).verificar(200).resultado, Resultado::falhou);
  }
};
QM_GUI_TEST(TBuildCheckTest)
#include "TBuildCheckTest.moc"
