#include "runs/TProcessingRun.h"

#include <chrono>
#include <ctime>
#include <deque>
#include <exception>
#include <future>
#include <system_error>
#include <thread>

#include "core/AppDataPath.h"
#include "core/TIdiomaCaptions.h"
#include "core/TMemoLog.h"
#include "core/TextUtils.h"
#include "store/TProjectStore.h"

namespace qm {

namespace {
std::string nowText() {
  std::time_t now = std::time(nullptr);
  std::tm tmv{};
  localtime_r(&now, &tmv);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tmv);
  return buf;
}
}  // namespace

TProcessingRun::TProcessingRun(TConvert& engine, TRunServices services)
    : TJob(services), gconvert(engine), FEngineWasTelling(engine.gOnFileWritten) {
  gconvert.gLog = &FServices.log;
  gconvert.gOnFileWritten = [this](const std::filesystem::path& file) {
    if (FEngineWasTelling) FEngineWasTelling(file);
    fileWritten(file);
  };
}

TProcessingRun::~TProcessingRun() { gconvert.gOnFileWritten = FEngineWasTelling; }

void TProcessingRun::iniciar() {
  TProjectStore projetos(FServices.db);
  gIdProjeto = projetos.salvarProjeto(t("projeto") + " " + nowText(), "", std::chrono::system_clock::now());

  FEtapa.ConfigAll(FServices.stageView, 100, false);
  FPasso.ConfigAll(FServices.stepView, 100, false);
  gconvert.gProgresso1.ConfigAll(FServices.engineView, 100, false);
  gconvert.gProgresso1.gInativo = false;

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

void TProcessingRun::anunciarLeitura(const std::string& caminho) {
  const std::string nome(text::lastComponent(caminho));
  FEtapa.Step("", 1);
  FEtapa.setTexto(t("Etapa 1: Lendo o arquivo ") + nome);
  FServices.log.LogAdd(lcPreto, t("Convertendo ") + nome + t(" para CSV..."));
}

namespace {

// Sources read on another thread go in runs of about this many bytes (or
// one larger source): a thread costs more than reading a small source, so
// small ones share one.
constexpr std::uintmax_t kLoteAdiante = 1u << 20;

// What a source read on another thread gives: its text, or why it failed.
struct TLido {
  std::string texto;
  TTextLayout layout;
  std::exception_ptr erro;
};

}  // namespace

void TProcessingRun::lerArquivos(const std::vector<std::string>& arquivos, const std::string& xmlNode,
                                 bool paraFusao, bool emSegmentos) {
  TMemoLog& log = FServices.log;
  FEtapa.ConfigMaxValue(static_cast<int>(arquivos.size()));
  FArquivos.clear();
  FArquivos.reserve(arquivos.size());
  // Set once, before any source may be read on another thread.
  gconvert.gXmlNode = xmlNode;
  // While one source is read here, the next ones may already be read on
  // another thread; while this thread only waits, two runs of them are read
  // at once. The log still tells the sources one after the other, and a
  // failure surfaces when its source's turn comes.
  struct TLote {
    std::size_t de = 0, ate = 0;  // the sources [de, ate)
    std::future<std::vector<TLido>> lidos;
  };
  std::deque<TLote> adiante;
  std::size_t proximo = 0;  // the first source neither read nor given to a run
  auto lancar = [&](std::size_t emCurso) {
    while (adiante.size() < emCurso) {
      TLote lote{proximo, proximo, {}};
      std::uintmax_t bytes = 0;
      while (lote.ate < arquivos.size() && bytes < kLoteAdiante && gconvert.canReadConcurrently(arquivos[lote.ate])) {
        std::error_code ec;
        const std::uintmax_t n = std::filesystem::file_size(arquivos[lote.ate], ec);
        bytes += ec ? 0 : n;
        ++lote.ate;
      }
      if (lote.ate == lote.de) return;
      lote.lidos = std::async(std::launch::async, [this, &arquivos, de = lote.de, ate = lote.ate] {
        std::vector<TLido> lidos(ate - de);
        for (std::size_t i = de; i < ate; ++i) {
          try {
            lidos[i - de].texto = gconvert.GetFileContent(arquivos[i], &lidos[i - de].layout);
          } catch (...) {
            // The run ends at this source: the ones after it are not wanted.
            lidos[i - de].erro = std::current_exception();
            break;
          }
        }
        return lidos;
      });
      proximo = lote.ate;
      adiante.push_back(std::move(lote));
    }
  };
  std::vector<TLido> lidos;
  std::size_t lidosDe = 0;  // the source lidos[0] is
  for (std::size_t k = 0; k < arquivos.size(); ++k) {
    const std::string& caminho = arquivos[k];
    anunciarLeitura(caminho);
    TArquivos a;
    a.tipo = gconvert.GetFileExtension(caminho);
    a.arquivo = std::string(text::trim(caminho));
    const int errosAntes = log.errorCount();
    try {
      if (!(k >= lidosDe && k - lidosDe < lidos.size()) && !adiante.empty() && adiante.front().de == k) {
        lidos = adiante.front().lidos.get();
        lidosDe = k;
        adiante.pop_front();
        lancar(2);
      }
      if (k >= lidosDe && k - lidosDe < lidos.size()) {
        TLido& lido = lidos[k - lidosDe];
        if (lido.erro) std::rethrow_exception(lido.erro);
        a.dados = std::move(lido.texto);
        a.layout = lido.layout;
      } else {
        proximo = k + 1;
        lancar(1);
        if (paraFusao && arquivos.size() == 1 && gconvert.canReadConcurrently(caminho)) {
          // A lone source has the second core to itself: a large one is read
          // in two halves, or kept to be taken a segment at a time.
          std::vector<TNormalisedText> partes;
          if (emSegmentos) a.segmentavel = gconvert.GetFileContentForSegments(caminho, partes);
          else partes = gconvert.GetFileContentSegments(caminho);
          if (partes.empty()) partes.emplace_back();
          a.dados = std::move(partes[0].text);
          a.layout = partes[0].layout;
          for (std::size_t p = 1; p < partes.size(); ++p) a.continuacao.push_back(std::move(partes[p]));
        } else {
          a.dados = gconvert.GetFileContent(caminho, &a.layout);
        }
      }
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

std::vector<std::string> TProcessingRun::iniciarFusao(const std::string& nomeArquivo,
                                                      std::vector<TTextLayout>* layouts) {
  anunciarFusao(nomeArquivo);
  std::vector<std::string> textos;
  textos.reserve(FArquivos.size());
  for (auto& a : FArquivos) {
    if (a.segmentavel) continue;  // its bytes go to the merge as they are
    textos.push_back(std::move(a.dados));
    if (layouts) layouts->push_back(a.layout);
    for (auto& c : a.continuacao) {
      textos.push_back(std::move(c.text));
      if (layouts) layouts->push_back(c.layout);
    }
    a.continuacao.clear();
  }
  return textos;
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
  FArquivos.clear();
}

}  // namespace qm
