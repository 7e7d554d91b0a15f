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
  TBackgroundPrefault(char* base, std::size_t len);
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
  std::atomic<std::size_t> FLow{0};       // the helper has faulted [FLow, FLen)
  std::atomic<std::size_t> FFrontier{0};  // the owner faults [0, FFrontier) itself
  std::atomic<bool> FStop{false};
  bool FOwner = false;  // counted among the buffers being filled
  std::thread FThread;
};

}  // namespace qm
