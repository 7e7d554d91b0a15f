/*
 * Fetches a small file that holds a minimum build number over HTTP(S) and compares it with the
 * running build. verificar first refuses any address that enderecoAceito rejects. It then runs a
 * blocking request inside a local event loop, guarded by a connect timer and a read timer, and
 * passes the body to avaliar. avaliar trims the body and parses an integer. An empty body returns
 * the default TResposta unchanged, a non-number or a network failure gives falhou, and a minimum
 * above the build gives recusado.
 */
#include "app/TBuildCheck.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include "app/QtText.h"
#include "core/TIdiomaCaptions.h"

namespace qm::gui {

namespace {
// The file holds a number; anything much larger is not that file.
constexpr qint64 kMaxBody = 64 * 1024;

// Blanks here are all bytes at or below 32, cut from both ends, so " 42\r\n" gives "42".
QByteArray trimBlanks(const QByteArray& b) {
  qsizetype s = 0, e = b.size();
  while (s < e && static_cast<unsigned char>(b[s]) <= 32) ++s;
  while (e > s && static_cast<unsigned char>(b[e - 1]) <= 32) --e;
  return b.mid(s, e - s);
}
}  // namespace

TBuildCheck::TBuildCheck(QUrl url, int connectTimeoutMs, int readTimeoutMs)
    : FUrl(std::move(url)), FConnectTimeoutMs(connectTimeoutMs), FReadTimeoutMs(readTimeoutMs) {}

bool TBuildCheck::enderecoAceito(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == "https") return true;
  if (scheme != "http") return false;
  // A plain answer could be forged on the way; only this machine is trusted
  // without TLS.
  if (url.host().compare("localhost", Qt::CaseInsensitive) == 0) return true;
  const QHostAddress addr(url.host());
  return !addr.isNull() && addr.isLoopback();
}

TBuildCheck::TResposta TBuildCheck::avaliar(const QByteArray& corpo, int build) {
  TResposta r;
  const QByteArray texto = trimBlanks(corpo);
  if (texto.isEmpty()) return r;
  bool ok = false;
  const int minimo = texto.toInt(&ok);
  if (!ok) {
    r.resultado = Resultado::falhou;
    // Only the first 60 bytes of the body are quoted in the message.
    r.erro = "\"" + QString::fromUtf8(texto.left(60)) + "\"" + toQ(t(" não é um número inteiro válido"));
    return r;
  }
  r.buildMinimo = minimo;
  // Equal builds pass: a minimum of 120 against build 120 keeps the default result, while 121
  // gives recusado.
  if (minimo > build) r.resultado = Resultado::recusado;
  return r;
}

TBuildCheck::TResposta TBuildCheck::verificar(int build) const {
  TResposta falha;
  falha.resultado = Resultado::falhou;
  if (!enderecoAceito(FUrl)) {
    falha.erro = toQ(t("O endereço do arquivo de versão mínima precisa usar HTTPS: ")) + FUrl.toString();
    return falha;
  }

  QNetworkAccessManager nam;
  QNetworkRequest req(FUrl);
  req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  QNetworkReply* reply = nam.get(req);
  QEventLoop loop;
  QTimer connectTimer, readTimer;
  connectTimer.setSingleShot(true);
  readTimer.setSingleShot(true);
  QString tempoEsgotado;

  QObject::connect(&connectTimer, &QTimer::timeout, &loop, [&] {
    tempoEsgotado = toQ(t("Tempo esgotado ao conectar a ")) + FUrl.host();
    reply->abort();
  });
  QObject::connect(&readTimer, &QTimer::timeout, &loop, [&] {
    tempoEsgotado = toQ(t("Tempo esgotado aguardando a resposta de ")) + FUrl.host();
    reply->abort();
  });
  // Once the request is out, the wait for data starts; every piece of data
  // starts it again.
  QObject::connect(reply, &QNetworkReply::requestSent, &loop, [&] {
    connectTimer.stop();
    readTimer.start(FReadTimeoutMs);
  });
  QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
    connectTimer.stop();
    readTimer.start(FReadTimeoutMs);
    // Nothing reads the reply until the loop ends, so bytesAvailable grows with the whole body;
    // once it passes kMaxBody the request is dropped.
    if (reply->bytesAvailable() > kMaxBody) {
      tempoEsgotado = toQ(t("Resposta grande demais de ")) + FUrl.host();
      reply->abort();
    }
  });
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  connectTimer.start(FConnectTimeoutMs);
  // User input is held back while the loop waits. An abort also ends in finished, which quits the
  // loop.
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  connectTimer.stop();
  readTimer.stop();

  const QByteArray corpo = reply->read(kMaxBody + 1);
  const QNetworkReply::NetworkError erro = reply->error();
  const QString erroTexto = reply->errorString();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // The reply is deleted before nam goes out of scope, after every value needed has been copied
  // out.
  delete reply;

  // This is checked before the network error because the abort itself sets an error whose text
  // would hide the real reason.
  if (!tempoEsgotado.isEmpty()) {
    falha.erro = tempoEsgotado;
    return falha;
  }
  if (erro != QNetworkReply::NoError) {
    falha.erro = erroTexto;
    return falha;
  }
  // A status outside 2xx, such as 404, fails as "HTTP 404"; a missing status reads as 0 and fails
  // the same way.
  if (status < 200 || status > 299) {
    falha.erro = "HTTP " + QString::number(status);
    return falha;
  }
  return avaliar(corpo, build);
}

}  // namespace qm::gui
