#pragma once
#include <memory>
#include <string_view>

#include "engine/TSegmentedMerge.h"
#include "engine/TTextSource.h"

namespace qm {

// A segmented merge read as a text source: a writer takes the merged text
// view by view, and each part goes back to be reused once the writer has
// moved past it.
class TSegmentedText : public TTextSource {
 public:
  explicit TSegmentedText(TSegmentedMerge& merge) : FMerge(merge) {}
  bool next(std::string_view& piece) override {
    while (FAt == FPart.size()) {
      FAlive.reset();
      if (!FMerge.next(FPart, FAlive, FLines)) return false;
      FAt = 0;
    }
    piece = FPart[FAt++];
    return true;
  }

 private:
  TSegmentedMerge& FMerge;
  TTextViews FPart;
  std::shared_ptr<const void> FAlive;
  std::size_t FLines = 0;
  std::size_t FAt = 0;
};

}  // namespace qm
