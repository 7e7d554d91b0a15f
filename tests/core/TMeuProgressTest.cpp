/*
 * Tests the progress reporter. It keeps a current value clamped to [0, maximum] on each Step, a
 * maximum that starts at 100, a marquee flag and a text, and it notifies the view given to
 * ConfigAll after changes. RecordingView stores a snapshot on each notification and can be made to
 * throw. The tests cover clamping, the grouped count text, gInativo silencing Step, setTexto,
 * ConfigMaxValue and Zerar, and a throwing view making the first three inactive while the others
 * let the exception through.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/TMeuProgress.h"

namespace {

using qm::TMeuProgress;

struct Snapshot {
  int cur, max;
  bool marquee;
  std::string texto;
  // The defaulted == compares all four fields, so a whole notification can be checked in one
  // expectation.
  bool operator==(const Snapshot&) const = default;
};

class RecordingView : public qm::TProgressView {
 public:
  void progressChanged(const TMeuProgress& p) override {
    if (failing) throw std::runtime_error("control gone");
    seen.push_back({p.CurrentValue(), p.MaxValue(), p.Marquee(), p.Texto()});
  }
  std::vector<Snapshot> seen;
  bool failing = false;
};

// No view is set yet; the reporter starts active at 0 of 100.
TEST(TMeuProgress, StartsAtZeroOfHundredActive) {
  TMeuProgress p;
  EXPECT_EQ(p.MaxValue(), 100);
  EXPECT_EQ(p.CurrentValue(), 0);
  EXPECT_FALSE(p.Marquee());
  EXPECT_FALSE(p.gInativo);
  EXPECT_EQ(p.countText(), "0 / 100");
}

struct ClampCase {
  const char* what;
  int max;
  std::vector<int> steps;
  int expected;
};

// Step adds its amount, then clamps. With max 10, 20 gives 10 and then -3 gives 7; -4 gives 0 and
// then +2 gives 2. The view's last snapshot holds the same value.
TEST(TMeuProgress, CurrentValueStaysWithinZeroAndMaximum) {
  const std::vector<ClampCase> cases = {
      {"past the maximum", 100, {150}, 100},
      {"negative target", 100, {-5}, 0},
      {"ordinary steps", 10, {3, 3}, 6},
      {"clamped, then back down", 10, {20, -3}, 7},
      {"below zero, then up", 10, {-4, 2}, 2},
      {"exactly the maximum", 10, {10}, 10},
  };
  for (const auto& c : cases) {
    RecordingView v;
    TMeuProgress p;
    p.ConfigAll(&v, c.max, false);
    for (int s : c.steps) p.Step("", s);
    EXPECT_EQ(p.CurrentValue(), c.expected) << c.what;
    EXPECT_EQ(v.seen.back().cur, c.expected) << c.what;
  }
}

// Stepping 7000 on a maximum of 5000 clamps to 5000, so both sides read "5.000". '.' is the
// default separator and ',' can be passed instead.
TEST(TMeuProgress, CountShowsTheMaximumOnBothSidesAfterOverflow) {
  RecordingView v;
  TMeuProgress p;
  p.ConfigAll(&v, 5000, false).Step("", 7000);
  EXPECT_EQ(p.countText(), "5.000 / 5.000");
  p.Zerar();
  p.Step("", 1234);
  EXPECT_EQ(p.countText(), "1.234 / 5.000");
  EXPECT_EQ(p.countText(','), "1,234 / 5,000");
}

// A separator every three digits counted from the right; the minus sign stays in front.
TEST(TMeuProgress, ThousandsPattern) {
  const std::vector<std::pair<long long, std::string>> cases = {
      {0, "0"}, {7, "7"}, {999, "999"}, {1000, "1.000"}, {12345, "12.345"}, {1234567, "1.234.567"}, {-1234, "-1.234"},
  };
  for (const auto& [v, s] : cases) EXPECT_EQ(qm::formatThousands(v), s) << v;
}

// ConfigMaxValue does not clamp the value; the next Step does, even a step of 0: 50 becomes 20.
TEST(TMeuProgress, LowerMaximumKeepsTheCurrentValueUntilTheNextStep) {
  TMeuProgress p;
  p.Step("", 50);
  p.ConfigMaxValue(20);
  EXPECT_EQ(p.MaxValue(), 20);
  EXPECT_EQ(p.CurrentValue(), 50);
  p.Step("", 0);
  EXPECT_EQ(p.CurrentValue(), 20);
}

// ConfigAll clears the value and text and returns the same reporter, which lets calls chain as
// ConfigAll(...).Step(...).
TEST(TMeuProgress, ConfigAllResetsValueAndTextAndChains) {
  RecordingView v;
  TMeuProgress p;
  p.Step("antes", 40);
  TMeuProgress& same = p.ConfigAll(&v, 8, true);
  EXPECT_EQ(&same, &p);
  EXPECT_EQ(p.MaxValue(), 8);
  EXPECT_TRUE(p.Marquee());
  EXPECT_EQ(p.CurrentValue(), 0);
  EXPECT_EQ(p.Texto(), "");
  EXPECT_EQ(v.seen.back(), (Snapshot{0, 8, true, ""}));
}

// An empty text passed to Step keeps the current one; Zerar clears both the text and the value.
TEST(TMeuProgress, StepTextOnlyReplacesWhenGiven) {
  TMeuProgress p;
  p.setTexto("lendo");
  p.Step("", 1);
  EXPECT_EQ(p.Texto(), "lendo");
  p.Step("gravando", 1);
  EXPECT_EQ(p.Texto(), "gravando");
  p.Zerar();
  EXPECT_EQ(p.Texto(), "");
  EXPECT_EQ(p.CurrentValue(), 0);
}

TEST(TMeuProgress, MarqueeStillCountsSteps) {
  RecordingView v;
  TMeuProgress p;
  p.ConfigAll(&v, 10, false).ConfigMarquee(true);
  p.Step("x", 4);
  EXPECT_EQ(p.CurrentValue(), 4);
  EXPECT_EQ(p.countText(), "4 / 10");
  EXPECT_TRUE(v.seen.back().marquee);
}

// While gInativo is set, the four quiet operations change nothing and notify nothing. Once it is
// cleared, stepping resumes from the kept value: 3 + 1 = 4.
TEST(TMeuProgress, InactiveReporterIgnoresTheQuietOperations) {
  RecordingView v;
  TMeuProgress p;
  p.ConfigAll(&v, 10, false);
  p.Step("a", 3);
  p.gInativo = true;
  const std::size_t before = v.seen.size();
  p.Step("b", 4);
  p.setTexto("c");
  p.ConfigMaxValue(50);
  p.Zerar();
  EXPECT_EQ(v.seen.size(), before);
  EXPECT_EQ(p.CurrentValue(), 3);
  EXPECT_EQ(p.Texto(), "a");
  EXPECT_EQ(p.MaxValue(), 10);

  // These two do not look at the flag.
  p.ConfigMarquee(true);
  EXPECT_TRUE(p.Marquee());
  p.ConfigAll(&v, 30, false);
  EXPECT_EQ(p.MaxValue(), 30);
  EXPECT_GT(v.seen.size(), before);

  p.gInativo = false;
  p.Step("d", 1);
  EXPECT_EQ(p.CurrentValue(), 4);
}

// These three catch the view's exception and set gInativo; comparing the value before and after a
// later Step shows it no longer moves.
TEST(TMeuProgress, FailingViewTurnsTheSteppingOperationsInactive) {
  using Op = void (*)(TMeuProgress&);
  const std::vector<std::pair<const char*, Op>> ops = {
      {"Step", [](TMeuProgress& p) { p.Step("x", 1); }},
      {"setTexto", [](TMeuProgress& p) { p.setTexto("x"); }},
      {"ConfigMaxValue", [](TMeuProgress& p) { p.ConfigMaxValue(5); }},
  };
  for (const auto& [name, op] : ops) {
    RecordingView v;
    TMeuProgress p;
    p.ConfigAll(&v, 10, false);
    v.failing = true;
    EXPECT_NO_THROW(op(p)) << name;
    EXPECT_TRUE(p.gInativo) << name;
    const int cur = p.CurrentValue();
    p.Step("y", 2);  // silent from now on
    EXPECT_EQ(p.CurrentValue(), cur) << name;
  }
}

// Zerar, ConfigMarquee and ConfigAll let the view's exception through and leave gInativo false.
TEST(TMeuProgress, FailingViewPassesThroughTheOtherOperations) {
  RecordingView v;
  TMeuProgress p;
  p.ConfigAll(&v, 10, false);
  v.failing = true;
  EXPECT_THROW(p.Zerar(), std::runtime_error);
  EXPECT_THROW(p.ConfigMarquee(true), std::runtime_error);
  EXPECT_THROW(p.ConfigAll(&v, 5, false), std::runtime_error);
  EXPECT_FALSE(p.gInativo);
}

}  // namespace
