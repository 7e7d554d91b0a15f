#pragma once
#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/TSegmentedNormaliser.h"
#include "engine/TTextPieces.h"

namespace qm {

// The merged text of one large delimited source, made a segment at a time:
// two cores normalise segments a few ahead while the caller takes them,
// merged, in order. A segment's memory is reused for a later one once the
// last holder of its part lets go. The parts read, in order, exactly as the
// merge of the whole source would; when the source turns out not to be one
// that segments give so (see TSegmentedNormaliser), next() says failed()
// and the caller must drop what it made of the parts and take the whole.
class TSegmentedMerge {
 public:
  // `bytes` must outlive this object and every part it hands out.
  TSegmentedMerge(std::string_view bytes, std::string_view nome, bool checkUtf8, const std::atomic<bool>& stop);
  ~TSegmentedMerge();
  TSegmentedMerge(const TSegmentedMerge&) = delete;
  TSegmentedMerge& operator=(const TSegmentedMerge&) = delete;

  // Whether the source can be tried at all.
  bool usable() const { return FNormaliser.usable(); }
  // Roughly how many parts there will be.
  std::size_t expectedParts() const { return FExpected; }
  // The next part of the merged text, whole lines, alive while `alive` is
  // held, and how many lines it has. False at the end, on a stop request,
  // or when failed().
  bool next(TTextViews& part, std::shared_ptr<const void>& alive, std::size_t& lines);
  bool failed() const { return FFailed; }

 private:
  struct Pool;
  void produce();
  void stopProducers();

  TSegmentedNormaliser FNormaliser;
  std::mutex FCutting;  // one producer at a time finds where the next segment ends
  const std::atomic<bool>& FStop;
  std::size_t FExpected = 1;
  std::shared_ptr<Pool> FPool;
  std::future<void> FProducers[2];
  std::string FMarker, FHeader;  // the first segment's, which every other must repeat
  bool FFirst = true;
  bool FDone = false;
  bool FFailed = false;
};

}  // namespace qm
