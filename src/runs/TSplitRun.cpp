#include "runs/TSplitRun.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <stdexcept>

#include "core/TIdiomaCaptions.h"
#include "core/TMemoLog.h"
#include "core/TextUtils.h"
#include "engine/OutputNaming.h"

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
  if (g->log) FServices.log.LogAdd(lcPreto, t("Arquivo salvo: ") + g->nome);
}

void TSplitRun::aguardarTodas() {
  while (!FGravando.empty()) aguardarGravacao();
}

void TSplitRun::salvarPedaco(TTextViews partes, long long linhas, int ii, bool fechar) {
  std::time_t now = std::time(nullptr);
  std::tm tmv{};
  localtime_r(&now, &tmv);
  std::string nome = OutputNaming::ComporNomeArquivo(FOptions.mascara + FOptions.formato, tmv,
                                                     static_cast<int>(linhas), ii);
  if (fechar) partes.push_back("##/");
  // The log tells the pieces in order, each once it is written.
  while (FGravando.size() >= FEmVoo) aguardarGravacao();
  auto g = std::make_unique<TGravacao>();
  g->nome = nome;
  g->log = fechar;
  g->partes = std::move(partes);
  TGravacao* gp = g.get();
  g->feita = std::async(std::launch::async, [this, gp] {
    gconvert.SaveCsvToFile(gp->partes, FOptions.formato, gp->nome, FPastaSaida, false);
  });
  FGravando.push_back(std::move(g));
}

void TSplitRun::processarDadosSplit() {
  const TFinalizacao fim{*this};

  TMemoLog& log = FServices.log;
  iniciar();
  gconvert.gParar = false;
  logInicio();
  lerArquivos(FOptions.arquivos, FOptions.xmlNode, true);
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

    // The marker and header lines: the first two lines of the merged text.
    std::string_view marcador, cabecalho, linha;
    {
      int got = 0;
      for (const auto& p : merged.views) {
        text::LineReader r(p);
        while (got < 2 && r.next(linha)) (got++ == 0 ? marcador : cabecalho) = linha;
        if (got == 2) break;
      }
    }

    // Pieces with different numbers never compete for a file name, so two can
    // be written at once; otherwise one at a time keeps the names in order.
    FEmVoo = FOptions.mascara.find("ii") != std::string::npos ? 2 : 1;
    TTextViews pedaco;  // the piece's lines, as views of the merged text
    long long linhas = 0;
    int ii = 1;
    bool primeiro = true;
    // Lines that follow one another in the merged text go into the piece as one view.
    const char* runB = nullptr;
    const char* runE = nullptr;
    auto flushRun = [&] {
      if (runB != runE) pedaco.emplace_back(runB, static_cast<std::size_t>(runE - runB));
      runB = runE = nullptr;
    };
    auto add = [&](std::string_view l) {
      flushRun();
      pedaco.push_back(l);
      ++linhas;
    };
    // Lines are taken in batches counted 64 bytes at a time; a batch never
    // runs past the piece's end, and progress and the stop request are
    // looked at between batches.
    constexpr long long kLote = 4096;
    for (const auto& parte : merged.views) {
      std::size_t pos = 0;
      while (pos < parte.size()) {
        if (gconvert.gParar) return interromper();
        if (linhas >= maximo) {
          flushRun();
          salvarPedaco(std::move(pedaco), linhas, ii, true);
          pedaco.clear();
          linhas = 0;
          ++ii;
          primeiro = false;
        }
        if (linhas == 0) {
          if (FOptions.cabecalho) {
            add(marcador);
            add(cabecalho);
          } else if (!primeiro) {
            add(marcador);
          }
        }
        const std::string_view resto = parte.substr(pos);
        const text::TSkippedLines lote =
            text::skipLines(resto, static_cast<std::size_t>(std::clamp(maximo - linhas, 1LL, kLote)));
        if (runE != resto.data()) {
          flushRun();
          runB = resto.data();
        }
        runE = resto.data() + lote.offset;
        linhas += static_cast<long long>(lote.lines);
        pos += lote.offset;
        FPasso.Step("", static_cast<int>(lote.lines));
      }
    }
    flushRun();
    if (linhas > 0) salvarPedaco(std::move(pedaco), linhas, ii, false);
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
