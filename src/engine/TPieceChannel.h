#pragma once
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "engine/TChunkedText.h"
#include "engine/TTextSource.h"

namespace qm {

// Pieces of one text passed from several producers to one consumer. Each
// producer fills a lane of its own, in order; the consumer reads lane after
// lane, waiting for pieces that are not made yet. A piece read is released
// at the next read, so finished parts of the text do not stay in memory.
// A producer that fails hands its error to the consumer, who gets it when
// it reaches that lane; a consumer that gives up cancels the producers.
class TPieceChannel : public TTextSource {
 public:
  explicit TPieceChannel(std::size_t lanes) : FLanes(lanes) {}

  // Thrown to a producer that pushes after the consumer gave up.
  struct TCancelled {};

  void push(std::size_t lane, TTextPiece piece) {
    {
      std::lock_guard lock(FMutex);
      if (FCancelled) throw TCancelled{};
      FLanes[lane].pieces.push_back(std::move(piece));
    }
    FReady.notify_one();
  }
  // The lane ends with an error, thrown to the consumer in its place.
  void fail(std::size_t lane, std::exception_ptr error) {
    {
      std::lock_guard lock(FMutex);
      FLanes[lane].error = std::move(error);
      FLanes[lane].closed = true;
    }
    FReady.notify_one();
  }
  void cancel() {
    std::lock_guard lock(FMutex);
    FCancelled = true;
  }
  void close(std::size_t lane) {
    {
      std::lock_guard lock(FMutex);
      FLanes[lane].closed = true;
    }
    FReady.notify_one();
  }

  bool next(std::string_view& piece) override {
    std::unique_lock lock(FMutex);
    FHolding = TTextPiece{};
    for (;;) {
      if (FLane >= FLanes.size()) return false;
      Lane& l = FLanes[FLane];
      if (!l.pieces.empty()) {
        FHolding = std::move(l.pieces.front());
        l.pieces.pop_front();
        piece = FHolding.text();
        return true;
      }
      if (l.error) std::rethrow_exception(l.error);
      if (l.closed) {
        ++FLane;
        continue;
      }
      FReady.wait(lock);
    }
  }

 private:
  struct Lane {
    std::deque<TTextPiece> pieces;
    bool closed = false;
    std::exception_ptr error;
  };
  std::mutex FMutex;
  std::condition_variable FReady;
  std::vector<Lane> FLanes;
  std::size_t FLane = 0;
  bool FCancelled = false;
  TTextPiece FHolding;
};

}  // namespace qm
