#include "core/TBackgroundPrefault.h"

#include "core/Prefault.h"

namespace qm {

namespace {
constexpr std::size_t kChunk = 2u << 20;
// Buffers being filled right now: each owner keeps a core busy, so a helper
// is started only while there is a core left for it.
std::atomic<unsigned> gOwners{0};
}  // namespace

TBackgroundPrefault::TBackgroundPrefault(char* base, std::size_t len) : FBase(base), FLen(len), FLow(len) {
  if (len < kMinimum) return;
  FOwner = true;
  const unsigned owners = gOwners.fetch_add(1) + 1;
  if (2 * owners > std::thread::hardware_concurrency()) return;
  try {
    FThread = std::thread([this] { work(); });
  } catch (...) {
    // No thread to spare: the owner faults everything in as it goes.
  }
}

void TBackgroundPrefault::work() {
  std::size_t low = FLen;
  while (!FStop.load(std::memory_order_relaxed)) {
    const std::size_t frontier = FFrontier.load(std::memory_order_acquire);
    if (low <= frontier + kChunk) break;
    const std::size_t from = low - kChunk;
    prefault(FBase + from, low - from);
    low = from;
    FLow.store(low, std::memory_order_release);
  }
}

void TBackgroundPrefault::cover(std::size_t from, std::size_t to) {
  if (to > FLen) to = FLen;
  if (from >= to) return;
  FFrontier.store(to, std::memory_order_release);
  const std::size_t low = FLow.load(std::memory_order_acquire);
  if (low > from) prefault(FBase + from, (low < to ? low : to) - from);
}

void TBackgroundPrefault::stop() {
  if (FThread.joinable()) {
    FStop.store(true, std::memory_order_relaxed);
    FThread.join();
  }
  if (FOwner) gOwners.fetch_sub(1);
  FOwner = false;
}

}  // namespace qm
