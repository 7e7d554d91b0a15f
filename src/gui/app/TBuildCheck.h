#pragma once
#include <QString>
#include <QUrl>

namespace qm::gui {

// Asks the maker's server for the lowest build that may still run: one GET
// of a small text file holding a whole number, over HTTPS (plain HTTP only
// to this machine), with a time-out for connecting and one for each wait for
// data.
class TBuildCheck {
 public:
  enum class Resultado { permitido, recusado, falhou };
  struct TResposta {
    Resultado resultado = Resultado::permitido;
    int buildMinimo = 0;  // when the server named one
    QString erro;         // when the check failed: what went wrong
  };

  explicit TBuildCheck(QUrl url, int connectTimeoutMs = 5000, int readTimeoutMs = 5000);

  // Blocks (running the event loop) until the answer or a time-out.
  TResposta verificar(int build) const;

  // The answer for a body already fetched.
  static TResposta avaliar(const QByteArray& corpo, int build);
  // HTTPS anywhere, plain HTTP only to the loopback interface.
  static bool enderecoAceito(const QUrl& url);

 private:
  QUrl FUrl;
  int FConnectTimeoutMs;
  int FReadTimeoutMs;
};

}  // namespace qm::gui
