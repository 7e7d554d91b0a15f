#include "runs/TPieceCutter.h"

#include <algorithm>

#include "core/TMeuProgress.h"
#include "core/TextUtils.h"

namespace qm {

void TPieceCutter::flushRun() {
  if (FRunB != FRunE) FPiece.parts.emplace_back(FRunB, static_cast<std::size_t>(FRunE - FRunB));
  FRunB = FRunE = nullptr;
}

void TPieceCutter::add(std::string_view line) {
  flushRun();
  FPiece.parts.push_back(line);
  ++FPiece.lines;
}

void TPieceCutter::hold(const std::shared_ptr<const void>& keepAlive) {
  if (keepAlive && (FPiece.keepAlive.empty() || FPiece.keepAlive.back() != keepAlive))
    FPiece.keepAlive.push_back(keepAlive);
}

void TPieceCutter::startPiece() {
  // The first piece starts with the merged text's own marker and header.
  const bool withHeader = FHeader == TPieceHeader::EveryPiece || (!FFirst && FHeader == TPieceHeader::Repeated);
  if (withHeader || !FFirst) add(FMarker);
  if (withHeader) add(FHeaderLine);
  FStartLines = FPiece.lines;
}

bool TPieceCutter::feed(const TTextViews& part, const std::shared_ptr<const void>& keepAlive, std::size_t lines) {
  for (std::size_t k = 0; k < part.size(); ++k) {
    std::size_t here = kUnknown;
    if (lines != kUnknown) {
      // Only the last view's lines are the ones left over; the others are counted.
      here = k + 1 == part.size() ? lines : text::countLines(part[k]);
      lines = here <= lines ? lines - here : kUnknown;
    }
    if (!part[k].empty() && !feed(part[k], keepAlive, here)) return false;
  }
  return true;
}

bool TPieceCutter::feed(std::string_view part, const std::shared_ptr<const void>& keepAlive, std::size_t lines) {
  // The marker and header lines: the first two lines of the text.
  if (FSeen < 2) {
    text::TLineReader r(part);
    std::string_view line;
    while (FSeen < 2 && r.next(line)) {
      (FSeen++ == 0 ? FMarker : FHeaderLine).assign(line);
    }
    if (FSeen < 2) {
      // A piece cannot start before the header row is known: what came so
      // far (the marker line) waits for it.
      FHeld.append(part);
      if (!FHeld.empty() && FHeld.back() != '\n') FHeld += '\n';
      return !FStop;
    }
  }
  if (!FHeld.empty() && !cutHeld()) return false;
  return cut(part, keepAlive, lines);
}

bool TPieceCutter::cutHeld() {
  auto held = std::make_shared<const std::string>(std::move(FHeld));
  FHeld.clear();
  return cut(*held, held, kUnknown);
}

bool TPieceCutter::cut(std::string_view part, const std::shared_ptr<const void>& keepAlive, std::size_t lines) {
  std::size_t pos = 0;
  // Lines are counted 64 bytes at a time, never past the piece's end; with
  // someone watching the progress, in batches, between which progress and
  // the stop request are looked at.
  constexpr std::size_t kBatch = 4096;
  while (pos < part.size()) {
    if (FStop) return false;
    if (FPiece.lines >= FMaximum) {
      flushRun();
      FPiece.close = true;
      const int number = FPiece.number;
      FSink(std::move(FPiece));
      FPiece = TPiece{};
      FPiece.number = number + 1;
      FFirst = false;
    }
    if (FPiece.lines == 0) startPiece();
    const std::string_view rest = part.substr(pos);
    const auto room = static_cast<std::size_t>(std::max(FMaximum - FPiece.lines, 1LL));
    // Lines known to fit are taken whole; otherwise they are counted, in
    // batches when someone watches the progress.
    const text::TSkippedLines batch =
        lines != kUnknown && lines > 0 && lines <= room
            ? text::TSkippedLines{rest.size(), lines}
            : text::skipLines(rest, FProgress ? std::min<std::size_t>(room, kBatch) : room);
    if (lines != kUnknown) lines -= batch.lines;
    if (FRunE != rest.data()) {
      flushRun();
      FRunB = rest.data();
      hold(keepAlive);
    }
    FRunE = rest.data() + batch.offset;
    FPiece.lines += static_cast<long long>(batch.lines);
    pos += batch.offset;
    if (FProgress) FProgress->Step("", static_cast<int>(batch.lines));
  }
  flushRun();  // the next part may lie elsewhere
  return true;
}

void TPieceCutter::finish() {
  if (!FHeld.empty()) cutHeld();
  flushRun();
  bool empty = FPiece.lines == 0;
  if (!empty && FHeader == TPieceHeader::Repeated && !FFirst && FPiece.lines == FStartLines + 1) {
    std::string_view last = FPiece.parts.empty() ? std::string_view() : FPiece.parts.back();
    while (!last.empty() && (last.back() == '\n' || last.back() == '\r')) last.remove_suffix(1);
    const std::size_t nl = last.find_last_of("\r\n");
    if (nl != std::string_view::npos) last.remove_prefix(nl + 1);
    empty = last == "##/";
  }
  if (!empty) FSink(std::move(FPiece));
  FPiece = TPiece{};
}

}  // namespace qm
