#pragma once
#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/TMergeParts.h"
#include "engine/TSegmentedNormaliser.h"
#include "engine/TTextPieces.h"

namespace qm {

// The merged text of large delimited sources, made a segment at a time:
// two cores normalise segments a few ahead while the caller takes them,
// merged, in order, under the columns of all the sources. A segment's
// memory is reused for a later one once the last holder of its part lets
// go. The parts read, in order, exactly as the merge of the whole sources
// would, provided every source is segmentable (TCsvNormaliser::segmentable);
// should a segment still come out otherwise, next() says failed(). An
// error on a normalising thread is thrown by next().
class TSegmentedMerge : public TMergeParts {
 public:
  struct TSource {
    std::string_view bytes;  // must outlive this object and every part it hands out
    std::string nome;        // the table's name
    bool checkUtf8 = false;  // the bytes must prove to be UTF-8
  };
  TSegmentedMerge(std::vector<TSource> sources, const std::atomic<bool>& stop);
  // One source.
  TSegmentedMerge(std::string_view bytes, std::string_view nome, bool checkUtf8, const std::atomic<bool>& stop)
      : TSegmentedMerge(std::vector<TSource>{TSource{bytes, std::string(nome), checkUtf8}}, stop) {}
  ~TSegmentedMerge() override;
  TSegmentedMerge(const TSegmentedMerge&) = delete;
  TSegmentedMerge& operator=(const TSegmentedMerge&) = delete;

  // The size of the segments texts of `total` bytes are cut into: some
  // sixteen of them, within bounds.
  static std::size_t segmentSizeFor(std::size_t total);

  // Whether the sources can be tried at all.
  bool usable() const { return FUsable; }
  // Roughly how many parts there will be.
  // The next part of the merged text, whole lines, alive while `alive` is
  // held, and how many lines it has. False at the end, on a stop request,
  // or when failed().
  bool next(TTextViews& part, std::shared_ptr<const void>& alive, std::size_t& lines) override;
  std::size_t totalLines() const override { return 0; }
  std::size_t expectedParts() const override { return FExpected; }
  bool empty() const override { return !FUsable; }
  bool failed() const { return FFailed; }
  // Whether every part was handed out, the closing line too.
  bool done() const { return FDone; }

 private:
  struct Pool;
  void start(std::vector<TSource> sources);
  void produce();
  void stopProducers();

  std::vector<std::unique_ptr<TSegmentedNormaliser>> FNormalisers;  // one a source
  std::vector<std::string> FNames;
  std::vector<std::string> FColumns;  // the merged columns of all the sources
  std::mutex FCutting;                // one producer at a time finds where the next segment ends
  std::size_t FSource = 0;            // the source segments are being cut from
  std::size_t FNextIndex = 0;         // the index the next segment cut gets
  std::size_t FSegmentSize = 0;
  bool FUsable = false;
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
