#include "engine/TSourceReading.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "engine/TCsvNormaliser.h"
#include "engine/TConvert.h"
#include "engine/TSegmentedParts.h"
#include "engine/TWholeMergeParts.h"
#include "engine/TTableMerger.h"

namespace qm {

namespace {

// Sources read on another thread go in batches of about this many bytes (or
// one larger source): a thread costs more than reading a small source, so
// small ones share one.
constexpr std::uintmax_t kAheadBatch = 1u << 20;

// The merged text handed over while it is being made, with the texts it is
// made of: they live as long as the merge may still read them.
class TOwningMergeStream : public TTextSource {
 public:
  bool next(std::string_view& piece) override { return merge && merge->next(piece); }

  std::vector<std::string> texts;
  std::vector<TTextLayout> layouts;
  std::unique_ptr<TTextSource> merge;  // last: its threads end before the texts go
};

}  // namespace

TSourceReading::TSourceReading(TConvert& engine, std::vector<std::string> paths, TReadUse use, std::string xmlNode)
    : FEngine(engine), FPaths(std::move(paths)), FUse(use), FXmlNode(std::move(xmlNode)) {
  FRead.reserve(FPaths.size());
}

// The reads still running on other threads are waited for (FAhead goes first).
TSourceReading::~TSourceReading() = default;

TReadContext TSourceReading::context() const {
  return TReadContext{&FEngine.gProgresso1, FEngine.gLog, &FEngine.gParar, FXmlNode};
}

void TSourceReading::launchAhead(std::size_t batches) {
  while (FAhead.size() < batches) {
    TBatch batch{FNextAhead, FNextAhead, {}};
    std::uintmax_t bytes = 0;
    // Only sources whose reader touches no shared state (no progress, no log).
    while (batch.end < FPaths.size() && bytes < kAheadBatch && FEngine.canReadConcurrently(FPaths[batch.end])) {
      std::error_code ec;
      const std::uintmax_t n = std::filesystem::file_size(FPaths[batch.end], ec);
      bytes += ec ? 0 : n;
      ++batch.end;
    }
    if (batch.end == batch.first) return;
    batch.reads = std::async(std::launch::async, [this, first = batch.first, end = batch.end] {
      std::vector<TAheadRead> reads(end - first);
      TReadContext ctx = context();
      for (std::size_t i = first; i < end; ++i) {
        try {
          reads[i - first].text = FEngine.readerOf(FPaths[i]).read(FPaths[i], ctx);
        } catch (...) {
          // The run ends at this source: the ones after it are not wanted.
          reads[i - first].error = std::current_exception();
          break;
        }
      }
      return reads;
    });
    FNextAhead = batch.end;
    FAhead.push_back(std::move(batch));
  }
}

void TSourceReading::readNext() {
  const std::size_t k = FRead.size();
  if (k >= FPaths.size()) throw std::logic_error("every source was read already");
  // While one source is read here, the next ones may already be read on
  // another thread; while this thread only waits, two batches of them are
  // read at once. A failure surfaces when its source's turn comes.
  auto takenAhead = [&] { return k >= FTakenFrom && k - FTakenFrom < FTaken.size(); };
  if (!takenAhead() && !FAhead.empty() && FAhead.front().first == k) {
    FTaken = FAhead.front().reads.get();
    FTakenFrom = k;
    FAhead.pop_front();
    launchAhead(2);
  }
  TSourceRead read;
  if (takenAhead()) {
    TAheadRead& ahead = FTaken[k - FTakenFrom];
    if (ahead.error) std::rethrow_exception(ahead.error);
    read.tables.push_back(std::move(ahead.text));
  } else {
    FNextAhead = k + 1;
    launchAhead(1);
    const std::string& path = FPaths[k];
    TReadContext ctx = context();
    const TSourceReader& reader = FEngine.readerOf(path);
    if (FUse != TReadUse::EachOutput && FPaths.size() == 1 && reader.concurrent()) {
      // A lone source has the second core to itself: a large one is read
      // in two halves, or kept loaded for a merge a segment at a time.
      if (FUse == TReadUse::SplitMerge) read.loaded = reader.readForSegments(path, ctx, read.tables);
      else read.tables = reader.readSegments(path, ctx);
    } else {
      read.tables.push_back(reader.read(path, ctx));
    }
  }
  FRead.push_back(std::move(read));
}

std::string TSourceReading::takeText(std::size_t k) {
  TSourceRead& read = FRead.at(k);
  // Read for outputs of their own, sources are read whole, as one table.
  if (read.loaded || read.tables.size() != 1) throw std::logic_error("a source read for a merge taken on its own");
  return std::move(read.tables.front().text);
}

void TSourceReading::takeTables(std::vector<std::string>& texts, std::vector<TTextLayout>& layouts) {
  for (TSourceRead& read : FRead) {
    if (read.loaded) read.tables.push_back(TCsvNormaliser::normaliseLoaded(std::move(read.loaded->bytes), read.loaded->nome));
    read.loaded.reset();
    for (TNormalisedText& t : read.tables) {
      texts.push_back(std::move(t.text));
      layouts.push_back(t.layout);
    }
    read.tables.clear();
  }
}

std::unique_ptr<TTextSource> TSourceReading::mergeStream(TMeuProgress& progress, const std::atomic<bool>& stop) {
  auto merged = std::make_unique<TOwningMergeStream>();
  takeTables(merged->texts, merged->layouts);
  // The merge may rewrite the texts in place and releases each as soon as it is done with it.
  merged->merge = TTableMerger(progress, stop)
                      .mergeStream(TTextViews(merged->texts.begin(), merged->texts.end()), &merged->texts,
                                   &merged->layouts);
  return merged;
}

std::unique_ptr<TMergeParts> TSourceReading::mergeParts(TMeuProgress& progress, const std::atomic<bool>& stop) {
  if (FRead.size() == 1 && FRead.front().loaded)
    return std::make_unique<TSegmentedParts>(std::move(FRead.front().loaded), progress, stop);
  std::vector<std::string> texts;
  std::vector<TTextLayout> layouts;
  takeTables(texts, layouts);
  std::size_t lines = 0;
  TMergedText merged =
      TTableMerger(progress, stop).mergePieces(TTextViews(texts.begin(), texts.end()), &texts, &lines, &layouts);
  return std::make_unique<TWholeMergeParts>(std::move(merged), lines);
}

}  // namespace qm
