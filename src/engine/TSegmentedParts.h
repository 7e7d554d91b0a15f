#pragma once
#include <atomic>
#include <memory>

#include "engine/TMergeParts.h"
#include "engine/TSegmentedMerge.h"
#include "engine/TWholeMergeParts.h"
#include "engine/readers/TSegmentable.h"

namespace qm {

class TMeuProgress;

// The merged text of a lone large delimited source, made a segment at a
// time from its loaded bytes, which it keeps. Should a segment come out
// otherwise than the whole text would have it (the check made when the
// source was loaded rules that out), the rest of the text comes from the
// merge of the whole source instead: the parts read, in order, exactly as
// that merge, however they were made. An error of the merge, on whatever
// thread it arose, is thrown by next().
class TSegmentedParts : public TMergeParts {
 public:
  TSegmentedParts(std::unique_ptr<TSegmentable> source, TMeuProgress& progress, const std::atomic<bool>& stop);
  ~TSegmentedParts() override;

  bool next(TTextViews& part, std::shared_ptr<const void>& alive, std::size_t& lines) override;
  std::size_t totalLines() const override { return 0; }
  std::size_t expectedParts() const override;
  bool empty() const override;

 private:
  // Goes on from the merge of the whole source, past the lines handed out.
  void takeWhole();

  std::unique_ptr<TSegmentable> FSource;  // first: the segments read it
  TMeuProgress& FProgress;
  const std::atomic<bool>& FStop;
  std::unique_ptr<TSegmentedMerge> FSegments;
  std::unique_ptr<TWholeMergeParts> FWhole;
  std::size_t FExpected = 1;
  std::size_t FHanded = 0;  // lines handed out so far
};

}  // namespace qm
