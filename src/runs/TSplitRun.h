#pragma once
#include <string>
#include <vector>

#include "runs/TPieceCutter.h"
#include "runs/TProcessingRun.h"

namespace qm {

// The choices of the split run.
struct TSplitRunOptions {
  std::vector<std::string> arquivos;
  std::string mascara = "yy-mm-dd hh_mmm_sss (qt) ii";  // name mask of the pieces
  std::string quantidade;  // maximum lines per piece, as the user typed it
  std::string formato;     // output type: ".CSV", ".JSon", ...
  bool cabecalho = false;  // every piece starts with the header row (and so the first one twice)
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

 protected:
  void execute() override { processarDadosSplit(); }

 private:
  // Writes a piece (views of the merged text) and tells the log it was saved.
  void savePiece(TPiece piece);
  TSplitRunOptions FOptions;
};

}  // namespace qm
