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
  // Stage 1: every source read, logged and kept in order.
  // `paraFusao`: the sources are read to be merged into one text.
  // `emSegmentos`: a lone source may be kept loaded, for a merge that takes
  // it a segment at a time.
  void lerArquivos(const std::vector<std::string>& arquivos, const std::string& xmlNode, bool paraFusao = false,
                   bool emSegmentos = false);
  // Tells the log and the first progress row that a source is being read.
  void anunciarLeitura(const std::string& caminho);
  void abrirJanelaSaida(const std::string& formato);
  // The merge stage's log lines, and its progress when `passo`.
  void anunciarFusao(const std::string& nomeArquivo, bool passo = true);
  // Starts the merge stage (anunciarFusao); hands over the sources' texts
  // for the merge, with their layouts when asked.
  std::vector<std::string> iniciarFusao(const std::string& nomeArquivo, std::vector<TTextLayout>* layouts = nullptr);
  void atualizarJanelaSaida();
  void finalizarProgresso();
  bool atualizarDescricao(const std::string& descricao);

  TConvert& gconvert;
  TMeuProgress FEtapa;   // first row: stages
  TMeuProgress FPasso;   // second row: steps
  std::vector<TArquivos> FArquivos;
  std::filesystem::path FPastaSaida;

 private:
  // Whom the engine told of a file before this run; told still, and again once the run is gone.
  std::function<void(const std::filesystem::path&)> FEngineWasTelling;
};

}  // namespace qm
