/*
 * Implements the stages every processing run shares. The constructor points the engine's log at
 * this run's log and wraps its file-written callback so the earlier listener is still told. The
 * destructor puts that earlier listener back. iniciar must come first: it records the project,
 * whose id names the default output folder, and binds the three progress rows. readSources then
 * fills FArquivos and FFontes for the merge stage, and finalizarProgresso, run by TFinalizacao on
 * every way out, resets the rows and lets go of both.
 */
#include "runs/TProcessingRun.h"

#include <chrono>
#include <ctime>
#include <exception>

#include "core/AppDataPath.h"
#include "core/TIdiomaCaptions.h"
#include "core/TMemoLog.h"
#include "core/TextUtils.h"
#include "store/TProjectStore.h"

namespace qm {

namespace {
// Local time as "YYYY-MM-DD HH:MM:SS", 19 characters plus the terminator, which fits the 32-byte
// buffer; it is appended to the new project's name.
std::string nowText() {
  std::time_t now = std::time(nullptr);
  std::tm tmv{};
  // localtime_r fills the caller's tmv instead of shared static storage.
  localtime_r(&now, &tmv);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tmv);
  return buf;
}
}  // namespace

TProcessingRun::TProcessingRun(TConvert& engine, TRunServices services)
    : TJob(services), gconvert(engine), FEngineWasTelling(engine.gOnFileWritten) {
  gconvert.gLog = &FServices.log;
  // The lambda captures this, so the destructor must restore the previous callback before the run
  // is gone, or the engine would call into a destroyed object.
  gconvert.gOnFileWritten = [this](const std::filesystem::path& file) {
    if (FEngineWasTelling) FEngineWasTelling(file);
    fileWritten(file);
  };
}

// Hands the engine back the listener it had before this run.
TProcessingRun::~TProcessingRun() { gconvert.gOnFileWritten = FEngineWasTelling; }

void TProcessingRun::iniciar() {
  TProjectStore projetos(FServices.db);
  gIdProjeto = projetos.salvarProjeto(t("projeto") + " " + nowText(), "", std::chrono::system_clock::now());

  FEtapa.ConfigAll(FServices.stageView, 100, false);
  FPasso.ConfigAll(FServices.stepView, 100, false);
  gconvert.gProgresso1.ConfigAll(FServices.engineView, 100, false);
  gconvert.gProgresso1.gInativo = false;

  // The trailing empty component makes the folder path end in a separator; with a project id of 42
  // the default is <app data>/out/42/.
  if (!pastaSaidaFixa.empty())
    FPastaSaida = std::filesystem::absolute(pastaSaidaFixa) / "";
  else
    FPastaSaida = GetAppDataPath() / "out" / std::to_string(gIdProjeto) / "";
}

void TProcessingRun::logInicio() {
  TMemoLog& log = FServices.log;
  log.LogAdd(lcRoxo, t("Iniciando o processamento..."));
  log.LogAdd(lcImportante, t("Pasta de destino: ") + FPastaSaida.string());
  log.LogLinha();
  log.LogAdd(lcImportante, t("Gerando conversão intermediária com foco em tabelas"));
}

void TProcessingRun::announceReading(const std::string& caminho) {
  const std::string nome(text::lastComponent(caminho));
  FEtapa.Step("", 1);
  FEtapa.setTexto(t("Etapa 1: Lendo o arquivo ") + nome);
  FServices.log.LogAdd(lcPreto, t("Convertendo ") + nome + t(" para CSV..."));
}

void TProcessingRun::readSources(const std::vector<std::string>& arquivos, const std::string& xmlNode,
                                 TReadUse use) {
  TMemoLog& log = FServices.log;
  // The stage row's maximum is the source count, and announceReading steps it once per source.
  FEtapa.ConfigMaxValue(static_cast<int>(arquivos.size()));
  FArquivos.clear();
  FArquivos.reserve(arquivos.size());
  // However the engine reads them (some perhaps ahead on other threads),
  // the log tells the sources one after the other, and a failure surfaces
  // at its source's turn.
  FFontes = gconvert.readSources(arquivos, use, xmlNode);
  for (std::size_t k = 0; k < arquivos.size(); ++k) {
    const std::string& caminho = arquivos[k];
    announceReading(caminho);
    TArquivos a;
    a.tipo = gconvert.GetFileExtension(caminho);
    a.arquivo = std::string(text::trim(caminho));
    // Compared after the read: a reader that logged its own failure raised the count, so that
    // source gets no OK mark.
    const int errosAntes = log.errorCount();
    try {
      FFontes->readNext();
      // Only one-output-per-source runs copy each text into its TArquivos; merging runs read the
      // texts from FFontes.
      if (use == TReadUse::EachOutput) a.dados = FFontes->takeText(k);
    } catch (const std::exception& e) {
      // The run ends here; the log keeps which source failed, and why.
      log.LogExtraFALHA();
      log.LogAdd(lcErro, e.what());
      throw;
    }
    FArquivos.push_back(std::move(a));
    // A reader that logs its own failure (the Word reader) gives what it
    // could read and lets the run go on; that source is no success.
    if (log.errorCount() == errosAntes) log.LogExtraOK();
  }
  FEtapa.setTexto(t("Etapa 1: Concluída"));
}

void TProcessingRun::abrirJanelaSaida(const std::string& formato) {
  if (FServices.host) FServices.host->openOutputWindow(FPastaSaida);
  FServices.log.LogAdd(lcImportante, t("Gerando arquivos de saída no formato ") + formato);
  if (FServices.host) FServices.host->bringWizardToFront();
}

void TProcessingRun::anunciarFusao(const std::string& nomeArquivo, bool passo) {
  if (passo) {
    FPasso.Zerar();
    FPasso.ConfigMaxValue(1);
    FPasso.setTexto(t("Etapa 2: Juntando todos os dados..."));
    FPasso.Step("", 1);
  }
  FServices.log.LogAdd(lcImportante, t("Fundir todos os dados em um único arquivo: ") + nomeArquivo);
  FServices.log.LogAdd(lcPreto, t("Processando fusão de dados Aguarde..."));
}

void TProcessingRun::atualizarJanelaSaida() {
  if (FServices.host) FServices.host->refreshOutputWindow();
}

bool TProcessingRun::atualizarDescricao(const std::string& descricao) {
  TProjectStore projetos(FServices.db);
  return projetos.editarProjeto(gIdProjeto, {{"descricao", descricao}});
}

void TProcessingRun::finalizarProgresso() {
  gconvert.gProgresso1.Zerar();
  FEtapa.ConfigMarquee(false);
  FEtapa.Zerar();
  FPasso.ConfigMarquee(false);
  FPasso.Zerar();
  // Frees the source texts and the engine's reading even when the run ended by an exception.
  FArquivos.clear();
  FFontes.reset();
}

}  // namespace qm
