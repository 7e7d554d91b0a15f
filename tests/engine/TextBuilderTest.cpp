#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/TBackgroundPrefault.h"
#include "engine/TTextBuilder.h"

namespace {

// A pattern that shows any byte written to the wrong place or lost.
char patternAt(std::size_t i) { return static_cast<char>('a' + (i * 7 + i / 4096) % 26); }

void fill(qm::TTextBuilder& b, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; i += 1000) {
    std::string chunk;
    for (std::size_t k = i; k < std::min(to, i + 1000); ++k) chunk += patternAt(k);
    b.append(chunk);
  }
}

void expectPattern(const std::string& s, std::size_t n) {
  ASSERT_EQ(s.size(), n);
  for (std::size_t i = 0; i < n; i += 4093) ASSERT_EQ(s[i], patternAt(i)) << "byte " << i;
  ASSERT_EQ(s[n - 1], patternAt(n - 1));
}

// Large builders fault their buffer in on a helper thread: the text must come
// out whole when it stays within the estimate, outgrows it (the buffer moves
// while the helper works on it), or the builder itself is moved.
TEST(TTextBuilder, LargeTextsComeOutWholeWhileTheBufferIsFaultedInAhead) {
  const std::size_t big = qm::TBackgroundPrefault::kMinimum + (3u << 20);
  {
    qm::TTextBuilder b(big);
    fill(b, 0, big);
    expectPattern(b.take(), big);
  }
  {
    qm::TTextBuilder b(big);
    fill(b, 0, big + (9u << 20));  // past the estimate: the buffer grows and moves
    expectPattern(b.take(), big + (9u << 20));
  }
  {
    qm::TTextBuilder a(big);
    fill(a, 0, 5u << 20);
    qm::TTextBuilder b(big);
    b = std::move(a);  // both helpers stop before either buffer changes hands
    fill(b, 5u << 20, 12u << 20);
    qm::TTextBuilder c(std::move(b));
    fill(c, 12u << 20, 20u << 20);
    expectPattern(c.take(), 20u << 20);
  }
}

// A builder holds room in proportion to its text: an estimate that falls
// short is outgrown by doubling, not by a fixed step of megabytes, so a run
// over many small sources does not cost megabytes for each.
TEST(TTextBuilder, RoomStaysInProportionToTheText) {
  struct Case {
    std::size_t expected, written;
  };
  const std::vector<Case> cases = {
      {0, 100},         {256, 1000},        {4600, 4700},          {4600, 9000},
      {4600, 60000},    {1000, 300000},     {64u << 10, 5u << 20}, {5u << 20, 1000},
  };
  for (const auto& c : cases) {
    qm::TTextBuilder b(c.expected);
    fill(b, 0, c.written);
    const std::string s = b.take();
    expectPattern(s, c.written);
    EXPECT_LE(s.capacity(), 2 * std::max({c.written, c.expected, std::size_t{256}}))
        << "estimate " << c.expected << ", written " << c.written;
  }
}

}  // namespace
