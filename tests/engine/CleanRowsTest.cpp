#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/TextUtils.h"
#include "engine/writers/CleanRows.h"

namespace {

bool blank(char c) { return static_cast<unsigned char>(c) <= 32; }

// The rule, line by line: how many whole lines from `from` a file takes as
// they are, where they end and, when marks are taken, where they lie.
qm::text::TSkippedLines reference(const std::string& t, std::size_t from, std::vector<std::size_t>* marks = nullptr) {
  qm::text::TSkippedLines r{0, 0};
  std::size_t at = from;
  for (;;) {
    const std::size_t lf = t.find('\n', at);
    if (lf == std::string::npos) return r;
    const std::string line = t.substr(at, lf - at);  // with its CR
    std::vector<std::size_t> here;
    bool onlyMarks = true;
    for (std::size_t k = line.find("/#"); k != std::string::npos; k = line.find("/#", k + 1)) {
      if (marks && line.compare(k, 4, "/#13") == 0) here.push_back(at + k - from);
      else onlyMarks = false;
    }
    const bool clean = line.size() >= 2 && line.back() == '\r' && line.find('\r') == line.size() - 1 &&
                       !blank(line.front()) && !blank(line[line.size() - 2]) && line.rfind("##", 0) != 0 &&
                       onlyMarks;
    if (!clean) return r;
    if (marks) marks->insert(marks->end(), here.begin(), here.end());
    ++r.lines;
    r.offset = lf + 1 - from;
    at = lf + 1;
  }
}

TEST(CleanRows, TakesWholeCleanLinesAndStopsAtTheFirstOther) {
  struct Case {
    const char* what;
    std::string line;  // put among clean lines
    bool clean;
    bool cleanWithMarks;  // when "/#13" marks are taken too
  };
  const std::vector<Case> cases = {
      {"quoted fields", "\"a\";\"b\"\r\n", true, true},
      {"a lone '#' or '/'", "\"a#b\";\"1/2\"\r\n", true, true},
      {"a mark", "\"a/#13b\"\r\n", false, true},
      {"marks at both ends and side by side", "/#13\"a/#13/#13b\"/#13\r\n", false, true},
      {"a mark cut short", "\"a/#1\"\r\n", false, false},
      {"anything after a slash and a hash", "\"a/#b\"\r\n", false, false},
      {"a marker", "##tabela\r\n", false, false},
      {"the closing marker", "##/\r\n", false, false},
      {"a blank first byte", " \"a\"\r\n", false, false},
      {"a blank last byte", "\"a\" \r\n", false, false},
      {"an empty line", "\r\n", false, false},
      {"LF without CR", "\"a\"\n", false, false},
      {"a lone CR inside", "\"a\"\r\"b\"\r\n", false, false},
      {"a control byte first", "\x01\"a\"\r\n", false, false},
  };
  const std::string filler = "\"" + std::string(70, 'x') + "\";\"y\"\r\n";  // lines that cross the blocks
  for (const auto& c : cases) {
    const std::string text = filler + filler + c.line + filler + filler + filler;
    const auto got = qm::cleanRows(text, 0);
    const auto want = reference(text, 0);
    // Only whole blocks are looked at: the lines of the last part of the
    // text may be left to the caller, never taken wrongly.
    EXPECT_LE(got.lines, want.lines) << c.what;
    if (!c.clean) {
      EXPECT_EQ(got.lines, 2u) << c.what;
      EXPECT_EQ(got.offset, 2 * filler.size()) << c.what;
    } else {
      EXPECT_GE(got.lines, 3u) << c.what;
    }
    std::vector<std::size_t> marks;
    const auto withMarks = qm::cleanRows(text, 0, &marks);
    EXPECT_EQ(withMarks.lines > 2u, c.cleanWithMarks) << c.what;
    for (std::size_t m : marks) EXPECT_EQ(text.compare(m, 4, "/#13"), 0) << c.what;
    EXPECT_EQ(marks.empty(), !c.cleanWithMarks || c.line.find("/#13") == std::string::npos) << c.what;
  }
}

TEST(CleanRows, AgreesWithTheRuleLineByLine) {
  static const std::vector<std::string> kPieces = {"a", "\"x\"", ";", " ", "#", "##", "/", "/#13", "\r", "\n",
                                                   "\r\n", "\r\n", "\r\n", std::string(40, 'z')};
  std::mt19937 rng(5);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const std::size_t parts = rng() % 60;
    for (std::size_t k = 0; k < parts; ++k) text += kPieces[rng() % kPieces.size()];
    for (std::size_t from = 0; from <= text.size(); ++from) {
      if (from && text[from - 1] != '\n') continue;  // runs start at line starts
      const auto got = qm::cleanRows(text, from);
      const auto want = reference(text, from);
      // Never more than the rule allows; and all of it where the text goes on
      // for a block past the run.
      ASSERT_LE(got.lines, want.lines) << "round " << round << " from " << from;
      if (got.lines < want.lines) {
        ASSERT_GT(from + want.offset + 64, text.size()) << "round " << round << " from " << from;
      } else {
        ASSERT_EQ(got.offset, want.offset) << "round " << round << " from " << from;
      }
      if (got.lines) {
        ASSERT_EQ(qm::text::countLines(std::string_view(text).substr(from, got.offset)), got.lines);
      }

      // Taking the marks too: the same lines or more, and the marks of exactly those lines.
      std::vector<std::size_t> gotMarks, wantMarks;
      const auto withMarks = qm::cleanRows(text, from, &gotMarks);
      const auto wantWithMarks = reference(text, from, &wantMarks);
      ASSERT_LE(withMarks.lines, wantWithMarks.lines) << "round " << round << " from " << from;
      if (withMarks.lines == wantWithMarks.lines) {
        ASSERT_EQ(gotMarks, wantMarks) << "round " << round << " from " << from;
      } else {
        ASSERT_GT(from + wantWithMarks.offset + 64, text.size()) << "round " << round << " from " << from;
        for (std::size_t m : gotMarks) ASSERT_LT(m, withMarks.offset) << "round " << round;
      }
    }
  }
}

// A run found a window at a time, each call going on where the last ended,
// is the run found at once, with the same marks.
TEST(CleanRows, WindowsChainIntoTheWholeRun) {
  static const std::vector<std::string> kPieces = {"a", "\"x\"", ";", "/#13", "\r\n", "\r\n", std::string(40, 'z'),
                                                   "#", " "};
  std::mt19937 rng(11);
  for (int round = 0; round < 500; ++round) {
    std::string text;
    const std::size_t parts = 50 + rng() % 400;
    for (std::size_t k = 0; k < parts; ++k) text += kPieces[rng() % (round % 2 ? 6 : kPieces.size())];
    std::vector<std::size_t> wholeMarks;
    const auto whole = qm::cleanRows(text, 0, &wholeMarks);
    for (std::size_t window : {1, 64, 100, 1000}) {
      std::vector<std::size_t> marks, here;
      std::size_t at = 0, lines = 0;
      for (;;) {
        here.clear();
        const auto part = qm::cleanRows(text, at, &here, window);
        if (!part.lines) break;
        for (std::size_t m : here) marks.push_back(at + m);
        lines += part.lines;
        at += part.offset;
      }
      ASSERT_EQ(lines, whole.lines) << "round " << round << " window " << window;
      ASSERT_EQ(at, whole.offset) << "round " << round << " window " << window;
      ASSERT_EQ(marks, wholeMarks) << "round " << round << " window " << window;
    }
  }
}

}  // namespace
