#pragma once
#include <string>
#include <vector>

#include "runs/TProcessingRun.h"

namespace qm {

// The choices of the structured-data conversion.
struct TStructuredRunOptions {
  std::vector<std::string> arquivos;  // sources, in list order
  std::string formato;                // output type as the format combo gives it: ".CSV", ".xlsx", ...
  bool fundir = true;                 // one merged output; false: one output per source
  std::string nomeArquivo;            // name of the merged output; empty: a time stamp
  std::string xmlNode;
};

// Reads every source, then writes one merged output or one output per source.
class TStructuredRun : public TProcessingRun {
 public:
  TStructuredRun(TConvert& engine, TRunServices services, TStructuredRunOptions options)
      : TProcessingRun(engine, services), FOptions(std::move(options)) {}

  // Throws on a source that cannot be read; a stop ends it quietly.
  void processarDados();

 protected:
  void execute() override { processarDados(); }

 private:
  void fundirTudo();
  bool umPorArquivo();  // false when stopped
  TStructuredRunOptions FOptions;
};

}  // namespace qm
