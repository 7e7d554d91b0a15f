#include "runs/TStructuredRun.h"

#include "core/TIdiomaCaptions.h"
#include "core/TMemoLog.h"
#include "core/TextUtils.h"
#include "engine/OutputNaming.h"
#include "engine/TFileHold.h"
#include "engine/TSegmentedMerge.h"
#include "engine/TSegmentedText.h"

namespace qm {

void TStructuredRun::processarDados() {
  const TFinalizacao fim{*this};

  iniciar();
  logInicio();
  bool anunciado = false;
  const TSegmentos segmentos = FOptions.fundir ? fundirEmSegmentos(anunciado) : TSegmentos::NaoDa;
  if (segmentos == TSegmentos::Parado) return;
  if (segmentos == TSegmentos::NaoDa) {
    lerArquivos(FOptions.arquivos, FOptions.xmlNode, FOptions.fundir, anunciado);
    const std::string formato(text::trim(FOptions.formato));
    abrirJanelaSaida(formato);

    if (FOptions.fundir) {
      fundirTudo();
    } else if (!umPorArquivo()) {
      return;
    }
  }

  atualizarDescricao(t("Conversão de ") + std::to_string(FOptions.arquivos.size()) + t(" arquivos para ") +
                     FOptions.formato);
  FServices.log.LogAdd(lcRoxo, t("Fim do processamento"));
  if (FServices.host) FServices.host->showInformation(t("Fim"), 1);
}

TStructuredRun::TSegmentos TStructuredRun::fundirEmSegmentos(bool& anunciado) {
  const std::vector<std::string>& arquivos = FOptions.arquivos;
  if (!podeSegmentar(arquivos, FOptions.formato)) return TSegmentos::NaoDa;
  TMemoLog& log = FServices.log;
  std::vector<TLoadedText> textos;
  const std::unique_ptr<TSegmentedMerge> segmentos = abrirSegmentos(arquivos, textos, anunciado);
  if (!segmentos) return TSegmentos::NaoDa;
  TSegmentedMerge& fusao = *segmentos;

  FPasso.Zerar();
  FPasso.ConfigMarquee(true);
  FPasso.setTexto(t("Etapa 2: Juntando todos os dados..."));
  // Without a name, the output is named after the moment this stage starts.
  const std::string nome = FOptions.nomeArquivo.empty() ? OutputNaming::GetTimestamp() : FOptions.nomeArquivo;
  // The output waits to land until every source has proved to read as the
  // whole-text merge reads it.
  TFileHold espera;
  {
    TSegmentedText texto(fusao);
    gconvert.SaveCsvToFile(texto, FOptions.formato, nome, FPastaSaida, true, &espera);
  }
  FPasso.ConfigMarquee(false);
  if (gconvert.gParar) {
    gconvert.gParar = false;
    log.LogAdd(lcErro, t("Processamento interrompido"));
    atualizarJanelaSaida();
    return TSegmentos::Parado;
  }
  if (fusao.failed()) return TSegmentos::NaoDa;

  // Everything is written: the log tells the run as the whole-text path would.
  anunciarSegmentosLidos(arquivos, FOptions.formato);
  anunciarFusao(FOptions.nomeArquivo);
  try {
    espera.land([this](const std::filesystem::path& p) {
      if (gconvert.gOnFileWritten) gconvert.gOnFileWritten(p);
    });
  } catch (const std::exception& e) {
    log.LogAdd(lcErro, t("Erro ao salvar CSV: ") + e.what());
  }
  atualizarJanelaSaida();
  log.LogExtraOK();
  FPasso.setTexto(t("Etapa 2: Concluída"));
  return TSegmentos::Feito;
}

void TStructuredRun::fundirTudo() {
  TMemoLog& log = FServices.log;
  // Without a name, the output is named after the moment this stage starts.
  const std::string nome = FOptions.nomeArquivo.empty() ? OutputNaming::GetTimestamp() : FOptions.nomeArquivo;
  std::vector<TTextLayout> layouts;
  std::vector<std::string> buffer = iniciarFusao(FOptions.nomeArquivo, &layouts);
  // The merge releases each source's text as soon as it is done with it,
  // and the output is written while the merge goes on.
  std::unique_ptr<TTextSource> merged = gconvert.MergeMultiTableCSVStream(buffer, &layouts);
  gconvert.SaveCsvToFile(*merged, FOptions.formato, nome, FPastaSaida, true);
  atualizarJanelaSaida();
  log.LogExtraOK();
  FPasso.setTexto(t("Etapa 2: Concluída"));
}

bool TStructuredRun::umPorArquivo() {
  TMemoLog& log = FServices.log;
  log.LogAdd(lcImportante, t("Gerar um arquivo de saída para cada arquivo de origem"));
  FPasso.Zerar();
  FPasso.ConfigMaxValue(static_cast<int>(FArquivos.size()));
  FPasso.setTexto(t("Etapa 2: Conversão para o formato de arquivo final"));
  FPasso.ConfigMarquee(false);
  for (auto& a : FArquivos) {
    if (gconvert.gParar) {
      gconvert.gParar = false;
      return false;
    }
    std::string nome(text::lastComponent(a.arquivo));
    FPasso.Step("", 1);
    FPasso.setTexto(t("Processando ") + nome);
    log.LogAdd(lcPreto, t("Convertendo de ") + nome + t(" para... "));
    std::string saida = gconvert.SaveCsvToFile(a.dados, FOptions.formato, a.arquivo, FPastaSaida, true);
    log.LogExtra(lcSucesso, std::string(text::lastComponent(saida)), false);
    std::string().swap(a.dados);
    atualizarJanelaSaida();
  }
  return true;
}

}  // namespace qm
