// Rows already in normal form are copied whole instead of parsed byte by
// byte; both ways must give the same text and layout, whatever the rows.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/TTestSeam.h"
#include "engine/TCsvNormaliser.h"

namespace {

void expectSameBothWays(const std::string& src, const std::string& delimiter, const std::string& what) {
  qm::TTextLayout withLayout, withoutLayout;
  const std::string with = qm::TCsvNormaliser::normalise(src, delimiter, "r.csv", &withLayout);
  std::string without;
  {
    const qm::TSeamSwitch<bool> byteWise(qm::gTestSeam.wholeRows, false);
    without = qm::TCsvNormaliser::normalise(src, delimiter, "r.csv", &withoutLayout);
  }
  ASSERT_EQ(with, without) << what << "\nsource:\n" << src;
  EXPECT_EQ(withLayout.known, withoutLayout.known) << what;
  EXPECT_EQ(withLayout.headerEnd, withoutLayout.headerEnd) << what;
  EXPECT_EQ(withLayout.rows, withoutLayout.rows) << what;
  EXPECT_EQ(withLayout.uniform, withoutLayout.uniform) << what;
}

TEST(WholeRows, RowsNearlyInNormalFormComeOutAsTheParseWrites) {
  const std::string x20(20, 'x');
  const std::vector<std::string> rows = {
      "\"a\";\"b\"", "\"a\";;\"b\";", ";", "\"a;b\";\"c\"", "\"\xC3\xA9\";\"" + x20 + "\"",
      // What the copy must leave to the parse:
      "\"\";\"a\"", "\" a\";\"b\"", "\"a \";\"b\"", "\"a\" ;\"b\"", "\"a\"b;\"c\"", "a;\"b\"", "\"a\"\"b\";\"c\"",
      "\"a\nb\";\"c\"", "\"a\r\nb\";\"c\"", "\"a\rb\";\"c\"", "\"a;\"b\"", "\"" + x20 + "\" ", "\"\x01\";\"b\"", "",
      // Bare values, which get their quotes on the way to another delimiter:
      "1;2;3", "a b;c", ";a;", "a ;b", " a;b", "a;b ", "a\"b;c", "a;b\"", "a\x01;b", x20 + ";" + x20 + x20};
  for (const std::string& row : rows)
    for (const std::string brk : {"\r\n", "\n", "\r"}) {
      // The row first, in the middle and last, with and without a final break.
      const std::string others = "\"h\";\"i\"" + brk + "\"j\";\"k\"" + brk;
      expectSameBothWays(row + brk + others, ";", "first: " + row);
      expectSameBothWays(others + row + brk + others, ";", "middle: " + row);
      expectSameBothWays(others + row, ";", "last, no break: " + row);
      expectSameBothWays(others + row + brk, ";", "last: " + row);
      // Another delimiter on the way out, or in the text, copies nothing.
      expectSameBothWays(others + row + brk, ",", "comma out: " + row);
    }
}

TEST(WholeRows, RandomTextsComeOutAsTheParseWrites) {
  static const std::vector<std::string> kPieces = {
      "a", "b", " ", "\t", ",", ";", "\"", "\"\"", "\r\n", "\r", "\n", "\xC3\xA9", "0123456789",
      "a long value that takes most of a block", std::string(70, 'y')};
  std::mt19937 rng(4242);
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  for (int round = 0; round < 1500; ++round) {
    const char sep = pick(3) ? ';' : ',';
    const std::size_t cols = 1 + pick(6), rows = 1 + pick(40);
    std::string src;
    for (std::size_t r = 0; r <= rows; ++r) {
      if (r) src += pick(3) == 0 ? "\n" : "\r\n";
      // Mostly well-formed rows, quoted as a writer of normal form would.
      const bool wellFormed = pick(4) != 0;
      const std::size_t width = pick(8) == 0 ? 1 + pick(cols + 2) : cols;
      for (std::size_t c = 0; c < width; ++c) {
        if (c) src += sep;
        std::string v;
        const std::size_t parts = pick(6);
        for (std::size_t k = 0; k < parts; ++k) v += kPieces[pick(kPieces.size())];
        if (!wellFormed) {
          src += v;
          continue;
        }
        std::string quoted;
        for (char ch : v) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        src += (pick(4) || v.find_first_of(",;\"\r\n") != std::string::npos) ? "\"" + quoted + "\"" : v;
      }
    }
    if (pick(2)) src += "\r\n";
    expectSameBothWays(src, pick(5) == 0 ? "||" : ";", "round " + std::to_string(round));
  }
}

}  // namespace
