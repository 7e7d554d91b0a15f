#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "core/Prefault.h"
#include "engine/TTextPieces.h"

namespace qm {

// Output text built in chunks of a few megabytes, each ending at a line
// break: memory comes in small blocks that can reuse what the sources give
// back, and nothing is ever copied to grow.
class TChunkedText {
 public:
  static constexpr std::size_t kChunk = 4u << 20;
  using Sink = std::function<void(std::string)>;

  TChunkedText() = default;
  // Every chunk that fills up goes to `sink` at once instead of staying here.
  explicit TChunkedText(Sink sink) : FSink(std::move(sink)) {}

  // n writable bytes at the end of the current chunk (a whole line or more).
  char* extend(std::size_t n) {
    if (FPieces.empty() || FPieces.back().capacity() - FPieces.back().size() < n) {
      if (FSink && !FPieces.empty()) {
        FSink(std::move(FPieces.back()));
        FPieces.pop_back();
      }
      FPieces.emplace_back();
      FPieces.back().reserve(n > kChunk ? n : kChunk);
      prefault(FPieces.back().data(), FPieces.back().capacity());
    }
    std::string& s = FPieces.back();
    std::size_t at = s.size();
    s.resize(at + n);
    return s.data() + at;
  }
  // Gives back the unused end of the last extend.
  void shrinkBy(std::size_t n) { FPieces.back().resize(FPieces.back().size() - n); }
  TTextPieces take() { return std::move(FPieces); }

 private:
  TTextPieces FPieces;
  Sink FSink;
};

}  // namespace qm
