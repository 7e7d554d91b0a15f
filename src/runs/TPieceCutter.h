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
struct TPiece {
  TTextViews parts;
  std::vector<std::shared_ptr<const void>> keepAlive;
  long long lines = 0;  // the piece's lines, its marker and header lines too
  int number = 1;       // from 1
  bool close = false;   // another piece follows: this one gets a closing marker
};

// What starts a piece besides its records.
enum class TPieceHeader {
  // Pieces after the first start with the table's marker line only.
  MarkerOnly,
  // Pieces after the first start with the marker and the header row: for
  // writers that name the columns from a table's first line.
  Repeated,
  // Every piece, the first too, starts with the marker and the header row.
  EveryPiece,
};

// Cuts the merged text, handed over part by part, into pieces of at most
// `maximum` lines, each starting as `header` says.
class TPieceCutter {
 public:
  using Sink = std::function<void(TPiece)>;
  TPieceCutter(long long maximum, TPieceHeader header, Sink sink, TMeuProgress* progress,
               const std::atomic<bool>& stop)
      : FMaximum(maximum), FHeader(header), FSink(std::move(sink)), FProgress(progress), FStop(stop) {}

  static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
  // The next part of the text, whole lines; `keepAlive` keeps it alive, and
  // `lines`, when known, spares counting them but where a piece ends. The
  // marker and header lines are taken from the first lines fed. False when
  // a stop was requested.
  bool feed(std::string_view part, const std::shared_ptr<const void>& keepAlive = {}, std::size_t lines = kUnknown);
  bool feed(const TTextViews& part, const std::shared_ptr<const void>& keepAlive, std::size_t lines);
  // Hands over the last piece, when it has lines. A last piece whose only
  // line besides its repeated marker and header is the closing marker
  // holds no record and is left out.
  void finish();

 private:
  void add(std::string_view line);
  void flushRun();
  void hold(const std::shared_ptr<const void>& keepAlive);
  void startPiece();
  // Cuts a part once the marker and header lines are known.
  bool cut(std::string_view part, const std::shared_ptr<const void>& keepAlive, std::size_t lines);
  bool cutHeld();

  const long long FMaximum;
  const TPieceHeader FHeader;
  Sink FSink;
  TMeuProgress* FProgress;
  const std::atomic<bool>& FStop;
  std::string FMarker, FHeaderLine;  // copies: the text they come from may go before the last piece
  int FSeen = 0;                     // of the two, how many were seen
  TPiece FPiece;
  long long FStartLines = 0;         // the lines startPiece put into the piece
  std::string FHeld;                 // the text's first lines, until its header row came
  bool FFirst = true;
  // Lines that follow one another in the text go into the piece as one view.
  const char* FRunB = nullptr;
  const char* FRunE = nullptr;
};

}  // namespace qm
