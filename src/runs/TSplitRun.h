#pragma once
#include <deque>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "engine/TFileHold.h"
#include "engine/TTextPieces.h"
#include "runs/TPieceCutter.h"
#include "runs/TProcessingRun.h"

namespace qm {

// The choices of the split run.
struct TSplitRunOptions {
  std::vector<std::string> arquivos;
  std::string mascara = "yy-mm-dd hh_mmm_sss (qt) ii";  // name mask of the pieces
  std::string quantidade;  // maximum lines per piece, as the user typed it
  std::string formato;     // output type: ".CSV", ".JSon", ...
  bool cabecalho = false;  // every piece starts with the header row
  std::string nomeArquivo; // name shown in the merge line of the log
  std::string xmlNode;
};

// Merges every source into one table, then cuts it into pieces of at most N lines.
class TSplitRun : public TProcessingRun {
 public:
  TSplitRun(TConvert& engine, TRunServices services, TSplitRunOptions options)
      : TProcessingRun(engine, services), FOptions(std::move(options)) {}

  void processarDadosSplit();
  // The maximum as a whole number above 0; throws a clear error otherwise.
  static long long lerQuantidade(const std::string& texto);

 private:
  // A piece being written on another core while the next ones are cut.
  struct TGravacao {
    std::future<void> feita;
    std::string nome;
    bool log;
    TTextViews partes;
    std::vector<std::shared_ptr<const void>> vivos;  // what the views point into
    TFileHold espera;  // its files, while they wait to land
  };
  // A lone large source read, merged, cut and written a segment at a time;
  // false when it cannot be (the pieces written are then dropped, and the
  // run goes on the whole text). `anunciado`: the log tells it is being read.
  bool dividirEmSegmentos(bool& anunciado);
  // Hands a piece (views of the merged text) to another core to be written.
  void salvarPedaco(TPedaco pedaco);
  // Waits for the oldest piece in flight, then tells the log it was saved,
  // or keeps it aside when its files wait to land.
  void aguardarGravacao();
  void aguardarTodas();
  // Lands the files of the pieces kept aside, in order, and logs them.
  void entregarProntas();
  TSplitRunOptions FOptions;
  std::deque<std::unique_ptr<TGravacao>> FGravando;
  std::deque<std::unique_ptr<TGravacao>> FProntas;  // written, waiting to land
  bool FSegurar = false;  // pieces' files wait to land until the whole text is known good
  std::size_t FEmVoo = 1;
};

}  // namespace qm
