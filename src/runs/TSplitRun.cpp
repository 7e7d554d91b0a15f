#include "runs/TSplitRun.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <stdexcept>

#include "core/TIdiomaCaptions.h"
#include "core/TMemoLog.h"
#include "core/TextUtils.h"
#include "engine/TOutputNaming.h"
#include "engine/TViewsSource.h"
#include "engine/writers/TWriterFactory.h"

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

void TSplitRun::savePiece(TPiece piece) {
  std::time_t now = std::time(nullptr);
  std::tm tmv{};
  localtime_r(&now, &tmv);
  const std::string nome = TOutputNaming::ComporNomeArquivo(FOptions.mascara + FOptions.formato, tmv,
                                                           static_cast<int>(piece.lines), piece.number);
  if (piece.close) piece.parts.push_back("##/");
  TViewsSource parts(piece.parts);
  const std::string saida = gconvert.SaveCsvToFile(parts, FOptions.formato, nome, FPastaSaida);
  // A piece that could not be written has told why in the log: it was not saved.
  if (piece.close && !saida.empty()) FServices.log.LogAdd(lcPreto, t("Arquivo salvo: ") + nome);
}

void TSplitRun::processarDadosSplit() {
  const TFinalizacao fim{*this};

  TMemoLog& log = FServices.log;
  iniciar();
  gconvert.gParar = false;
  logInicio();
  readSources(FOptions.arquivos, FOptions.xmlNode, TReadUse::SplitMerge);
  abrirJanelaSaida(std::string(text::trim(FOptions.formato)));

  // A stop request ends the run; the pieces already written stay.
  auto interromper = [&] {
    gconvert.gParar = false;
    markStopped();
    log.LogAdd(lcErro, t("Processamento interrompido"));
    atualizarJanelaSaida();
  };
  try {
    anunciarFusao(FOptions.nomeArquivo);
    // However the engine read and merges, the parts read as one merged text.
    const std::unique_ptr<TMergeParts> merged = gconvert.MergeMultiTableCSVParts(*FFontes);
    FPasso.setTexto(t("Etapa 2: Concluída"));

    if (gconvert.gParar) return interromper();

    // Lines of the merged text when the merge knows them ahead; else its parts.
    const std::size_t total = merged->totalLines();
    FPasso.Zerar();
    FPasso.ConfigMaxValue(static_cast<int>(std::min<std::size_t>(total ? total : merged->expectedParts(), 0x7fffffff)));
    FPasso.setTexto(t("Etapa 3: Dividindo em arquivos..."));
    FPasso.Step("", 1);
    const long long maximo = lerQuantidade(FOptions.quantidade);
    if (merged->empty())
      throw std::runtime_error(t("Nenhuma tabela com dados foi encontrada nos arquivos de origem"));

    // Writers that name the columns from a table's first line need the
    // header row in every piece, or a piece's first record would name them.
    const TPieceHeader header = FOptions.cabecalho ? TPieceHeader::EveryPiece
                                : TWriterFactory::namesColumnsFromFirstLine(FOptions.formato)
                                    ? TPieceHeader::Repeated
                                    : TPieceHeader::MarkerOnly;
    TPieceCutter cutter(maximo, header, [this](TPiece p) { savePiece(std::move(p)); }, total ? &FPasso : nullptr,
                        gconvert.gParar);
    TTextViews parte;
    std::shared_ptr<const void> keepAlive;
    std::size_t linhas = 0;
    while (merged->next(parte, keepAlive, linhas)) {
      if (!cutter.feed(parte, keepAlive, linhas)) return interromper();
      if (!total) FPasso.Step("", 1);
    }
    keepAlive.reset();
    if (gconvert.gParar) return interromper();
    cutter.finish();

    log.LogAdd(lcRoxo, t("Processamento finalizado"));
    atualizarDescricao(t("Divisão de arquivos com até ") + FOptions.quantidade + t(" registros"));
    FPasso.setTexto(t("Etapa concluída"));
    atualizarJanelaSaida();
  } catch (...) {
    atualizarJanelaSaida();
    throw;
  }
}

}  // namespace qm
