#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/TMeuProgress.h"
#include "engine/TConvert.h"
#include "runs/TArquivos.h"
#include "runs/TJob.h"
#include "runs/TRunServices.h"

namespace qm {

// What the structured-data and split runs share: the project record, the
// output folder, the progress rows, and the first stage that reads every
// source into the multi-table CSV text. As a job, its stop flag is the
// engine's, and it logs and lands files through the engine.
class TProcessingRun : public TJob {
 public:
  TProcessingRun(TConvert& engine, TRunServices services);
  ~TProcessingRun() override;

  std::atomic<bool>& stopFlag() override { return gconvert.gParar; }

  long long gIdProjeto = 0;
  // Set before the run to write somewhere other than the project's folder.
  std::filesystem::path pastaSaidaFixa;

  const std::filesystem::path& pastaSaida() const { return FPastaSaida; }
 protected:
  // Resets the progress rows and lets go of the sources on every way out of a run.
  struct TFinalizacao {
    TProcessingRun& run;
    ~TFinalizacao() { run.finalizarProgresso(); }
  };

  // Records the project and binds the progress rows; returns the output folder.
  void iniciar();
  void logInicio();
  // Stage 1: every source read by the engine, in the way it chooses for
  // `use`, and logged in order; the texts are kept for stage 2.
  void readSources(const std::vector<std::string>& arquivos, const std::string& xmlNode, TReadUse use);
  // Tells the log and the first progress row that a source is being read.
  void announceReading(const std::string& caminho);
  void abrirJanelaSaida(const std::string& formato);
  // The merge stage's log lines, and its progress when `passo`.
  void anunciarFusao(const std::string& nomeArquivo, bool passo = true);
  void atualizarJanelaSaida();
  void finalizarProgresso();
  bool atualizarDescricao(const std::string& descricao);

  TConvert& gconvert;
  TMeuProgress FEtapa;   // first row: stages
  TMeuProgress FPasso;   // second row: steps
  std::vector<TArquivos> FArquivos;
  std::unique_ptr<TSourceReading> FFontes;  // the sources as the engine read them, for the merge
  std::filesystem::path FPastaSaida;

 private:
  // Whom the engine told of a file before this run; told still, and again once the run is gone.
  std::function<void(const std::filesystem::path&)> FEngineWasTelling;
};

}  // namespace qm
