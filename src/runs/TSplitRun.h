#pragma once
#include <deque>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "engine/TTextPieces.h"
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
  };
  // Hands a piece (views of the merged text) to another core to be written.
  void salvarPedaco(TTextViews partes, long long linhas, int ii, bool fechar);
  // Waits for the oldest piece in flight, then tells the log it was saved.
  void aguardarGravacao();
  void aguardarTodas();
  TSplitRunOptions FOptions;
  std::deque<std::unique_ptr<TGravacao>> FGravando;
  std::size_t FEmVoo = 1;
};

}  // namespace qm
