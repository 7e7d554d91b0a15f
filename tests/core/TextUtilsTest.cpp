#include <gtest/gtest.h>
#include <algorithm>

#include <random>
#include <string>
#include <vector>

#include "core/TextUtils.h"

namespace {

using qm::text::TLineReader;

struct TrimCase {
  std::string in;
  std::string out;
};

TEST(Trim, RemovesEveryCodeUpTo32AtBothEndsOnly) {
  const std::vector<TrimCase> cases = {
      {"", ""},
      {"   ", ""},
      {"  a b \t\r\n", "a b"},
      {std::string("\0\x01x y\x1F", 6), "x y"},
      {"\x7Fx", "\x7Fx"},            // DEL is above 32
      {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},  // a no-break space is not a blank here
      {"a  \t  b", "a  \t  b"},
  };
  for (const auto& c : cases) EXPECT_EQ(qm::text::trim(c.in), c.out) << "input: [" << c.in << "]";
}

struct LinesCase {
  std::string text;
  std::vector<std::string> lines;
};

std::vector<std::string> readAll(std::string_view text) {
  TLineReader r(text);
  std::vector<std::string> out;
  std::string_view l;
  while (r.next(l)) out.emplace_back(l);
  return out;
}

TEST(TLineReader, CutsAtCrLfLoneCrAndLoneLfWithoutExtraFinalLine) {
  const std::string longLine(40, 'x');  // longer than the 16-byte fast scan
  const std::vector<LinesCase> cases = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\rb", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\r\n", {"a"}},
      {"a\r", {"a"}},
      {"a\n", {"a"}},
      {"\r\n", {""}},
      {"a\n\n", {"a", ""}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},  // LF then a lone CR: two breaks
      {"\n\n\n", {"", "", ""}},
      {longLine + "\r" + longLine + "\r\n" + longLine, {longLine, longLine, longLine}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(readAll(c.text), c.lines) << "text: [" << c.text << "]";
    EXPECT_EQ(qm::text::countLines(c.text), c.lines.size()) << "text: [" << c.text << "]";
  }
}

TEST(TLineReader, PositionIsJustPastTheBreakOfTheLastLine) {
  TLineReader r("ab\r\ncd\ref");
  std::string_view l;
  ASSERT_TRUE(r.next(l));
  EXPECT_EQ(r.position(), 4u);
  ASSERT_TRUE(r.next(l));
  EXPECT_EQ(r.position(), 7u);
  ASSERT_TRUE(r.next(l));
  EXPECT_EQ(r.position(), 9u);
  EXPECT_FALSE(r.next(l));
}

TEST(TextUtils, Utf8LengthAndPrefixCountCharactersNotBytes) {
  const std::string s = "a\xC3\xA7\xE6\x97\xA5\xF0\x9F\x98\x80z";  // a ç 日 😀 z
  EXPECT_EQ(qm::text::utf8Length(s), 5u);
  EXPECT_EQ(qm::text::utf8Prefix(s, 0), "");
  EXPECT_EQ(qm::text::utf8Prefix(s, 2), "a\xC3\xA7");
  EXPECT_EQ(qm::text::utf8Prefix(s, 4), "a\xC3\xA7\xE6\x97\xA5\xF0\x9F\x98\x80");
  EXPECT_EQ(qm::text::utf8Prefix(s, 9), s);
}

}  // namespace

namespace {

// Lines as the rules define them, one byte at a time.
std::vector<std::string> referenceLines(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\n' || c == '\r') {
      out.push_back(cur);
      cur.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      cur += c;
    }
  }
  if (!text.empty() && text.back() != '\n' && text.back() != '\r') out.push_back(cur);
  return out;
}

std::string randomText(std::mt19937& rng, std::size_t len) {
  // Mostly text with breaks of every kind, some of them in runs.
  static const char kAlphabet[] = {'a', 'b', ' ', ';', '\r', '\n', '\r', '\n', 'x', 'y', 'z', '"'};
  std::uniform_int_distribution<int> pick(0, sizeof kAlphabet - 1);
  std::string s;
  for (std::size_t i = 0; i < len; ++i) s += kAlphabet[pick(rng)];
  return s;
}

TEST(TLineReader, AgreesWithTheRulesOnTextsOfEveryLength) {
  // Breaks at every offset of the scanners' 16- and 64-byte blocks, CR and LF split across them.
  std::mt19937 rng(20240517);
  for (std::size_t len = 0; len < 700; ++len) {
    std::string text = randomText(rng, len);
    auto want = referenceLines(text);
    ASSERT_EQ(readAll(text), want) << "length " << len;
    ASSERT_EQ(qm::text::countLines(text), want.size()) << "length " << len;
  }
}

TEST(TLineReader, CrLfAcrossEveryBlockBoundary) {
  for (std::size_t at = 0; at < 200; ++at) {
    std::string text(at, 'a');
    text += "\r\n";
    text += std::string(70, 'b');
    text += "\r";
    auto want = referenceLines(text);
    ASSERT_EQ(want.size(), 2u);
    ASSERT_EQ(readAll(text), want) << "CR at " << at;
    ASSERT_EQ(qm::text::countLines(text), 2u) << "CR at " << at;
  }
}

TEST(SkipLines, StopsWhereTheReaderStopsAfterAsManyLines) {
  // Every count on texts of every length, so that the n-th break falls on
  // every byte of the 64-byte blocks, CR LF split across them included.
  std::mt19937 rng(99);
  static const char* const kBreaks[] = {"\r\n", "\n", "\r"};
  for (std::size_t len = 0; len < 400; ++len) {
    // Dense breaks of every kind, then lines long enough to leave blocks without any.
    std::string text = randomText(rng, len % 200);
    if (len >= 200)
      while (text.size() < len) text += std::string(rng() % 150, 'x') + kBreaks[rng() % 3];
    std::vector<std::size_t> ends;  // offset past each line, as the reader gives it
    TLineReader r(text);
    std::string_view l;
    while (r.next(l)) ends.push_back(r.position());
    for (std::size_t n = 1; n <= ends.size() + 2; ++n) {
      const auto got = qm::text::skipLines(text, n);
      const std::size_t want = std::min(n, ends.size());
      ASSERT_EQ(got.lines, want) << "length " << len << ", n " << n;
      ASSERT_EQ(got.offset, want ? ends[want - 1] : 0) << "length " << len << ", n " << n;
    }
  }
  EXPECT_EQ(qm::text::skipLines("a\r\nb", 0).offset, 0u);
  EXPECT_EQ(qm::text::skipLines("a\r\nb", 0).lines, 0u);
}

TEST(CountLines, LongTextsOfBreaksOnly) {
  // Long enough for many rounds of any per-byte counters.
  for (std::size_t n : {4079u, 4080u, 4096u, 4097u, 9000u}) {
    EXPECT_EQ(qm::text::countLines(std::string(n, '\n')), n);
    EXPECT_EQ(qm::text::countLines(std::string(n, '\r')), n);
    std::string crlf;
    for (std::size_t i = 0; i < n; ++i) crlf += "\r\n";
    EXPECT_EQ(qm::text::countLines(crlf), n);
    EXPECT_EQ(qm::text::countLines(crlf + "x"), n + 1);
  }
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    std::string text = randomText(rng, 5000 + static_cast<std::size_t>(round) * 37);
    EXPECT_EQ(qm::text::countLines(text), referenceLines(text).size()) << "round " << round;
  }
}

}  // namespace
