#include "runs/TStructuredRun.h"

#include "core/TIdiomaCaptions.h"
#include "core/TMemoLog.h"
#include "core/TextUtils.h"
#include "engine/OutputNaming.h"

namespace qm {

void TStructuredRun::processarDados() {
  struct Cleanup {
    TStructuredRun* run;
    ~Cleanup() { run->finalizarProgresso(); }
  } cleanup{this};

  iniciar();
  logInicio();
  lerArquivos(FOptions.arquivos, FOptions.xmlNode);
  const std::string formato(text::trim(FOptions.formato));
  abrirJanelaSaida(formato);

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
  FPasso.Zerar();
  FPasso.ConfigMaxValue(1);
  FPasso.setTexto(t("Etapa 2: Juntando todos os dados..."));
  FPasso.Step("", 1);
  log.LogAdd(lcImportante, t("Fundir todos os dados em um único arquivo: ") + FOptions.nomeArquivo);
  log.LogAdd(lcPreto, t("Processando fusão de dados Aguarde..."));

  std::vector<std::string> buffer;
  buffer.reserve(FArquivos.size());
  for (auto& a : FArquivos) buffer.push_back(std::move(a.dados));
  // The merge releases each source's text as soon as it is done with it,
  // and the output is written while the merge goes on.
  std::unique_ptr<TTextSource> merged = gconvert.MergeMultiTableCSVStream(buffer);

  std::string nome = FOptions.nomeArquivo.empty() ? OutputNaming::GetTimestamp() : FOptions.nomeArquivo;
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
