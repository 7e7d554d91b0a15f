/*
 * Serves canned HTTP replies on the loopback interface for tests of the minimum-build check. Each
 * connection gathers its bytes until a blank line ends the request headers. It then counts the
 * request and, unless told to stay silent, writes the status and body set by answer and closes the
 * connection.
 */
#include "gui/LocalHttpServer.h"

#include <QTcpSocket>

namespace qmguitest {

LocalHttpServer::LocalHttpServer() {
  // Port 0 lets the system pick a free port; url() reads it back through serverPort.
  listen(QHostAddress::LocalHost, 0);
  connect(this, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* s = nextPendingConnection()) {
      auto* buffer = new QByteArray;
      connect(s, &QTcpSocket::disconnected, s, [s, buffer] {
        delete buffer;
        s->deleteLater();
      });
      connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
        buffer->append(s->readAll());
        if (!buffer->contains("\r\n\r\n")) return;
        // The buffer is cleared so the next request on the same socket starts fresh; any request
        // body is ignored.
        buffer->clear();
        ++FRequests;
        if (FSilent) return;
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(FStatus) + " X\r\nContent-Type: text/plain\r\n" +
                           "Content-Length: " + QByteArray::number(FBody.size()) + "\r\nConnection: close\r\n\r\n" +
                           FBody;
        s->write(reply);
        s->disconnectFromHost();
      });
    }
  });
}

void LocalHttpServer::answer(int status, const QByteArray& body) {
  FStatus = status;
  FBody = body;
  FSilent = false;
}

QUrl LocalHttpServer::url() const {
  return QUrl("http://127.0.0.1:" + QString::number(serverPort()) + "/quillmar/download/buildminimo.txt");
}

}  // namespace qmguitest
