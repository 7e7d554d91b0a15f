#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/TTextPieces.h"

namespace qm {

class TMeuProgress;

// A piece of the merged text cut for a file of its own: its lines as views,
// and whatever keeps the text they point into alive until it is written.
struct TPedaco {
  TTextViews partes;
  std::vector<std::shared_ptr<const void>> vivos;
  long long linhas = 0;  // the piece's lines, its marker and header lines too
  int ii = 1;            // its number, from 1
  bool fechar = false;   // another piece follows: this one gets a closing marker
};

// Cuts the merged text, handed over part by part, into pieces of at most
// `maximo` lines. Every piece after the first starts with the table's
// marker line, and with the header row too when `cabecalho`.
class TPieceCutter {
 public:
  using Sink = std::function<void(TPedaco)>;
  TPieceCutter(long long maximo, bool cabecalho, Sink sink, TMeuProgress* progress, const std::atomic<bool>& stop)
      : FMaximo(maximo), FCabecalho(cabecalho), FSink(std::move(sink)), FProgress(progress), FStop(stop) {}

  static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
  // The next part of the text, whole lines; `vivo` keeps it alive, and
  // `lines`, when known, spares counting them but where a piece ends. The
  // marker and header lines are taken from the first lines fed. False when
  // a stop was requested.
  bool feed(std::string_view parte, const std::shared_ptr<const void>& vivo = {}, std::size_t lines = kUnknown);
  bool feed(const TTextViews& parte, const std::shared_ptr<const void>& vivo, std::size_t lines);
  // Hands over the last piece, when it has lines.
  void finish();

 private:
  void add(std::string_view linha);
  void flushRun();
  void hold(const std::shared_ptr<const void>& vivo);

  const long long FMaximo;
  const bool FCabecalho;
  Sink FSink;
  TMeuProgress* FProgress;
  const std::atomic<bool>& FStop;
  std::string FMarcador, FCabecalhoLinha;  // copies: the text they come from may go before the last piece
  int FVistas = 0;                         // of the two, how many were seen
  TPedaco FPedaco;
  bool FPrimeiro = true;
  // Lines that follow one another in the text go into the piece as one view.
  const char* FRunB = nullptr;
  const char* FRunE = nullptr;
};

}  // namespace qm
