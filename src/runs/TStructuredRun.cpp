#include "runs/TStructuredRun.h"

#include "core/TIdiomaCaptions.h"
#include "core/TMemoLog.h"
#include "core/TextUtils.h"
#include "engine/TOutputNaming.h"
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
  const std::string nome = FOptions.nomeArquivo.empty() ? TOutputNaming::GetTimestamp() : FOptions.nomeArquivo;
  anunciarFusao(FOptions.nomeArquivo);
  // The output is written while the merge goes on.
  const std::size_t writtenBefore = writtenCount();
  const int errorsBefore = log.errorCount();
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
  if (!saida.empty() && writtenCount() > writtenBefore) {
    log.LogExtraOK();
  } else if (gconvert.gParar) {
    // Stopped during the merge or the writing: noticed, the flag is cleared.
    gconvert.gParar = false;
    markStopped();
  } else if (log.errorCount() == errorsBefore) {
    // Nothing was written and nothing went wrong: no source held a table.
    log.LogAdd(lcErro, t("Nenhuma tabela com dados foi encontrada nos arquivos de origem"));
  }
  FPasso.setTexto(t("Etapa 2: Concluída"));
}

bool TStructuredRun::umPorArquivo() {
  TMemoLog& log = FServices.log;
  log.LogAdd(lcImportante, t("Gerar um arquivo de saída para cada arquivo de origem"));
  FPasso.Zerar();
  FPasso.ConfigMaxValue(static_cast<int>(FArquivos.size()));
  FPasso.setTexto(t("Etapa 2: Conversão para o formato de arquivo final"));
  FPasso.ConfigMarquee(false);
  int withoutTable = 0;
  for (auto& a : FArquivos) {
    if (gconvert.gParar) {
      gconvert.gParar = false;
      markStopped();
      return false;
    }
    std::string nome(text::lastComponent(a.arquivo));
    FPasso.Step("", 1);
    FPasso.setTexto(t("Processando ") + nome);
    log.LogAdd(lcPreto, t("Convertendo de ") + nome + t(" para... "));
    const std::size_t writtenBefore = writtenCount();
    const int errorsBefore = log.errorCount();
    // A source whose text holds nothing but blanks (a JSON document with no
    // rows) has no table for any writer: no file is made of it.
    if (text::trim(a.dados).empty()) {
      ++withoutTable;
      log.LogAdd(lcAlerta, t("O arquivo ") + nome + t(" não contém nenhuma tabela"));
      std::string().swap(a.dados);
      continue;
    }
    std::string saida;
    try {
      saida = gconvert.SaveCsvToFile(a.dados, FOptions.formato, a.arquivo, FPastaSaida);
    } catch (const TRunStopped&) {
      // A writer that honours the stop request left nothing behind.
      gconvert.gParar = false;
      markStopped();
      atualizarJanelaSaida();
      return false;
    }
    // Only a file that was written is named; a source that gave no table
    // gives no file, and says so.
    if (!saida.empty() && writtenCount() > writtenBefore) {
      log.LogExtra(lcSucesso, std::string(text::lastComponent(saida)), false);
    } else if (!saida.empty() && log.errorCount() == errorsBefore) {
      ++withoutTable;
      log.LogAdd(lcAlerta, t("O arquivo ") + nome + t(" não contém nenhuma tabela"));
    }
    std::string().swap(a.dados);
    atualizarJanelaSaida();
  }
  // A run that wrote nothing at all failed, even if only for want of tables.
  if (withoutTable > 0 && writtenCount() == 0)
    log.LogAdd(lcErro, t("Nenhuma tabela com dados foi encontrada nos arquivos de origem"));
  return true;
}

}  // namespace qm
