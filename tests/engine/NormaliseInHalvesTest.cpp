#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/TFileText.h"
#include "engine/TCsvNormaliser.h"
#include "engine/TConvert.h"
#include "engine/readers/TDelimitedTextReader.h"
#include "EngineTestUtil.h"
#include "support/TestSupport.h"

namespace {

using qm::TCsvNormaliser;

// A delimited source as it is read for a merge: in halves when it is large enough.
std::vector<qm::TNormalisedText> readForMerge(const std::string& path) {
  qm::TReadContext ctx;
  return qm::TDelimitedTextReader().readSegments(path, ctx);
}

// The merge of the halves against the merge of the whole text.
void expectSameMerge(const std::string& src, const std::string& what, bool checkUtf8 = true) {
  const auto parts = TCsvNormaliser::normaliseInHalves(src, ";", "t.csv", checkUtf8, 0);
  ASSERT_TRUE(parts) << what;
  ASSERT_EQ(parts->size(), 2u) << what;
  qm::TTextLayout wholeLayout;
  const std::string whole = TCsvNormaliser::normalise(src, ";", "t.csv", &wholeLayout);
  // The first half is the whole text's start, to the row the cut falls after.
  const std::string& first = (*parts)[0].text;
  ASSERT_EQ(whole.compare(0, first.size() - 5, first, 0, first.size() - 5), 0) << what;
  EXPECT_EQ((*parts)[0].layout.rows + (*parts)[1].layout.rows - 1, wholeLayout.rows) << what;
  EXPECT_TRUE((*parts)[1].layout.known && (*parts)[1].layout.uniform) << what;

  qm::TConvert conv;
  std::vector<std::string> texts{(*parts)[0].text, (*parts)[1].text};
  std::vector<qm::TTextLayout> layouts{(*parts)[0].layout, (*parts)[1].layout};
  std::size_t halvesLines = 0, wholeLines = 0;
  qm::TMergedText halves = qmtest::mergeOwned(conv, texts, &halvesLines, &layouts);
  std::vector<std::string> one{whole};
  std::vector<qm::TTextLayout> oneLayout{wholeLayout};
  qm::TMergedText merged = qmtest::mergeOwned(conv, one, &wholeLines, &oneLayout);
  auto join = [](const qm::TMergedText& m) {
    std::string s;
    for (auto v : m.views) s += v;
    return s;
  };
  EXPECT_EQ(join(halves), join(merged)) << what;
  EXPECT_EQ(halvesLines, wholeLines) << what;
}

TEST(NormaliseInHalves, MergeExactlyAsTheWholeText) {
  // Rows whose values hold every kind of break and quote, so the middle
  // falls inside quotes, on a CR of a CR LF, or between rows.
  static const std::vector<std::string> kValues = {
      "plain", "\"with, comma\"", "\"say \"\"hi\"\"\"", "\"two\r\nlines\"", "\"cr\ronly\"", "\"lf\nonly\"",
      "\xC3\xA9t\xC3\xA9", "\"\"", "  padded  ", "\"a;b\""};
  static const std::vector<std::string> kBreaks = {"\r\n", "\n", "\r"};
  std::mt19937 rng(77);
  int cut = 0;
  for (int round = 0; round < 200; ++round) {
    const std::size_t rows = 2 + rng() % 40;
    std::string src = "id,name,note\r\n";
    for (std::size_t r = 0; r < rows; ++r) {
      src += std::to_string(r) + "," + kValues[rng() % kValues.size()] + "," + kValues[rng() % kValues.size()];
      src += kBreaks[rng() % kBreaks.size()];
    }
    if (rng() % 2) src.resize(src.size() - 1);  // a last row with or without its break, or half of a CR LF
    const auto parts = TCsvNormaliser::normaliseInHalves(src, ";", "t.csv", true, 0);
    if (!parts) continue;  // the cut fell after the last row
    ++cut;
    expectSameMerge(src, "round " + std::to_string(round) + "\n" + src);
  }
  EXPECT_GT(cut, 150);
}

// Rows as a reader going a byte at a time finds them: every quote flips
// inside and outside, a delimiter outside quotes parts fields, a CR, an LF
// or a CR LF outside quotes ends a row; a last row without a break counts
// when it holds anything but quotes.
bool segmentableByteByByte(std::string_view t, bool checkUtf8) {
  const char delim = TCsvNormaliser::detectDelimiter(t, ';');
  std::vector<std::size_t> widths;
  std::size_t fields = 1, rowStart = 0;
  bool inside = false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (c == '"') inside = !inside;
    else if (inside) continue;
    else if (c == delim) ++fields;
    else if (c == '\r' || c == '\n') {
      widths.push_back(fields);
      if (c == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ++i;
      fields = 1;
      rowStart = i + 1;
    }
  }
  bool content = fields > 1;
  for (std::size_t k = rowStart; k < t.size(); ++k) content = content || t[k] != '"';
  if (content) widths.push_back(fields);
  if (widths.size() < 2) return false;
  for (std::size_t w : widths)
    if (w != widths[0]) return false;
  return !checkUtf8 || qm::TFileText::IsValidUtf8(t);
}

// The check for segments reads 64 bytes at a time: random texts whose
// quotes, delimiters and breaks fall anywhere across those blocks, read
// whole and in halves, against the reading a byte at a time.
TEST(NormaliseInHalves, SegmentableAgreesWithAByteByByteReading) {
  std::mt19937 rng(2026);
  const char* const breaks[] = {"\n", "\r\n", "\r"};
  int agreedTrue = 0;
  for (int round = 0; round < 3000; ++round) {
    const char delim = ",;\t"[rng() % 3];
    const std::size_t width = 1 + rng() % 5;
    const std::size_t rows = 1 + rng() % 12;
    std::string t;
    for (std::size_t r = 0; r < rows; ++r) {
      // Now and then a row of another width.
      const std::size_t w = rng() % 25 == 0 ? width + 1 : width;
      for (std::size_t f = 0; f < w; ++f) {
        if (f) t += delim;
        const std::size_t len = rng() % 40;
        if (rng() % 3 == 0) {
          t += '"';
          for (std::size_t k = 0; k < len; ++k) {
            const unsigned pick = rng() % 12;
            t += pick == 0 ? std::string("\"\"") : pick == 1 ? std::string(1, delim) : pick == 2 ? "\r\n"
                 : pick == 3 ? "\n" : pick == 4 ? "\xC3\xA9" : "x";
          }
          t += '"';
        } else {
          for (std::size_t k = 0; k < len; ++k) t += rng() % 9 == 0 ? "\xC3\xA9" : "a";
        }
      }
      t += breaks[rng() % 3];
    }
    switch (rng() % 8) {
      case 0: t.pop_back(); break;                                   // half of a CR LF, or no last break
      case 1: t.insert(rng() % t.size(), 1, '"'); break;             // a quote left open
      case 2: t.insert(rng() % t.size(), "\xE9"); break;             // a byte that is not UTF-8
      case 3: t.insert(rng() % t.size(), 1, "\r\n"[rng() % 2]); break;  // a stray break
      default: break;
    }
    const bool checkUtf8 = rng() % 4 != 0;
    const bool expected = segmentableByteByByte(t, checkUtf8);
    agreedTrue += expected;
    EXPECT_EQ(TCsvNormaliser::segmentable(t, ";", checkUtf8, static_cast<std::size_t>(-1)), expected)
        << "whole, round " << round << "\n" << t;
    EXPECT_EQ(TCsvNormaliser::segmentable(t, ";", checkUtf8, 0), expected) << "halves, round " << round << "\n" << t;
  }
  EXPECT_GT(agreedTrue, 1000);
}

TEST(NormaliseInHalves, TextsItCannotCutAreLeftWhole) {
  struct Case {
    const char* what;
    std::string src;
  };
  const std::string rows = "1,2\n3,4\n5,6\n7,8\n";
  const std::vector<Case> cases = {
      {"a quote left open from before the middle", "a,b\n1,\"2\n3,4\n5,6\n7,8\n9,10\n"},
      {"rows narrower than the header", "a,b,c\n" + rows},
      {"a row wider than the header after the middle", "a,b\n" + rows + "9,10,11\n"},
      {"a ragged row before the middle", "a,b\n1\n" + rows},
      {"halves each even, at other widths", "a,b\n1111111111,2\n1111111111,2\n5,6,7\n5,6,7\n5,6,7\n5,6,7\n"},
      {"no row after the middle", "a,b\n1,2\n\"" + std::string(40, 'x') + "\"\n"},
      {"bytes that are not UTF-8 in the second half", "a,b\n" + rows + "\xE9,x\n"},
      {"bytes that are not UTF-8 in the first half", "a,\xE9\n" + rows},
      {"a single row", "a,b\n"},
  };
  for (const auto& c : cases) EXPECT_FALSE(TCsvNormaliser::normaliseInHalves(c.src, ";", "t.csv", true, 0)) << c.what;
  // Text already converted to UTF-8 is not checked again.
  expectSameMerge("a,b\n" + rows + "\xC3\xA9,x\n", "checked before", false);
  // Below the size worth a second core, nothing is cut.
  EXPECT_FALSE(TCsvNormaliser::normaliseInHalves("a,b\n" + rows, ";", "t.csv", true));
}

TEST(NormaliseInHalves, RowBreakAfterFollowsQuotesAsTheParseDoes) {
  const std::string t = "a,\"x\r\ny\",b\r\nc,\"\"\"\"\nd\re";
  EXPECT_EQ(TCsvNormaliser::rowBreakAfter(t, 0), 12u);  // past the CR LF that ends the first row
  EXPECT_EQ(TCsvNormaliser::rowBreakAfter(t, 4), 12u);  // from inside quotes
  EXPECT_EQ(TCsvNormaliser::rowBreakAfter(t, 12), 19u);  // a doubled quote flips twice
  EXPECT_EQ(TCsvNormaliser::rowBreakAfter(t, 19), 21u);  // a lone CR
  EXPECT_EQ(TCsvNormaliser::rowBreakAfter(t, 21), std::string::npos);
  EXPECT_EQ(TCsvNormaliser::rowBreakAfter(t, t.size() + 1), std::string::npos);
}

// A source above the size worth two cores, read for a merge, comes in two
// tables that merge into what the whole does.
TEST(NormaliseInHalves, LargeSourcesComeInTwoTablesForAMerge) {
  qmtest::TempDir dir;
  std::string src = "Nome,Valor,Obs\r\n";
  for (int i = 0; src.size() < TCsvNormaliser::kHalvesMinimum + 1000; ++i)
    src += "\"Pessoa " + std::to_string(i) + "\"," + std::to_string(i * 7) + ",\"nota \"\"" + std::to_string(i % 13) +
           "\"\"\r\nlinha\"\r\n";
  const auto path = dir / "grande.csv";
  qmtest::writeFile(path, src);
  qm::TConvert conv;
  const auto parts = readForMerge(path.string());
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[1].text.substr(0, 36), "##grande.csv\r\n\"Nome\";\"Valor\";\"Obs\"\r\n");
  const auto small = dir / "pequeno.csv";
  qmtest::writeFile(small, "a,b\r\n1,2\r\n");
  EXPECT_EQ(readForMerge(small.string()).size(), 1u);
  EXPECT_EQ(readForMerge(small.string())[0].text, conv.GetFileContent(small.string()));
}

}  // namespace
