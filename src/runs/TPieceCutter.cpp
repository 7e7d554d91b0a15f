#include "runs/TPieceCutter.h"

#include <algorithm>

#include "core/TMeuProgress.h"
#include "core/TextUtils.h"

namespace qm {

void TPieceCutter::flushRun() {
  if (FRunB != FRunE) FPedaco.partes.emplace_back(FRunB, static_cast<std::size_t>(FRunE - FRunB));
  FRunB = FRunE = nullptr;
}

void TPieceCutter::add(std::string_view linha) {
  flushRun();
  FPedaco.partes.push_back(linha);
  ++FPedaco.linhas;
}

void TPieceCutter::hold(const std::shared_ptr<const void>& vivo) {
  if (vivo && (FPedaco.vivos.empty() || FPedaco.vivos.back() != vivo)) FPedaco.vivos.push_back(vivo);
}

bool TPieceCutter::feed(std::string_view parte, const std::shared_ptr<const void>& vivo) {
  std::size_t pos = 0;
  // The marker and header lines: the first two lines of the text.
  if (FVistas < 2) {
    text::LineReader r(parte);
    std::string_view linha;
    while (FVistas < 2 && r.next(linha)) {
      (FVistas++ == 0 ? FMarcador : FCabecalhoLinha).assign(linha);
    }
  }
  // Lines are taken in batches counted 64 bytes at a time; a batch never
  // runs past the piece's end, and progress and the stop request are
  // looked at between batches.
  constexpr long long kLote = 4096;
  while (pos < parte.size()) {
    if (FStop) return false;
    if (FPedaco.linhas >= FMaximo) {
      flushRun();
      FPedaco.fechar = true;
      const int ii = FPedaco.ii;
      FSink(std::move(FPedaco));
      FPedaco = TPedaco{};
      FPedaco.ii = ii + 1;
      FPrimeiro = false;
    }
    if (FPedaco.linhas == 0) {
      if (FCabecalho) {
        add(FMarcador);
        add(FCabecalhoLinha);
      } else if (!FPrimeiro) {
        add(FMarcador);
      }
    }
    const std::string_view resto = parte.substr(pos);
    const text::TSkippedLines lote =
        text::skipLines(resto, static_cast<std::size_t>(std::clamp(FMaximo - FPedaco.linhas, 1LL, kLote)));
    if (FRunE != resto.data()) {
      flushRun();
      FRunB = resto.data();
      hold(vivo);
    }
    FRunE = resto.data() + lote.offset;
    FPedaco.linhas += static_cast<long long>(lote.lines);
    pos += lote.offset;
    if (FProgress) FProgress->Step("", static_cast<int>(lote.lines));
  }
  flushRun();  // the next part may lie elsewhere
  return true;
}

void TPieceCutter::finish() {
  flushRun();
  if (FPedaco.linhas > 0) FSink(std::move(FPedaco));
  FPedaco = TPedaco{};
}

}  // namespace qm
