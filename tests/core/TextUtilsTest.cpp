#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/TextUtils.h"

namespace {

using qm::text::LineReader;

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
  LineReader r(text);
  std::vector<std::string> out;
  std::string_view l;
  while (r.next(l)) out.emplace_back(l);
  return out;
}

TEST(LineReader, CutsAtCrLfLoneCrAndLoneLfWithoutExtraFinalLine) {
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

TEST(LineReader, PositionIsJustPastTheBreakOfTheLastLine) {
  LineReader r("ab\r\ncd\ref");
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
