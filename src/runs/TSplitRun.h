#pragma once
#include <future>
#include <string>
#include <vector>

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
  // Hands a piece to the second core to be written while the next one is cut.
  void salvarPedaco(std::string& pedaco, long long linhas, int ii, bool fechar);
  // Waits for the piece being written, then tells the log it was saved.
  void aguardarGravacao();
  TSplitRunOptions FOptions;
  std::future<void> FGravando;
  std::string FGravandoNome;
  bool FGravandoLog = false;
  std::string FGravandoTexto;
};

}  // namespace qm
