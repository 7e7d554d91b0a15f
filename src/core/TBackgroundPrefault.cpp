#include "core/TBackgroundPrefault.h"

#include <cstdint>

#include "core/Prefault.h"

namespace qm {

namespace {

constexpr std::size_t kChunk = 2u << 20;
// Buffers being filled right now: each owner keeps a core busy, so a helper
// is started only while there is a core left for it.
std::atomic<unsigned> gOwners{0};

// The offset at or after `at` where a page starts, so that the helper's part
// and the owner's meet on a page boundary; at most `len`.
std::size_t pageStart(const char* base, std::size_t at, std::size_t len) {
  if (at >= len) return len;
  const std::uintptr_t a = (reinterpret_cast<std::uintptr_t>(base) + at + kPageSize - 1) & ~(kPageSize - 1);
  const std::size_t off = static_cast<std::size_t>(a - reinterpret_cast<std::uintptr_t>(base));
  return off < len ? off : len;
}

}  // namespace

TBackgroundPrefault::TBackgroundPrefault(char* base, std::size_t len, std::size_t likely)
    : FBase(base), FLen(len), FTop(pageStart(base, likely, len)), FLow(FTop) {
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
  std::size_t low = FTop;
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
  // Whatever lies outside the helper's part, [low, FTop), is the owner's.
  const std::size_t low = FLow.load(std::memory_order_acquire);
  // Small pieces too: they are the seams where the owner meets the helper.
  if (low > from) prefault(FBase + from, (low < to ? low : to) - from, 0);
  if (to > FTop) {
    const std::size_t b = from > FTop ? from : FTop;
    prefault(FBase + b, to - b, 0);
  }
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
