#include "runs/TProcessingRun.h"

#include <chrono>
#include <ctime>
#include <future>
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

void TProcessingRun::lerArquivos(const std::vector<std::string>& arquivos, const std::string& xmlNode,
                                 bool paraFusao, bool emSegmentos) {
  TMemoLog& log = FServices.log;
  FEtapa.ConfigMaxValue(static_cast<int>(arquivos.size()));
  FArquivos.clear();
  FArquivos.reserve(arquivos.size());
  // Set once, before any source may be read on another thread.
  gconvert.gXmlNode = xmlNode;
  // While one source is read here, the next one may already be read on a
  // second core; the log still tells the sources one after the other, and a
  // failure surfaces when its source's turn comes.
  using Lido = std::pair<std::string, TTextLayout>;
  std::future<Lido> adiante;
  auto lerAdiante = [&](std::size_t k) {
    if (k < arquivos.size() && gconvert.canReadConcurrently(arquivos[k]))
      adiante = std::async(std::launch::async, [this, c = arquivos[k]] {
        Lido lido;
        lido.first = gconvert.GetFileContent(c, &lido.second);
        return lido;
      });
  };
  for (std::size_t k = 0; k < arquivos.size(); ++k) {
    const std::string& caminho = arquivos[k];
    anunciarLeitura(caminho);
    TArquivos a;
    a.tipo = gconvert.GetFileExtension(caminho);
    a.arquivo = std::string(text::trim(caminho));
    std::future<Lido> esta = std::move(adiante);
    lerAdiante(k + 1);
    if (esta.valid()) {
      Lido lido = esta.get();
      a.dados = std::move(lido.first);
      a.layout = lido.second;
    } else if (paraFusao && arquivos.size() == 1 && gconvert.canReadConcurrently(caminho)) {
      // A lone source has the second core to itself: a large one is read in
      // two halves, or kept to be taken a segment at a time.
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
    FArquivos.push_back(std::move(a));
    log.LogExtraOK();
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
