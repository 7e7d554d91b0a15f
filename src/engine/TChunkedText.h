#pragma once
#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Prefault.h"

namespace qm {

// A piece of output text: bytes of its own, or, when `owned` is empty, a
// view of text that somebody else keeps alive.
struct TTextPiece {
  std::string owned;
  std::string_view view;
  std::string_view text() const { return owned.empty() ? view : std::string_view(owned); }
};

// Output text built in chunks of up to a few megabytes, each ending at a
// line break: memory comes in small blocks that can reuse what the sources
// give back, and nothing is ever copied to grow. Long runs of lines that
// already exist elsewhere can go in as views instead of copies. Chunks start
// small and double up to kChunk; one cut short by a view gives back the
// room it did not use, and the next starts in proportion to it, so a text
// of a few lines between views holds no more than it needs.
class TChunkedText {
 public:
  static constexpr std::size_t kChunk = 4u << 20;
  static constexpr std::size_t kFirstChunk = 16u << 10;
  using Sink = std::function<void(TTextPiece)>;

  TChunkedText() = default;
  // Every chunk that fills up goes to `sink` at once instead of staying here.
  explicit TChunkedText(Sink sink) : FSink(std::move(sink)) {}

  // n writable bytes at the end of the current chunk (a whole line or more).
  char* extend(std::size_t n) {
    if (FPieces.empty() || !FPieces.back().view.empty() ||
        FPieces.back().owned.capacity() - FPieces.back().owned.size() < n) {
      handOver();
      FPieces.emplace_back();
      std::string& s = FPieces.back().owned;
      s.reserve(n > FNextChunk ? n : FNextChunk);
      prefault(s.data(), s.capacity());
      FNextChunk = std::min(kChunk, 2 * FNextChunk);
    }
    std::string& s = FPieces.back().owned;
    std::size_t at = s.size();
    s.resize(at + n);
    return s.data() + at;
  }
  // Gives back the unused end of the last extend.
  void shrinkBy(std::size_t n) { FPieces.back().owned.resize(FPieces.back().owned.size() - n); }
  // Whole lines that stay where they are for as long as the text is read.
  void appendView(std::string_view lines) {
    if (lines.empty()) return;
    handOver();
    FPieces.push_back({{}, lines});
    handOver();
  }
  std::vector<TTextPiece> take() {
    closeChunk();
    std::vector<TTextPiece> all = std::move(FPieces);
    FPieces.clear();
    return all;
  }

 private:
  // The last chunk is done with: one filled less than half gives back its
  // room (what it holds is copied into a block of its size), and the next
  // chunk starts at twice what it held.
  void closeChunk() {
    if (FPieces.empty() || !FPieces.back().view.empty()) return;
    std::string& s = FPieces.back().owned;
    if (s.size() >= s.capacity() / 2) return;
    FNextChunk = std::clamp(2 * s.size(), kFirstChunk, kChunk);
    s.shrink_to_fit();
  }
  // With a sink, the pieces so far go to it, unless the last is empty.
  void handOver() {
    closeChunk();
    if (!FSink) return;
    for (auto& p : FPieces)
      if (!p.text().empty()) FSink(std::move(p));
    FPieces.clear();
  }

  std::vector<TTextPiece> FPieces;
  Sink FSink;
  std::size_t FNextChunk = kFirstChunk;
};

}  // namespace qm
