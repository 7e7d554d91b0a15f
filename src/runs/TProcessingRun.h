#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/TLoadedText.h"
#include "core/TMeuProgress.h"
#include "engine/TConvert.h"
#include "engine/TSegmentedMerge.h"
#include "runs/TArquivos.h"
#include "runs/TRunServices.h"

namespace qm {

// What the structured-data and split runs share: the project record, the
// output folder, the progress rows, and the first stage that reads every
// source into the multi-table CSV text.
class TProcessingRun {
 public:
  TProcessingRun(TConvert& engine, TRunServices services) : gconvert(engine), FServices(services) {}
  virtual ~TProcessingRun() = default;

  long long gIdProjeto = 0;
  // Set before the run to write somewhere other than the project's folder.
  std::filesystem::path pastaSaidaFixa;

  const std::filesystem::path& pastaSaida() const { return FPastaSaida; }
  // Sources at least this large in all are read, merged and written a
  // segment at a time (tests lower it).
  static std::size_t gMinimoSegmentos;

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
  // `primeiroAnunciado`: the log already tells that the first is being read.
  void lerArquivos(const std::vector<std::string>& arquivos, const std::string& xmlNode, bool paraFusao = false,
                   bool primeiroAnunciado = false);
  // Tells the log and the first progress row that a source is being read.
  void anunciarLeitura(const std::string& caminho);
  // Whether the sources can be taken a segment at a time for output type
  // `formato`: CSV or TXT sources, at least gMinimoSegmentos in all, two
  // cores, and an output the engine writes itself (another one is refused,
  // and the log must tell it where the whole-text path does).
  bool podeSegmentar(const std::vector<std::string>& arquivos, const std::string& formato) const;
  // The sources loaded into `textos` and handed to a segmented merge, the
  // first told in the log as being read (`anunciado`); null when one cannot
  // be loaded or taken so.
  std::unique_ptr<TSegmentedMerge> abrirSegmentos(const std::vector<std::string>& arquivos,
                                                  std::vector<TLoadedText>& textos, bool& anunciado);
  // Once a segmented run has written everything: the log tells the sources
  // read and the output opened, as the whole-text path would have.
  void anunciarSegmentosLidos(const std::vector<std::string>& arquivos, const std::string& formato);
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
  TRunServices FServices;
  TMeuProgress FEtapa;   // first row: stages
  TMeuProgress FPasso;   // second row: steps
  std::vector<TArquivos> FArquivos;
  std::filesystem::path FPastaSaida;
};

}  // namespace qm
