#pragma once
#include <string_view>

#include "engine/TTextPieces.h"

namespace qm {

// A multi-table text handed over piece by piece, each piece whole lines that
// read as if joined by line breaks. A piece stays valid until the next call,
// so a writer can start on a text that is still being made.
class TTextSource {
 public:
  virtual ~TTextSource() = default;
  virtual bool next(std::string_view& piece) = 0;
};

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
