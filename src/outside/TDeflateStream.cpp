/*
 * Bytes from write() are gathered into 1 MiB chunks, and deflateChunk() turns each into raw
 * deflate output for the sink while chaining the CRC-32. The first full chunk starts a worker
 * thread. From then on handOver() queues chunks, the worker deflates them and returns their
 * buffers as spares, and finish() queues an empty chunk that ends the stream before joining the
 * worker. A part that never fills a chunk is deflated on the caller's thread in finish().
 */
#include "outside/TDeflateStream.h"

#include <zlib.h>

#include <stdexcept>

namespace qm {

struct TDeflateStream::TZ {
  z_stream s{};
};

TDeflateStream::TDeflateStream(int level, TSink sink) : FZ(std::make_unique<TZ>()), FSink(std::move(sink)) {
  // Raw deflate (negative window bits): the zip part carries no zlib header.
  if (deflateInit2(&FZ->s, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("the deflater cannot be started");
  // crc32 with a null buffer gives the starting value; deflateChunk chains each chunk onto it.
  FCrc = static_cast<std::uint32_t>(crc32(0L, Z_NULL, 0));
  FChunk.reserve(kChunk);
}

TDeflateStream::~TDeflateStream() {
  // The worker must be gone before deflateEnd, for it may still be inside deflate() on the same
  // stream.
  stopWorker();
  deflateEnd(&FZ->s);
}

void TDeflateStream::stopWorker() {
  if (!FWorker.joinable()) return;
  {
    std::lock_guard lock(FMutex);
    FQuit = true;
  }
  FChanged.notify_all();
  FWorker.join();
}

void TDeflateStream::write(std::string_view bytes) {
  if (FFinished) throw std::logic_error("write after the end of a deflated part");
  FIn += bytes.size();
  while (!bytes.empty()) {
    // For example, 1.5 MiB written into an empty chunk hands over one full chunk and leaves 0.5
    // MiB waiting.
    const std::size_t take = std::min(bytes.size(), kChunk - FChunk.size());
    FChunk.append(bytes.data(), take);
    bytes.remove_prefix(take);
    if (FChunk.size() == kChunk) handOver();
  }
}

void TDeflateStream::handOver() {
  // Started only here, so a part smaller than one chunk never gets a thread.
  if (!FWorker.joinable()) FWorker = std::thread([this] { work(); });
  std::string next;
  {
    std::unique_lock lock(FMutex);
    // With two chunks already queued the caller waits here; a worker failure also wakes it, so the
    // sink's error surfaces at this write().
    FChanged.wait(lock, [&] { return FQueue.size() < kQueued || FError; });
    if (FError) std::rethrow_exception(FError);
    FQueue.push_back(std::move(FChunk));
    // A spare keeps the room of a chunk already deflated, saving a fresh 1 MiB allocation; without
    // one, the reserve below makes it.
    if (!FSpare.empty()) {
      next = std::move(FSpare.front());
      FSpare.pop_front();
    }
  }
  FChanged.notify_all();
  next.clear();
  if (next.capacity() < kChunk) next.reserve(kChunk);
  FChunk = std::move(next);
}

void TDeflateStream::work() {
  try {
    for (;;) {
      std::string chunk;
      {
        std::unique_lock lock(FMutex);
        FChanged.wait(lock, [&] { return !FQueue.empty() || FQuit; });
        if (FQuit) return;
        chunk = std::move(FQueue.front());
        FQueue.pop_front();
      }
      // write() and finish() never hand over an empty data chunk, so an empty one can only be the
      // end marker.
      const bool last = chunk.empty();
      deflateChunk(chunk, last);
      {
        std::lock_guard lock(FMutex);
        if (FSpare.size() < kQueued) FSpare.push_back(std::move(chunk));
        if (last) FDone = true;
      }
      FChanged.notify_all();
      if (last) return;
    }
  } catch (...) {
    {
      std::lock_guard lock(FMutex);
      FError = std::current_exception();
    }
    FChanged.notify_all();
  }
}

void TDeflateStream::deflateChunk(const std::string& chunk, bool last) {
  z_stream& s = FZ->s;
  if (!chunk.empty()) {
    FCrc = static_cast<std::uint32_t>(
        crc32(FCrc, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(chunk.size())));
  }
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
  s.avail_in = static_cast<uInt>(chunk.size());
  // A 256 KiB output buffer, made once and reused for every chunk.
  if (FOutBuf.size() < (1u << 18)) FOutBuf.resize(1u << 18);
  int rc;
  do {
    s.next_out = reinterpret_cast<Bytef*>(FOutBuf.data());
    s.avail_out = static_cast<uInt>(FOutBuf.size());
    // With Z_NO_FLUSH the loop goes on while deflate filled the whole buffer; with Z_FINISH it
    // goes on until Z_STREAM_END.
    rc = deflate(&s, last ? Z_FINISH : Z_NO_FLUSH);
    if (rc == Z_STREAM_ERROR) throw std::runtime_error("the deflater failed");
    const std::size_t made = FOutBuf.size() - s.avail_out;
    if (made > 0) {
      FOut += made;
      FSink(std::string_view(FOutBuf.data(), made));
    }
  } while (last ? rc != Z_STREAM_END : s.avail_out == 0);
}

void TDeflateStream::finish() {
  if (FFinished) return;
  if (FWorker.joinable()) {
    // The rest goes the way of the chunks before it, then an empty chunk ends the stream.
    if (!FChunk.empty()) handOver();
    {
      std::unique_lock lock(FMutex);
      // The end marker obeys the same queue bound as a data chunk.
      FChanged.wait(lock, [&] { return FQueue.size() < kQueued || FError; });
      if (!FError) FQueue.emplace_back();
    }
    FChanged.notify_all();
    {
      std::unique_lock lock(FMutex);
      FChanged.wait(lock, [&] { return FDone || FError; });
    }
    FWorker.join();
    if (FError) std::rethrow_exception(FError);
  } else {
    deflateChunk(FChunk, false);
    deflateChunk(std::string(), true);
  }
  FFinished = true;
  // Assigning a new string frees the chunk's 1 MiB of room.
  FChunk = std::string();
}

}  // namespace qm
