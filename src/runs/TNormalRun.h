#pragma once
#include <string>
#include <vector>

#include "runs/TProcessingRun.h"

namespace qm {

// The choices of the normal conversion.
struct TNormalRunOptions {
  std::vector<std::string> arquivos;  // sources, in list order
  std::string formato;                // output type as the format combo shows it: ".PDF"
};

// Converts every source as a whole document into the output type, each by
// the engine's conversion of its kind; a source of a kind without one is
// told and skipped. An error of a conversion ends the run, logged with the
// source it concerns.
class TNormalRun : public TProcessingRun {
 public:
  TNormalRun(TConvert& engine, TRunServices services, TNormalRunOptions options)
      : TProcessingRun(engine, services), FOptions(std::move(options)) {}

  void processarNormal();

 protected:
  void execute() override { processarNormal(); }

 private:
  // Converts one source by the conversion of its kind, and tells how it went.
  void converter(const std::string& arquivo);
  TNormalRunOptions FOptions;
};

}  // namespace qm
