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

bool TPieceCutter::feed(const TTextViews& parte, const std::shared_ptr<const void>& vivo, std::size_t lines) {
  for (std::size_t k = 0; k < parte.size(); ++k) {
    std::size_t here = kUnknown;
    if (lines != kUnknown) {
      // Only the last view's lines are the ones left over; the others are counted.
      here = k + 1 == parte.size() ? lines : text::countLines(parte[k]);
      lines = here <= lines ? lines - here : kUnknown;
    }
    if (!parte[k].empty() && !feed(parte[k], vivo, here)) return false;
  }
  return true;
}

bool TPieceCutter::feed(std::string_view parte, const std::shared_ptr<const void>& vivo, std::size_t lines) {
  std::size_t pos = 0;
  // The marker and header lines: the first two lines of the text.
  if (FVistas < 2) {
    text::LineReader r(parte);
    std::string_view linha;
    while (FVistas < 2 && r.next(linha)) {
      (FVistas++ == 0 ? FMarcador : FCabecalhoLinha).assign(linha);
    }
  }
  // Lines are counted 64 bytes at a time, never past the piece's end; with
  // someone watching the progress, in batches, between which progress and
  // the stop request are looked at.
  constexpr std::size_t kLote = 4096;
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
    const auto espaco = static_cast<std::size_t>(std::max(FMaximo - FPedaco.linhas, 1LL));
    // Lines known to fit are taken whole; otherwise they are counted, in
    // batches when someone watches the progress.
    const text::TSkippedLines lote =
        lines != kUnknown && lines > 0 && lines <= espaco
            ? text::TSkippedLines{resto.size(), lines}
            : text::skipLines(resto, FProgress ? std::min<std::size_t>(espaco, kLote) : espaco);
    if (lines != kUnknown) lines -= lote.lines;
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
