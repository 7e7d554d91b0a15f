#pragma once
#include <cstring>
#include <string>
#include <string_view>

namespace qm {

// Append-only text buffer for the hot loops: the buffer is sized once from
// an estimate and written through a raw pointer, so an append is a bounds
// check and a copy. The finished text is handed over without a copy.
class TextBuilder {
 public:
  explicit TextBuilder(std::size_t expected = 0) { FBuf.resize(expected < 256 ? 256 : expected); }

  void append(std::string_view s) {
    ensure(s.size());
    std::memcpy(FBuf.data() + FLen, s.data(), s.size());
    FLen += s.size();
  }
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
    FBuf.resize(FLen);
    FLen = 0;
    return std::move(FBuf);
  }

 private:
  void ensure(std::size_t n) {
    if (FBuf.size() - FLen < n) grow(n);
  }
  void grow(std::size_t n) {
    std::size_t want = FBuf.size() + FBuf.size() / 2;
    if (want < FLen + n) want = FLen + n;
    FBuf.resize(want);
  }
  std::string FBuf;
  std::size_t FLen = 0;
};

}  // namespace qm
