#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <vector>

#include "core/TextUtils.h"
#include "engine/TCsvNormaliser.h"
#include "engine/TConvert.h"
#include "EngineTestUtil.h"
#include "engine/TSegmentedMerge.h"
#include "engine/TSegmentedParts.h"
#include "core/TMeuProgress.h"

namespace {

using qm::TCsvNormaliser;

struct Taken {
  std::string text;
  std::size_t parts = 0;
  bool failed = false;
};

// Every part the segments give, joined; the parts are held until the end,
// as pieces in flight would hold them.
Taken takeAll(const std::string& src, bool checkUtf8 = true) {
  std::atomic<bool> stop{false};
  qm::TSegmentedMerge merge(src, "t.csv", checkUtf8, stop);
  Taken t;
  if (!merge.usable()) {
    t.failed = true;
    return t;
  }
  qm::TTextViews part;
  std::shared_ptr<const void> alive;
  std::size_t lines = 0;
  std::vector<std::shared_ptr<const void>> held;
  while (merge.next(part, alive, lines)) {
    std::string text;
    for (auto v : part) text += v;
    EXPECT_EQ(lines, qm::text::countLines(text)) << "part " << t.parts;
    t.text += text;
    held.push_back(alive);
    ++t.parts;
  }
  t.failed = merge.failed();
  return t;
}

std::string wholeMerge(const std::string& src) {
  qm::TConvert conv;
  std::vector<std::string> one{TCsvNormaliser::normalise(src, ";", "t.csv")};
  std::string s;
  for (auto v : qmtest::mergeOwned(conv, one).views) s += v;
  return s;
}

TEST(SegmentedMerge, PartsReadAsTheMergeOfTheWholeText) {
  // Rows long enough for many segments, whose values hold every kind of
  // break and quote, so that segments end inside quotes, on the CR of a
  // CR LF, or between rows.
  static const std::vector<std::string> kValues = {
      "plain", "\"with, comma\"", "\"say \"\"hi\"\"\"", "\"two\r\nlines\"", "\"cr\ronly\"", "\"lf\nonly\"",
      "\xC3\xA9t\xC3\xA9", "\"\"", "  padded  ", "\"a;b\"", "\"odd \"quote\" inside\"", "\"/#13 literal\""};
  static const std::vector<std::string> kBreaks = {"\r\n", "\n", "\r"};
  std::mt19937 rng(2026);
  for (int round = 0; round < 40; ++round) {
    std::string src = "id,Name,note\r\n";
    const std::size_t rows = 1500 + rng() % 1500;
    for (std::size_t r = 0; r < rows; ++r) {
      src += std::to_string(r) + "," + kValues[rng() % kValues.size()] + "," + kValues[rng() % kValues.size()];
      src += kBreaks[rng() % kBreaks.size()];
    }
    if (rng() % 2) src.resize(src.size() - 1);  // a last row with or without its break, or half of a CR LF
    const Taken t = takeAll(src);
    ASSERT_FALSE(t.failed) << "round " << round;
    EXPECT_TRUE(TCsvNormaliser::segmentable(src, ";", true)) << "round " << round;
    EXPECT_GT(t.parts, 8u) << "round " << round;
    EXPECT_EQ(t.text, wholeMerge(src)) << "round " << round;
  }
}

TEST(SegmentedMerge, TextsSegmentsCannotGiveAreLeftToTheWhole) {
  std::string rows;
  for (int i = 0; i < 20000; ++i) rows += std::to_string(i) + ",\"v " + std::to_string(i) + "\"\r\n";
  struct Case {
    const char* what;
    std::string src;
    bool fails;
  };
  const std::vector<Case> cases = {
      {"a row narrower than the header at the end", "a,b\r\n" + rows + "1\r\n", true},
      {"a row wider than the header at the start", "a,b\r\n1,2,3\r\n" + rows, true},
      {"rows all narrower than the header", "a,b,c\r\n" + rows, true},
      {"a blank line in the middle", "a,b\r\n" + rows + "\r\n" + rows, true},
      {"bytes that are not UTF-8 far in", "a,b\r\n" + rows + "\xE9,x\r\n", true},
      {"a quote left open: one segment to the end", "a,b\r\n1,\"2\r\n" + rows, false},
      {"uniform rows", "a,b\r\n" + rows, false},
  };
  for (const auto& c : cases) {
    const Taken t = takeAll(c.src);
    EXPECT_EQ(t.failed, c.fails) << c.what;
    // Known before anything is taken: the check ahead agrees with the segments.
    EXPECT_EQ(TCsvNormaliser::segmentable(c.src, ";", true), !c.fails) << c.what;
    EXPECT_EQ(TCsvNormaliser::segmentable(c.src, ";", true, 1), !c.fails) << c.what << ", in halves";
    if (!c.fails) {
      EXPECT_EQ(t.text, wholeMerge(c.src)) << c.what;
    }
  }
  // Bytes already converted to UTF-8 are not checked again.
  const std::string latin = "a,b\r\n" + rows + "\xE9,x\r\n";
  EXPECT_FALSE(takeAll(latin, false).failed);
  // Nothing to take without a row after the header.
  EXPECT_TRUE(takeAll("a,b").failed);
}

// The check made before a text is taken a segment at a time says yes
// exactly when no segment would come out otherwise than the whole text.
TEST(SegmentedMerge, TheCheckAheadAgreesWithTheSegmentsOnRandomTexts) {
  static const std::vector<std::string> kFields = {"x", "\"a,b\"", "\"q \"\"\"", "\"l\r\nb\"", "", "\"\"", "\xC3\xA9",
                                                   "\"open", " ", "\"c\rr\""};
  static const std::vector<std::string> kBreaks = {"\r\n", "\n", "\r", "\r\r\n", ""};
  std::mt19937 rng(7);
  int segmentable = 0;
  for (int round = 0; round < 300; ++round) {
    std::string src = "a,b,c\r\n";
    const std::size_t rows = 200 + rng() % 400;
    // Half the texts get one fault at one row: another width, a stray
    // break, a quote left open or a byte that is not UTF-8.
    const int fault = rng() % 8;
    const std::size_t at = rng() % rows;
    for (std::size_t r = 0; r < rows; ++r) {
      const bool here = r == at;
      const std::size_t width = here && fault == 0 ? 1 + rng() % 5 : 3;
      for (std::size_t f = 0; f < width; ++f)
        src += (f ? "," : "") + (here && fault == 1 && f == 1 ? "\xE9" : here && fault == 2 && f == 2 ? kFields[7]
                                                                                                 : kFields[rng() % 7]);
      src += kBreaks[here && fault == 3 ? 3 + rng() % 2 : rng() % 3];
    }
    if (rng() % 3 == 0) src += kFields[8 + rng() % 2];
    const bool ahead = TCsvNormaliser::segmentable(src, ";", true);
    // Checked in two halves at once, the answer is the same.
    EXPECT_EQ(TCsvNormaliser::segmentable(src, ";", true, 1), ahead) << "round " << round;
    EXPECT_EQ(TCsvNormaliser::segmentable(src, ";", false, 1), TCsvNormaliser::segmentable(src, ";", false))
        << "round " << round;
    const Taken t = takeAll(src);
    EXPECT_EQ(ahead, !t.failed) << "round " << round;
    if (ahead) {
      ++segmentable;
      EXPECT_EQ(t.text, wholeMerge(src)) << "round " << round;
    }
  }
  EXPECT_GT(segmentable, 20);
  EXPECT_LT(segmentable, 280);
}

TEST(SegmentedMerge, AStopEndsTheParts) {
  std::string src = "a,b\r\n";
  for (int i = 0; i < 50000; ++i) src += std::to_string(i) + ",x\r\n";
  std::atomic<bool> stop{false};
  qm::TSegmentedMerge merge(src, "t.csv", true, stop);
  qm::TTextViews part;
  std::shared_ptr<const void> alive;
  std::size_t lines = 0;
  ASSERT_TRUE(merge.next(part, alive, lines));
  stop = true;
  EXPECT_FALSE(merge.next(part, alive, lines));
  EXPECT_FALSE(merge.failed());
}

// Several sources, with their columns in other orders and letter cases, some
// missing some columns, merged a segment at a time against the merge of the
// whole texts.
TEST(SegmentedMerge, SeveralSourcesMergeAsTheirWholeTexts) {
  static const std::vector<std::string> kValues = {"plain", "\"with, comma\"", "\"say \"\"hi\"\"\"", "\"two\r\nlines\"",
                                                   "\xC3\xA9t\xC3\xA9", "", "\"a;b\""};
  static const std::vector<std::vector<std::string>> kHeaders = {
      {"id", "Name", "note"}, {"NOTE", "id", "name"}, {"name", "extra", "ID"}, {"Id", "nome"}};
  std::mt19937 rng(99);
  for (int round = 0; round < 12; ++round) {
    std::vector<std::string> srcs;
    const std::size_t count = 1 + rng() % 4;
    for (std::size_t k = 0; k < count; ++k) {
      const auto& header = kHeaders[rng() % kHeaders.size()];
      const char sep = rng() % 2 ? ',' : ';';
      std::string src;
      for (std::size_t c = 0; c < header.size(); ++c) src += (c ? std::string(1, sep) : "") + header[c];
      src += "\r\n";
      const std::size_t rows = 200 + rng() % 1500;
      for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < header.size(); ++c) {
          std::string v = kValues[rng() % kValues.size()];
          if (sep == ';' && v == "\"with, comma\"") v = "\"with; semicolon\"";
          if (sep == ',' && v == "\"a;b\"") v = "\"a,b\"";
          src += (c ? std::string(1, sep) : "") + v;
        }
        src += "\r\n";
      }
      srcs.push_back(std::move(src));
    }
    std::vector<qm::TSegmentedMerge::TSource> sources;
    for (std::size_t k = 0; k < srcs.size(); ++k) sources.push_back({srcs[k], "s" + std::to_string(k) + ".csv", true});
    std::atomic<bool> stop{false};
    qm::TSegmentedMerge merge(std::move(sources), stop);
    ASSERT_TRUE(merge.usable()) << "round " << round;
    std::string got;
    qm::TTextViews part;
    std::shared_ptr<const void> alive;
    std::size_t lines = 0, parts = 0;
    while (merge.next(part, alive, lines)) {
      for (auto v : part) got += v;
      ++parts;
    }
    ASSERT_FALSE(merge.failed()) << "round " << round;
    EXPECT_TRUE(merge.done()) << "round " << round;

    qm::TConvert conv;
    std::vector<std::string> whole;
    for (std::size_t k = 0; k < srcs.size(); ++k)
      whole.push_back(TCsvNormaliser::normalise(srcs[k], ";", "s" + std::to_string(k) + ".csv"));
    std::string want;
    for (auto v : qmtest::mergeOwned(conv, whole).views) want += v;
    EXPECT_EQ(got, want) << "round " << round;
    EXPECT_GT(parts, srcs.size()) << "round " << round;
  }
}

}  // namespace

namespace {

std::unique_ptr<qm::TSegmentable> loadedSource(const std::string& src, bool unverified) {
  qm::TLoadedText text{std::string(src)};
  text.setUnverifiedUtf8(unverified);
  return std::make_unique<qm::TSegmentable>(qm::TSegmentable{std::move(text), "t.csv"});
}

// The source read whole, as its reader reads it, and merged; `lines` gets
// the merged text's lines.
std::string wholeOfSource(const std::string& src, bool unverified, std::size_t& lines) {
  qm::TLoadedText text{std::string(src)};
  text.setUnverifiedUtf8(unverified);
  qm::TNormalisedText read = TCsvNormaliser::normaliseLoaded(std::move(text), "t.csv");
  std::vector<std::string> texts{read.text};
  std::vector<qm::TTextLayout> layouts{read.layout};
  qm::TConvert conv;
  std::string s;
  for (auto v : qmtest::mergeOwned(conv, texts, &lines, &layouts).views) s += v;
  return s;
}

// A lone source merged a segment at a time reads exactly as the merge of
// the whole source, whether its segments all hold or one, far in, comes
// out otherwise than the whole would have it (the check made when a source
// is loaded keeps such a source from this path; given it anyway, the rest
// comes from the whole text). The lines counted add up to the whole's.
TEST(SegmentedParts, ReadAsTheWholeMergeWhetherTheSegmentsHoldOrNot) {
  std::string rows;
  for (int i = 0; i < 20000; ++i) rows += std::to_string(i) + ",\"v \"\"" + std::to_string(i) + "\"\"\r\nx\"\r\n";
  struct Case {
    const char* what;
    std::string src;
    bool unverified;  // the bytes are to be proven UTF-8 as they go
    bool segments;    // every segment holds
  };
  const std::vector<Case> cases = {
      {"uniform rows", "a,B\r\n" + rows, true, true},
      {"a row narrower than the header at the end", "a,B\r\n" + rows + "1\r\n", true, false},
      {"a row wider than the header at the start", "a,B\r\n1,2,3\r\n" + rows, true, false},
      {"bytes that are not UTF-8 far in", "a,B\r\n" + rows + "\xE9,x\r\n" + rows, true, false},
      {"the same bytes known to be text already", "a,B\r\n" + rows + "\xC3\xA9,x\r\n" + rows, false, true},
      {"no row after the header", "a,B", true, false},
  };
  for (const auto& c : cases) {
    std::atomic<bool> stop{false};
    qm::TMeuProgress progress;
    progress.gInativo = true;
    qm::TSegmentedParts parts(loadedSource(c.src, c.unverified), progress, stop);
    EXPECT_FALSE(parts.empty()) << c.what;
    std::string got;
    std::size_t lines = 0, count = 0, partLines = 0;
    qm::TTextViews part;
    std::shared_ptr<const void> alive;
    std::vector<std::shared_ptr<const void>> held;  // parts in flight keep theirs
    while (parts.next(part, alive, partLines)) {
      std::string text;
      for (auto v : part) text += v;
      EXPECT_EQ(partLines, qm::text::countLines(text)) << c.what << ", part " << count;
      got += text;
      lines += partLines;
      held.push_back(alive);
      ++count;
    }
    std::size_t wholeLines = 0;
    EXPECT_EQ(got, wholeOfSource(c.src, c.unverified, wholeLines)) << c.what;
    EXPECT_EQ(lines, wholeLines) << c.what;
    if (c.segments) {
      EXPECT_GT(count, 8u) << c.what;
    }
  }
}

TEST(SegmentedParts, AStopEndsThePartsWhateverTheWay) {
  std::string src = "a,b\r\n";
  for (int i = 0; i < 50000; ++i) src += std::to_string(i) + ",x\r\n";
  for (const std::string& tail : {std::string(), std::string("1\r\n")}) {
    std::atomic<bool> stop{false};
    qm::TMeuProgress progress;
    progress.gInativo = true;
    qm::TSegmentedParts parts(loadedSource(src + tail, true), progress, stop);
    qm::TTextViews part;
    std::shared_ptr<const void> alive;
    std::size_t lines = 0;
    ASSERT_TRUE(parts.next(part, alive, lines)) << tail;
    stop = true;
    EXPECT_FALSE(parts.next(part, alive, lines)) << tail;
  }
}

}  // namespace
