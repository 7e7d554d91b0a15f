// The UTF-8 check gives the same answer whatever slices the text comes in,
// and the same as a plain walk over the bytes.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/TUtf8Check.h"

namespace {

// The rule, one byte at a time.
bool referenceValid(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

// Every vector width the machine offers must agree with the walk.
class TUtf8CheckPaths : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { qm::TUtf8Check::allowWideVectors(GetParam()); }
  void TearDown() override { qm::TUtf8Check::allowWideVectors(true); }
};

TEST_P(TUtf8CheckPaths, AnySlicingAgreesWithTheByteWalk) {
  std::mt19937 rng(7);
  const std::string pieces[] = {"a", "bc", "\xC3\xA7", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xC3", "\x80", "\xFF", "\n"};
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const int n = static_cast<int>(rng() % 300);
    // Mostly valid text; now and then a piece that breaks it.
    for (int i = 0; i < n; ++i) text += pieces[rng() % (round % 3 == 0 ? 9 : 5)];
    const bool expected = referenceValid(text);
    for (std::size_t slice :
         {std::size_t{1}, std::size_t{3}, std::size_t{33}, std::size_t{64}, std::size_t{100}, text.size() + 1}) {
      qm::TUtf8Check check;
      for (std::size_t pos = 0; pos < text.size(); pos += slice)
        check.feed(std::string_view(text).substr(pos, slice));
      EXPECT_EQ(check.finish(), expected) << "round " << round << " slice " << slice;
    }
  }
}

// A sequence cut by the end of a long run of bytes, or a stray byte deep in
// one, is found wherever it falls against the 32- and 64-byte blocks.
TEST_P(TUtf8CheckPaths, SequencesAcrossBlockEdges) {
  const std::string cases[][2] = {
      {"\xC3\xA9", ""}, {"\xE2\x82\xAC", ""}, {"\xF0\x9F\x98\x80", ""},   // whole
      {"\xC3", "x"},     {"\xE2\x82", "x"},     {"\xF0\x9F\x98", "x"},        // cut short
      {"\x80", ""},      {"\xF8\x80\x80\x80", ""}, {"\xC3\xA9\xA9", ""}};  // stray
  for (const auto& c : cases) {
    const bool expected = referenceValid(c[0] + c[1]);
    for (std::size_t at = 0; at < 100; ++at) {
      std::string text = std::string(at, 'a') + c[0] + c[1] + std::string(70, 'b');
      qm::TUtf8Check whole;
      whole.feed(text);
      EXPECT_EQ(whole.finish(), expected) << "at " << at << " bytes " << c[0].size();
      qm::TUtf8Check sliced;
      sliced.feed(std::string_view(text).substr(0, 64));
      sliced.feed(std::string_view(text).substr(64));
      EXPECT_EQ(sliced.finish(), expected) << "sliced, at " << at << " bytes " << c[0].size();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, TUtf8CheckPaths, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Widest" : "Narrow"; });

}  // namespace
