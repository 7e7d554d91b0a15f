#pragma once
#include "engine/TTextPieces.h"
#include "engine/TTextSource.h"

namespace qm {

// The pieces of a text already in memory.
class TViewsSource : public TTextSource {
 public:
  explicit TViewsSource(const TTextViews& views) : FViews(views) {}
  bool next(std::string_view& piece) override {
    if (FNext >= FViews.size()) return false;
    piece = FViews[FNext++];
    return true;
  }

 private:
  const TTextViews& FViews;
  std::size_t FNext = 0;
};

}  // namespace qm
