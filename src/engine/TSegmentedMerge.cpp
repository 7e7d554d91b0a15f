#include "engine/TSegmentedMerge.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <vector>

#include "core/TMeuProgress.h"
#include "core/TextUtils.h"
#include "engine/TTableMerger.h"

namespace qm {

namespace {

constexpr std::string_view kClose = "##/\r\n";
// Segments normalised but not yet taken: enough to keep both cores busy.
constexpr std::size_t kAhead = 3;

// Drops the first `n` lines of `views`.
void skipFrontLines(TTextViews& views, std::size_t n) {
  std::size_t k = 0;
  for (; k < views.size() && n > 0; ++k) {
    const text::TSkippedLines s = text::skipLines(views[k], n);
    n -= s.lines;
    views[k].remove_prefix(s.offset);
    if (!views[k].empty()) break;
  }
  views.erase(views.begin(), views.begin() + static_cast<std::ptrdiff_t>(k));
}

}  // namespace

std::size_t TSegmentedMerge::segmentSizeFor(std::size_t total) {
  return std::clamp<std::size_t>(total / 16, 4096, TSegmentedNormaliser::kSegment);
}

struct TSegmentedMerge::Pool {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> spare;  // buffers done with, to be written over
  struct Ready {
    std::shared_ptr<TMergedText> merged;
    std::size_t lines = 0;  // of the merged text, as the merge counted them
  };
  std::map<std::size_t, Ready> ready;  // normalised, not yet taken, by index
  std::size_t nextIndex = 0;           // the next segment to be taken
  unsigned producers = 0;              // still at work
  bool failed = false;                 // a segment is not as the whole text would have it
  std::exception_ptr error;            // what went wrong on a producer's thread
  bool quit = false;                   // nothing more is wanted
};

TSegmentedMerge::TSegmentedMerge(std::vector<TSource> sources, const std::atomic<bool>& stop)
    : FStop(stop), FPool(std::make_shared<Pool>()) {
  start(std::move(sources));
}

void TSegmentedMerge::start(std::vector<TSource> sources) {
  std::size_t total = 0;
  for (const TSource& s : sources) total += s.bytes.size();
  FSegmentSize = segmentSizeFor(total);
  FExpected = total / FSegmentSize + sources.size();
  FPool->spare.reserve(64);  // handed back from deleters, which must not fail
  FUsable = !sources.empty();
  std::vector<std::string_view> headers;
  FNames.reserve(sources.size());  // the normalisers keep views of the names: they must not move
  for (TSource& s : sources) {
    FNames.push_back(std::move(s.nome));
    FNormalisers.push_back(
        std::make_unique<TSegmentedNormaliser>(s.bytes, ";", FNames.back(), s.checkUtf8, FSegmentSize));
    FUsable = FUsable && FNormalisers.back()->usable();
    headers.push_back(FNormalisers.back()->header());
  }
  if (!FUsable) return;
  FColumns = TTableMerger::columnsOf(headers);
  FPool->producers = 2;
  for (auto& p : FProducers) p = std::async(std::launch::async, [this] { produce(); });
}

TSegmentedMerge::~TSegmentedMerge() { stopProducers(); }

void TSegmentedMerge::stopProducers() {
  {
    std::lock_guard lock(FPool->mutex);
    FPool->quit = true;
    FPool->changed.notify_all();
  }
  for (auto& p : FProducers)
    if (p.valid()) p.get();
}

void TSegmentedMerge::produce() {
  Pool& pool = *FPool;
  for (;;) {
    std::string buf;
    TSegmentedNormaliser::TSegment seg;
    std::size_t source = 0, index = 0;
    {
      std::unique_lock lock(pool.mutex);
      pool.changed.wait(lock, [&] { return pool.ready.size() < kAhead || pool.quit; });
      if (pool.quit || pool.failed) break;
      if (!pool.spare.empty()) {
        buf = std::move(pool.spare.back());
        pool.spare.pop_back();
      }
    }
    {
      // Finding where a segment ends reads it; the taker must not wait for that.
      std::lock_guard cutting(FCutting);
      while (FSource < FNormalisers.size() && !FNormalisers[FSource]->nextSegment(seg)) ++FSource;
      if (FSource == FNormalisers.size()) break;
      source = FSource;
      index = FNextIndex++;
    }
    // The segment normalised, then merged alone under the columns of all
    // the sources, here, so that the taker only has to write it.
    Pool::Ready ready;
    bool ok = false;
    std::exception_ptr error;
    try {
      std::vector<std::string> texts(1);
      std::vector<TTextLayout> layouts(1);
      ok = FNormalisers[source]->normalise(seg, buf, &layouts[0]);
      if (ok) {
        texts[0] = std::move(buf);
        TMeuProgress quiet;
        quiet.gInativo = true;
        TTableMerger merger(quiet, FStop);
        merger.setWorkers(1);
        merger.setColumns(FColumns);
        ready.merged = std::make_shared<TMergedText>(
            merger.mergePieces(TTextViews{texts[0]}, &texts, &ready.lines, &layouts));
      }
    } catch (...) {
      // Out of memory, say: the taker gets it, as it would from the merge of the whole text.
      error = std::current_exception();
    }
    std::lock_guard lock(pool.mutex);
    if (error) {
      if (!pool.error) pool.error = error;
      break;
    }
    if (!ok) {
      pool.failed = true;
      break;
    }
    pool.ready.emplace(index, std::move(ready));
    pool.changed.notify_all();
  }
  std::lock_guard lock(pool.mutex);
  --pool.producers;
  pool.changed.notify_all();
}

bool TSegmentedMerge::next(TTextViews& part, std::shared_ptr<const void>& alive, std::size_t& lines) {
  part.clear();
  alive.reset();
  lines = 0;
  if (FDone || FFailed || FStop) return false;
  std::shared_ptr<TMergedText> merged;
  std::size_t mergedLines = 0;
  {
    Pool& pool = *FPool;
    std::unique_lock lock(pool.mutex);
    pool.changed.wait(lock, [&] {
      return pool.ready.count(pool.nextIndex) || pool.failed || pool.error || pool.producers == 0 || FStop;
    });
    if (pool.error) std::rethrow_exception(pool.error);
    const auto it = pool.ready.find(pool.nextIndex);
    if (it == pool.ready.end()) {
      if (pool.failed) FFailed = true;
      if (FFailed || FStop) return false;
      // Every segment was taken: the text ends with the closing line they all left out.
      FDone = true;
      part.push_back(kClose);
      lines = 1;
      return true;
    }
    merged = std::move(it->second.merged);
    mergedLines = it->second.lines;
    pool.ready.erase(it);
    ++pool.nextIndex;
    pool.changed.notify_all();
  }
  if (FStop) return false;
  // Whatever the merge kept goes back to the pool once the last holder of
  // the part lets go; small pieces of its own are not worth keeping.
  std::shared_ptr<Pool> pool = FPool;
  const std::size_t worth = FSegmentSize;
  alive = std::shared_ptr<const void>(merged.get(), [pool, merged, worth](const void*) mutable {
    std::lock_guard lock(pool->mutex);
    for (auto& s : merged->storage)
      if (s.capacity() >= worth) pool->spare.push_back(std::move(s));
    merged.reset();
  });

  // The segment's table without its closing line, and, after the first,
  // without the marker and header lines the first one gave.
  part = merged->views;
  std::string_view marker, header;
  std::size_t got = 0;
  for (const auto& v : part) {
    text::TLineReader r(v);
    std::string_view l;
    while (got < 2 && r.next(l)) (got++ == 0 ? marker : header) = l;
    if (got == 2) break;
  }
  // The merge counted the lines it wrote: the closing one is left out, and
  // so, after the first segment, are the marker and header lines.
  if (FFirst) {
    FMarker.assign(marker);
    FHeader.assign(header);
    FFirst = false;
    lines = mergedLines - 1;
  } else if (got < 2 || marker != FMarker || header != FHeader || mergedLines < 3) {
    FFailed = true;
  } else {
    skipFrontLines(part, 2);
    lines = mergedLines - 3;
  }
  while (!part.empty() && part.back().empty()) part.pop_back();
  if (FFailed || mergedLines < 1 || part.empty() || part.back().size() < kClose.size() ||
      part.back().substr(part.back().size() - kClose.size()) != kClose) {
    FFailed = true;
    part.clear();
    alive.reset();
    return false;
  }
  part.back().remove_suffix(kClose.size());
  if (part.back().empty()) part.pop_back();
  return true;
}

}  // namespace qm
