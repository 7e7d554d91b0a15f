#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace qm {

// Raw deflate of bytes that come in pieces, with their CRC-32, for a zip
// part. A part larger than one chunk is deflated on a second thread while
// the caller makes the next chunk, at most two chunks behind, so the caller
// waits for the deflater only when it runs ahead of it; a small part is
// deflated on the caller's thread. Either way the sink gets the deflated
// bytes in order, from one thread at a time, and the caller learns of a
// failure of the sink at its next write() or at finish().
class TDeflateStream {
 public:
  using TSink = std::function<void(std::string_view)>;

  // `level` is zlib's, 1 (fastest) to 9 (smallest).
  TDeflateStream(int level, TSink sink);
  // Drops what is not deflated yet; the sink gets nothing more.
  ~TDeflateStream();
  TDeflateStream(const TDeflateStream&) = delete;
  TDeflateStream& operator=(const TDeflateStream&) = delete;

  void write(std::string_view bytes);
  // Deflates what is left and ends the stream; throws what the sink threw.
  void finish();

  // Bytes written so far; the CRC and the deflated size once finished.
  std::uint64_t inSize() const { return FIn; }
  std::uint32_t crc() const { return FCrc; }
  std::uint64_t outSize() const { return FOut; }

 private:
  static constexpr std::size_t kChunk = 1 << 20;
  static constexpr std::size_t kQueued = 2;

  void handOver();
  void work();
  void deflateChunk(const std::string& chunk, bool last);
  void stopWorker();

  struct TZ;
  std::unique_ptr<TZ> FZ;
  TSink FSink;
  std::string FChunk;          // filled by the caller
  std::string FOutBuf;         // deflated bytes on their way to the sink
  std::uint32_t FCrc = 0;
  std::uint64_t FIn = 0, FOut = 0;
  bool FFinished = false;

  // The hand-over to the deflater's thread, started with the first full chunk.
  std::thread FWorker;
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::deque<std::string> FQueue;  // chunks waiting; an empty one ends the stream
  std::deque<std::string> FSpare;  // chunks done with, kept for their room
  bool FQuit = false, FDone = false;
  std::exception_ptr FError;
};

}  // namespace qm
