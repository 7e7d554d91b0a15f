/*
 * Hands over a merged text already held in memory as one part. The first next call yields its
 * views, a shared owner and its line count; every later call returns false.
 */
#pragma once
#include "engine/TMergeParts.h"
#include "engine/TMergedText.h"

namespace qm {

// A merged text made whole in memory, handed over as one part.
class TWholeMergeParts : public TMergeParts {
 public:
  TWholeMergeParts(TMergedText merged, std::size_t lines)
      : FMerged(std::make_shared<TMergedText>(std::move(merged))), FLines(lines) {}
  bool next(TTextViews& part, std::shared_ptr<const void>& alive, std::size_t& lines) override {
    if (FTaken) return false;
    FTaken = true;
    part = FMerged->views;
    // Sharing ownership keeps the viewed text alive for the caller even after this object is
    // destroyed.
    alive = FMerged;
    lines = FLines;
    return true;
  }
  std::size_t totalLines() const override { return FLines; }
  std::size_t expectedParts() const override { return 1; }
  bool empty() const override { return FLines < 2; }

 private:
  std::shared_ptr<TMergedText> FMerged;
  std::size_t FLines;
  bool FTaken = false;
};

}  // namespace qm
