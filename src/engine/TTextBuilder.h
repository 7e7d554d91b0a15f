#pragma once
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "core/Prefault.h"
#include "core/TBackgroundPrefault.h"

namespace qm {

// Append-only text buffer for the hot loops: room is reserved once from an
// estimate and opened a step at a time (as long as what is written, at most
// a few megabytes), so an append is a bounds check and a copy and no more
// memory is touched than is written. Past the estimate the room doubles, so
// a buffer stays in proportion to its text, small or large. The finished
// text is handed over without a copy. A large buffer is faulted in from its
// far end by a helper thread while the front fills.
class TTextBuilder {
 public:
  // `expected`: the room to keep; `likely`, when smaller: what will probably be written.
  explicit TTextBuilder(std::size_t expected = 0, std::size_t likely = static_cast<std::size_t>(-1))
      : TTextBuilder(std::string(), expected, likely) {}
  // The same, writing over `reuse`: memory already faulted in costs far less
  // than fresh memory, so a buffer whose text is done with is worth keeping.
  // The old text is left in place as room already opened, so nothing is
  // cleared that is about to be written over.
  TTextBuilder(std::string&& reuse, std::size_t expected, std::size_t likely = static_cast<std::size_t>(-1))
      : FBuf(std::move(reuse)) {
    if (expected < 256) expected = 256;
    if (FBuf.capacity() >= expected) {
      if (FBuf.size() < kStep) open(std::min(FBuf.capacity(), kStep));
      return;
    }
    FBuf.clear();
    FBuf.reserve(expected);
    adviseHuge(FBuf.data(), FBuf.capacity());
    if (FBuf.capacity() >= TBackgroundPrefault::kMinimum)
      FAhead = std::make_unique<TBackgroundPrefault>(FBuf.data(), FBuf.capacity(), likely);
    open(std::min(FBuf.capacity(), kStep));
  }
  ~TTextBuilder() { FAhead.reset(); }
  TTextBuilder(TTextBuilder&& o) noexcept { *this = std::move(o); }
  TTextBuilder& operator=(TTextBuilder&& o) noexcept {
    // The helpers work on the buffers: both stop before either buffer moves.
    FAhead.reset();
    o.FAhead.reset();
    FBuf = std::move(o.FBuf);
    FLen = o.FLen;
    o.FLen = 0;
    return *this;
  }
  TTextBuilder(const TTextBuilder&) = delete;
  TTextBuilder& operator=(const TTextBuilder&) = delete;

  void append(std::string_view s) {
    ensure(s.size());
    std::memcpy(FBuf.data() + FLen, s.data(), s.size());
    FLen += s.size();
  }
  // Room for n more bytes at the end, to be written and then counted in with advance.
  char* room(std::size_t n) {
    ensure(n);
    return FBuf.data() + FLen;
  }
  void advance(std::size_t n) { FLen += n; }
  void push(char c) {
    ensure(1);
    FBuf[FLen++] = c;
  }
  std::size_t size() const { return FLen; }
  char* data() { return FBuf.data(); }
  const char* data() const { return FBuf.data(); }
  void truncate(std::size_t n) { FLen = n; }  // only ever shrinks
  std::string_view view() const { return std::string_view(FBuf.data(), FLen); }
  std::string take() {
    FAhead.reset();
    FBuf.resize(FLen);
    FLen = 0;
    return std::move(FBuf);
  }

 private:
  void ensure(std::size_t n) {
    if (FBuf.size() - FLen < n) grow(n);
  }
  void grow(std::size_t n) {
    const std::size_t need = FLen + n;
    if (need > FBuf.capacity()) {
      FAhead.reset();  // the buffer is about to move
      FBuf.reserve(std::max(need, 2 * FBuf.capacity()));
      adviseHuge(FBuf.data(), FBuf.capacity());
    }
    // A step ahead as long as the text so far: a small text opens little
    // room, a large one a few megabytes at a time.
    open(std::min(FBuf.capacity(), need + std::min(need, kStep)));
  }
  // Makes the buffer `size` long; the new part is faulted in at once. It is
  // not cleared: every byte of it is written before it is read.
  void open(std::size_t size) {
    if (FAhead) FAhead->cover(FBuf.size(), size);
    else prefault(FBuf.data() + FBuf.size(), size - FBuf.size());
#if defined(__cpp_lib_string_resize_and_overwrite)
    FBuf.resize_and_overwrite(size, [](char*, std::size_t n) { return n; });
#else
    FBuf.resize(size);
#endif
  }
  static constexpr std::size_t kStep = 4u << 20;
  std::string FBuf;
  std::size_t FLen = 0;
  std::unique_ptr<TBackgroundPrefault> FAhead;  // declared last: stops before the buffer goes
};

}  // namespace qm
