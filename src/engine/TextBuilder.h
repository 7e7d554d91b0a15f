#pragma once
#include <cstring>
#include <string>
#include <string_view>

namespace qm {

// Append-only text buffer for the hot loops: callers reserve room for a
// chunk, write through a raw pointer and commit what they wrote. The
// finished text is handed over without a copy.
class TextBuilder {
 public:
  explicit TextBuilder(std::size_t expected = 0) { FBuf.resize(expected < 256 ? 256 : expected); }

  char* reserve(std::size_t n) {
    if (FBuf.size() - FLen < n) grow(n);
    return FBuf.data() + FLen;
  }
  void commit(std::size_t n) { FLen += n; }
  void append(std::string_view s) {
    std::memcpy(reserve(s.size()), s.data(), s.size());
    FLen += s.size();
  }
  void push(char c) {
    *reserve(1) = c;
    ++FLen;
  }
  std::size_t size() const { return FLen; }
  char* data() { return FBuf.data(); }
  const char* data() const { return FBuf.data(); }
  void truncate(std::size_t n) { FLen = n; }
  std::string_view view() const { return std::string_view(FBuf.data(), FLen); }
  std::string take() {
    FBuf.resize(FLen);
    FLen = 0;
    return std::move(FBuf);
  }

 private:
  void grow(std::size_t n) {
    std::size_t want = FBuf.size() + FBuf.size() / 2;
    if (want < FLen + n) want = FLen + n;
    FBuf.resize(want);
  }
  std::string FBuf;
  std::size_t FLen = 0;
};

}  // namespace qm
