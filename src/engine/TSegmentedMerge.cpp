#include "engine/TSegmentedMerge.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

#include "core/TMeuProgress.h"
#include "core/TextUtils.h"
#include "engine/TableMerger.h"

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

// A segment size that gives a text some sixteen segments, within bounds.
std::size_t segmentFor(std::size_t size) {
  return std::clamp<std::size_t>(size / 16, 4096, TSegmentedNormaliser::kSegment);
}

}  // namespace

struct TSegmentedMerge::Pool {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> spare;  // buffers done with, to be written over
  struct Ready {
    std::string text;
    TTextLayout layout;
  };
  std::map<std::size_t, Ready> ready;  // normalised, not yet taken, by index
  std::size_t nextIndex = 0;           // the next segment to be taken
  unsigned producers = 0;              // still at work
  bool failed = false;                 // a segment is not as the whole text would have it
  bool quit = false;                   // nothing more is wanted
};

TSegmentedMerge::TSegmentedMerge(std::string_view bytes, std::string_view nome, bool checkUtf8,
                                 const std::atomic<bool>& stop)
    : FNormaliser(bytes, ";", nome, checkUtf8, segmentFor(bytes.size())), FStop(stop),
      FPool(std::make_shared<Pool>()) {
  FExpected = bytes.size() / segmentFor(bytes.size()) + 1;
  FPool->spare.reserve(64);  // handed back from deleters, which must not fail
  if (!FNormaliser.usable()) return;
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
      if (!FNormaliser.nextSegment(seg)) break;
    }
    TTextLayout layout;
    bool ok = false;
    try {
      ok = FNormaliser.normalise(seg, buf, &layout);
    } catch (...) {
      // Out of memory, say: the caller takes the whole text, and meets it there if it must.
    }
    std::lock_guard lock(pool.mutex);
    if (!ok) {
      pool.failed = true;
      break;
    }
    pool.ready.emplace(seg.index, Pool::Ready{std::move(buf), layout});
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
  std::vector<std::string> texts(1);
  std::vector<TTextLayout> layouts(1);
  {
    Pool& pool = *FPool;
    std::unique_lock lock(pool.mutex);
    pool.changed.wait(lock, [&] {
      return pool.ready.count(pool.nextIndex) || pool.failed || pool.producers == 0 || FStop;
    });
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
    texts[0] = std::move(it->second.text);
    layouts[0] = it->second.layout;
    pool.ready.erase(it);
    ++pool.nextIndex;
    pool.changed.notify_all();
  }

  TMeuProgress quiet;
  quiet.gInativo = true;
  TableMerger merger(quiet, FStop);
  merger.setWorkers(1);
  std::size_t mergedLines = 0;
  auto merged =
      std::make_shared<TMergedText>(merger.mergePieces(TTextViews{texts[0]}, &texts, &mergedLines, &layouts));
  if (FStop) return false;
  // Whatever the merge kept goes back to the pool once the last holder of
  // the part lets go; small pieces of its own are not worth keeping.
  std::shared_ptr<Pool> pool = FPool;
  const std::size_t worth = FNormaliser.segment();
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
    text::LineReader r(v);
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
