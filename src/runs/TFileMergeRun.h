#pragma once
#include <string>
#include <vector>

#include "runs/TProcessingRun.h"

namespace qm {

// The choices of a file merge.
struct TFileMergeRunOptions {
  std::vector<std::string> arquivos;  // sources, in list order
  std::string modo;                   // "fundir_pdf" | "fundir_excel" | "fundir_word"
  std::string destino;                // the destination field's text
};

// Joins every source into one file of their kind (PDF, workbook, document)
// in the run's output folder, and records the project. A merge that fails
// still refreshes the output window and records the project before the
// error ends the job.
class TFileMergeRun : public TProcessingRun {
 public:
  TFileMergeRun(TConvert& engine, TRunServices services, TFileMergeRunOptions options);

  // The field's text completed with `extensao` (lower case, with its dot)
  // when its lower-cased text does not hold the extension anywhere.
  static std::string completarDestino(const std::string& texto, const std::string& extensao);
  // The destination's name as the merge writes it, for the field to show.
  const std::string& destinoCompleto() const { return FDestinoCompleto; }

  void processarMerge();

 protected:
  void execute() override { processarMerge(); }

 private:
  TFileMergeRunOptions FOptions;
  std::string FDestinoCompleto;
};

}  // namespace qm
