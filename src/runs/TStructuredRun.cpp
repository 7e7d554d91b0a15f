#include "runs/TStructuredRun.h"

#include "core/TIdiomaCaptions.h"
#include "core/TMemoLog.h"
#include "core/TextUtils.h"
#include "engine/OutputNaming.h"
#include "engine/TRunStopped.h"

namespace qm {

void TStructuredRun::processarDados() {
  const TFinalizacao fim{*this};

  iniciar();
  logInicio();
  readSources(FOptions.arquivos, FOptions.xmlNode, FOptions.fundir ? TReadUse::Merge : TReadUse::EachOutput);
  abrirJanelaSaida(std::string(text::trim(FOptions.formato)));

  if (FOptions.fundir) {
    fundirTudo();
  } else if (!umPorArquivo()) {
    return;
  }

  atualizarDescricao(t("Conversão de ") + std::to_string(FOptions.arquivos.size()) + t(" arquivos para ") +
                     FOptions.formato);
  FServices.log.LogAdd(lcRoxo, t("Fim do processamento"));
  if (FServices.host) FServices.host->showInformation(t("Fim"), 1);
}

void TStructuredRun::fundirTudo() {
  TMemoLog& log = FServices.log;
  // Without a name, the output is named after the moment this stage starts.
  const std::string nome = FOptions.nomeArquivo.empty() ? OutputNaming::GetTimestamp() : FOptions.nomeArquivo;
  anunciarFusao(FOptions.nomeArquivo);
  // The output is written while the merge goes on.
  std::string saida;
  try {
    std::unique_ptr<TTextSource> merged = gconvert.MergeMultiTableCSV(*FFontes);
    saida = gconvert.SaveCsvToFile(*merged, FOptions.formato, nome, FPastaSaida);
  } catch (const TRunStopped&) {
    // Stopped during the merge: there is no merged text, and so no output;
    // the run goes on to its end.
  }
  atualizarJanelaSaida();
  // A save that failed has told why in the log; it is no success.
  if (!saida.empty()) log.LogExtraOK();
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
    std::string saida;
    try {
      saida = gconvert.SaveCsvToFile(a.dados, FOptions.formato, a.arquivo, FPastaSaida);
    } catch (const TRunStopped&) {
      // A writer that honours the stop request left nothing behind.
      gconvert.gParar = false;
      atualizarJanelaSaida();
      return false;
    }
    if (!saida.empty()) log.LogExtra(lcSucesso, std::string(text::lastComponent(saida)), false);
    std::string().swap(a.dados);
    atualizarJanelaSaida();
  }
  return true;
}

}  // namespace qm
