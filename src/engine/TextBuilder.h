#pragma once
#include <string>
#include <string_view>

namespace qm {

// Append-only text buffer for the hot loops. Capacity is reserved up front
// from an estimate and never zero-filled, so the big texts of a run touch
// their memory once; the finished text is handed over without a copy.
class TextBuilder {
 public:
  explicit TextBuilder(std::size_t expected = 0) { FBuf.reserve(expected); }

  void append(std::string_view s) {
    if (FBuf.capacity() - FBuf.size() < s.size()) grow(s.size());
    FBuf.append(s);
  }
  void push(char c) {
    if (FBuf.capacity() == FBuf.size()) grow(1);
    FBuf.push_back(c);
  }
  // n writable bytes at the end (their content is unspecified until written).
  char* extend(std::size_t n) {
    if (FBuf.capacity() - FBuf.size() < n) grow(n);
    std::size_t at = FBuf.size();
    FBuf.resize(at + n);  // within capacity: only clears bytes about to be overwritten
    return FBuf.data() + at;
  }
  std::size_t size() const { return FBuf.size(); }
  char* data() { return FBuf.data(); }
  const char* data() const { return FBuf.data(); }
  void truncate(std::size_t n) { FBuf.resize(n); }  // only ever shrinks
  std::string_view view() const { return FBuf; }
  std::string take() { return std::move(FBuf); }

 private:
  void grow(std::size_t n) {
    std::size_t want = FBuf.capacity() + FBuf.capacity() / 2;
    if (want < FBuf.size() + n) want = FBuf.size() + n;
    FBuf.reserve(want);
  }
  std::string FBuf;
};

}  // namespace qm
