#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace qm {

// Faults in a large buffer from its far end on a second thread while its
// owner fills it from the front. The first touch of fresh memory costs about
// as much as the work that fills it (the kernel zeroes every page), so on a
// machine with a spare core the two halves of that cost run side by side.
// The owner asks `cover` before it writes a stretch; the helper stops where
// the owner has reached, so no page is faulted twice on purpose. While other
// buffers are being filled on the other cores there is no core to spare,
// and the owner faults its pages in itself as before.
class TBackgroundPrefault {
 public:
  // Buffers smaller than this are faulted in faster than a thread starts.
  static constexpr std::size_t kMinimum = 32u << 20;

  TBackgroundPrefault() = default;
  // `likely`: how much of the buffer will probably be written; the helper
  // starts there, not at the end, so that room kept just in case is left
  // untouched unless the owner gets to it.
  TBackgroundPrefault(char* base, std::size_t len, std::size_t likely = static_cast<std::size_t>(-1));
  ~TBackgroundPrefault() { stop(); }
  TBackgroundPrefault(const TBackgroundPrefault&) = delete;
  TBackgroundPrefault& operator=(const TBackgroundPrefault&) = delete;

  // The owner is about to write [from, to) of the buffer (offsets): faults
  // in, on the calling thread, whatever part of it the helper has not.
  void cover(std::size_t from, std::size_t to);
  // Ends the helper; the buffer may then move or go.
  void stop();
  bool running() const { return FThread.joinable(); }

 private:
  void work();
  char* FBase = nullptr;
  std::size_t FLen = 0;
  std::size_t FTop = 0;                   // where the helper starts
  std::atomic<std::size_t> FLow{0};       // the helper has faulted [FLow, FTop)
  std::atomic<std::size_t> FFrontier{0};  // the owner faults [0, FFrontier) itself
  std::atomic<bool> FStop{false};
  bool FOwner = false;  // counted among the buffers being filled
  std::thread FThread;
};

}  // namespace qm
