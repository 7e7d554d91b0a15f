#pragma once
#include <QByteArray>
#include <QTcpServer>
#include <QUrl>

namespace qmguitest {

// A one-file HTTP server on the loopback interface for the minimum-build
// check: it answers every GET with the given status and body, or, when told
// to stay silent, reads the request and never answers.
class LocalHttpServer : public QTcpServer {
  Q_OBJECT
 public:
  LocalHttpServer();
  void answer(int status, const QByteArray& body);
  void staySilent() { FSilent = true; }
  QUrl url() const;
  int requests() const { return FRequests; }

 private:
  int FStatus = 200;
  QByteArray FBody;
  bool FSilent = false;
  int FRequests = 0;
};

}  // namespace qmguitest
