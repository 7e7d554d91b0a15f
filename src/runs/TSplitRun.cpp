#include "runs/TSplitRun.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <stdexcept>

#include "core/TIdiomaCaptions.h"
#include "core/TMemoLog.h"
#include "core/TextUtils.h"
#include "engine/OutputNaming.h"
#include "engine/TSegmentedMerge.h"

namespace qm {

long long TSplitRun::lerQuantidade(const std::string& texto) {
  std::string_view s = text::trim(texto);
  long long n = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (s.empty() || ec != std::errc() || p != s.data() + s.size() || n <= 0)
    throw std::runtime_error(t("A quantidade máxima de linhas por arquivo deve ser um número inteiro maior que zero: ") +
                             "\"" + texto + "\"");
  return n;
}

void TSplitRun::aguardarGravacao() {
  if (FGravando.empty()) return;
  std::unique_ptr<TGravacao> g = std::move(FGravando.front());
  FGravando.pop_front();
  g->feita.get();
  if (FSegurar) {
    // Done with the text: what it points into can be reused at once.
    g->partes.clear();
    g->vivos.clear();
    FProntas.push_back(std::move(g));
    return;
  }
  if (g->log) FServices.log.LogAdd(lcPreto, t("Arquivo salvo: ") + g->nome);
}

void TSplitRun::aguardarTodas() {
  while (!FGravando.empty()) aguardarGravacao();
}

void TSplitRun::entregarProntas() {
  for (auto& g : FProntas) {
    try {
      g->espera.land([this](const std::filesystem::path& p) {
        if (gconvert.gOnFileWritten) gconvert.gOnFileWritten(p);
      });
    } catch (const std::exception& e) {
      FServices.log.LogAdd(lcErro, t("Erro ao salvar CSV: ") + e.what());
    }
    if (g->log) FServices.log.LogAdd(lcPreto, t("Arquivo salvo: ") + g->nome);
  }
  FProntas.clear();
}

void TSplitRun::salvarPedaco(TPedaco pedaco) {
  std::time_t now = std::time(nullptr);
  std::tm tmv{};
  localtime_r(&now, &tmv);
  std::string nome = OutputNaming::ComporNomeArquivo(FOptions.mascara + FOptions.formato, tmv,
                                                     static_cast<int>(pedaco.linhas), pedaco.ii);
  if (pedaco.fechar) pedaco.partes.push_back("##/");
  // The log tells the pieces in order, each once it is written.
  while (FGravando.size() >= FEmVoo) aguardarGravacao();
  auto g = std::make_unique<TGravacao>();
  g->nome = nome;
  g->log = pedaco.fechar;
  g->partes = std::move(pedaco.partes);
  g->vivos = std::move(pedaco.vivos);
  TGravacao* gp = g.get();
  TFileHold* espera = FSegurar ? &g->espera : nullptr;
  g->feita = std::async(std::launch::async, [this, gp, espera] {
    gconvert.SaveCsvToFile(gp->partes, FOptions.formato, gp->nome, FPastaSaida, false, espera);
  });
  FGravando.push_back(std::move(g));
}

bool TSplitRun::dividirEmSegmentos(bool& anunciado) {
  // The pieces' files wait to land, so they must never compete for a name:
  // pieces of different numbers do not.
  if (FOptions.arquivos.size() != 1 || FOptions.mascara.find("ii") == std::string::npos ||
      !podeSegmentar(FOptions.arquivos, FOptions.formato))
    return false;
  long long maximo = 0;
  try {
    maximo = lerQuantidade(FOptions.quantidade);
  } catch (const std::exception&) {
    return false;  // the whole-text path tells it at its place
  }

  TMemoLog& log = FServices.log;
  std::vector<TLoadedText> textos;
  const std::unique_ptr<TSegmentedMerge> segmentos = abrirSegmentos(FOptions.arquivos, textos, anunciado);
  if (!segmentos) return false;
  TSegmentedMerge& fusao = *segmentos;

  FPasso.Zerar();
  FPasso.ConfigMaxValue(static_cast<int>(std::min<std::size_t>(fusao.expectedParts(), 0x7fffffff)));
  FPasso.setTexto(t("Etapa 3: Dividindo em arquivos..."));
  FSegurar = true;
  FEmVoo = 2;
  // Every way out leaves the pieces not landed to be deleted.
  auto largar = [&] {
    aguardarTodas();
    FProntas.clear();
    FSegurar = false;
    FEmVoo = 1;
  };
  TPieceCutter cortador(maximo, FOptions.cabecalho, [this](TPedaco p) { salvarPedaco(std::move(p)); }, nullptr,
                        gconvert.gParar);
  try {
    TTextViews parte;
    std::shared_ptr<const void> vivo;
    std::size_t linhas = 0;
    while (fusao.next(parte, vivo, linhas) && cortador.feed(parte, vivo, linhas)) FPasso.Step("", 1);
    vivo.reset();
    if (!gconvert.gParar && !fusao.failed()) cortador.finish();
    aguardarTodas();
  } catch (...) {
    try {
      largar();
    } catch (...) {
      // the first error is the one to report
    }
    throw;
  }
  if (gconvert.gParar || fusao.failed()) {
    largar();
    if (!gconvert.gParar) return false;
    gconvert.gParar = false;
    log.LogAdd(lcErro, t("Processamento interrompido"));
    atualizarJanelaSaida();
    return true;
  }
  FSegurar = false;

  // Everything is written: the log tells the run as the whole-text path would.
  anunciarSegmentosLidos(FOptions.arquivos, FOptions.formato);
  anunciarFusao(FOptions.nomeArquivo, false);
  entregarProntas();
  log.LogAdd(lcRoxo, t("Processamento finalizado"));
  atualizarDescricao(t("Divisão de arquivos com até ") + FOptions.quantidade + t(" registros"));
  FPasso.setTexto(t("Etapa concluída"));
  atualizarJanelaSaida();
  return true;
}

void TSplitRun::processarDadosSplit() {
  const TFinalizacao fim{*this};

  TMemoLog& log = FServices.log;
  iniciar();
  gconvert.gParar = false;
  logInicio();
  bool anunciado = false;
  if (dividirEmSegmentos(anunciado)) return;
  lerArquivos(FOptions.arquivos, FOptions.xmlNode, true, anunciado);
  abrirJanelaSaida(std::string(text::trim(FOptions.formato)));

  // Outlives every piece in flight: their views point into it.
  TMergedText merged;
  // A stop request ends the run once the pieces in flight are written.
  auto interromper = [&] {
    aguardarTodas();
    gconvert.gParar = false;
    log.LogAdd(lcErro, t("Processamento interrompido"));
    atualizarJanelaSaida();
  };
  try {
    std::vector<TTextLayout> layouts;
    std::vector<std::string> buffer = iniciarFusao(FOptions.nomeArquivo, &layouts);
    std::size_t total = 0;  // lines of the merged text, counted by the merge as it writes them
    merged = gconvert.MergeMultiTableCSVPieces(buffer, &total, &layouts);
    FPasso.setTexto(t("Etapa 2: Concluída"));

    if (gconvert.gParar) return interromper();

    FPasso.Zerar();
    FPasso.ConfigMaxValue(static_cast<int>(std::min<std::size_t>(total, 0x7fffffff)));
    FPasso.setTexto(t("Etapa 3: Dividindo em arquivos..."));
    FPasso.Step("", 1);
    const long long maximo = lerQuantidade(FOptions.quantidade);
    if (total < 2)
      throw std::runtime_error(t("Nenhuma tabela com dados foi encontrada nos arquivos de origem"));

    // Pieces with different numbers never compete for a file name, so two can
    // be written at once; otherwise one at a time keeps the names in order.
    FEmVoo = FOptions.mascara.find("ii") != std::string::npos ? 2 : 1;
    TPieceCutter cortador(maximo, FOptions.cabecalho, [this](TPedaco p) { salvarPedaco(std::move(p)); }, &FPasso,
                          gconvert.gParar);
    for (const auto& parte : merged.views)
      if (!cortador.feed(parte)) return interromper();
    cortador.finish();
    aguardarTodas();

    log.LogAdd(lcRoxo, t("Processamento finalizado"));
    atualizarDescricao(t("Divisão de arquivos com até ") + FOptions.quantidade + t(" registros"));
    FPasso.setTexto(t("Etapa concluída"));
    atualizarJanelaSaida();
  } catch (...) {
    try {
      aguardarTodas();
    } catch (...) {
      // the first error is the one to report
    }
    atualizarJanelaSaida();
    throw;
  }
}

}  // namespace qm
