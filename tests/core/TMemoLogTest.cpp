/*
 * Tests the memo log. Each LogAdd writes one line to the bound view as coloured runs: a clock
 * stamp, a symbol chosen by the colour, and the text. LogExtra adds coloured suffixes to the last
 * line, either keeping or replacing earlier ones. Error lines and error suffixes are counted, and
 * with no bound view every writing call throws. The fixture binds a MemoryLogView and fixes the
 * clock, so expected lines can be compared exactly. logColorRgb gives each colour code its RGB
 * triple and falls back to black outside the enumeration.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/TLogColor.h"
#include "core/TMemoLog.h"
#include "support/TestSupport.h"

namespace {

using namespace qm;

// kSquare, kCross and kCheck end with a blank and kInfo and kWarn do not. With the line's own
// blank after the symbol, the first three are followed by two blanks.
const std::string kSquare = "\u25AA\uFE0F ";
const std::string kCross = "\u274C ";
const std::string kCheck = "\u2714 ";
const std::string kInfo = "\u2139\uFE0F";
const std::string kWarn = "\u26A0\uFE0F";

class TMemoLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log.bind(&view);
    // Every stamp is 09:05, so expected lines do not depend on when the test runs.
    log.setClock([] { return std::string("09:05"); });
  }
  qmtest::MemoryLogView view;
  TMemoLog log;
};

// shownCor is the colour the view receives; it differs from cor only for codes outside the
// enumeration.
struct LineCase {
  int cor;
  std::string symbol;
  int shownCor;
  TRgb rgb;
};

// Stamp, symbol and text form a single run in the line colour. Codes 12, -1 and 255 give black and
// the square symbol.
TEST_F(TMemoLogTest, LineIsStampBlankSymbolBlankTextInTheColourOfCor) {
  const std::vector<LineCase> cases = {
      {lcPreto, kSquare, lcPreto, {0, 0, 0}},
      {lcCinza, kSquare, lcCinza, {128, 128, 128}},
      {lcErro, kCross, lcErro, {255, 0, 0}},
      {lcSucesso, kCheck, lcSucesso, {0, 128, 0}},
      {lcImportante, kInfo, lcImportante, {0, 102, 204}},
      {lcRoxo, kSquare, lcRoxo, {128, 0, 128}},
      {lcAlerta, kWarn, lcAlerta, {204, 102, 0}},
      {lcInfo, kSquare, lcInfo, {0, 0, 255}},
      {lcAviso, kSquare, lcAviso, {255, 165, 0}},
      {lcDebug, kSquare, lcDebug, {128, 0, 0}},
      {lcDestaque, kSquare, lcDestaque, {255, 0, 255}},
      {lcTeal, kSquare, lcTeal, {0, 128, 128}},
      // Values outside the enumeration: black, default symbol.
      {12, kSquare, lcPreto, {0, 0, 0}},
      {-1, kSquare, lcPreto, {0, 0, 0}},
      {255, kSquare, lcPreto, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    view.lines.clear();
    log.LogAdd(c.cor, "x");
    ASSERT_EQ(view.lines.size(), 1u);
    ASSERT_EQ(view.lines[0].size(), 1u) << "the whole line is one colour";
    EXPECT_EQ(view.lines[0][0].texto, "09:05 " + c.symbol + " x") << "cor " << c.cor;
    EXPECT_EQ(view.lines[0][0].cor, c.shownCor) << "cor " << c.cor;
    TRgb rgb = logColorRgb(c.cor);
    EXPECT_EQ((std::vector<int>{rgb.r, rgb.g, rgb.b}), (std::vector<int>{c.rgb.r, c.rgb.g, c.rgb.b})) << "cor " << c.cor;
  }
}

TEST_F(TMemoLogTest, BlankCountAfterSymbolDependsOnTheSymbol) {
  log.LogAdd(lcErro, "x");
  log.LogAdd(lcImportante, "x");
  EXPECT_EQ(view.texts(), (std::vector<std::string>{"09:05 \u274C  x", "09:05 \u2139\uFE0F x"}));
}

// With false, the stamp and symbol are both left out; LogLinha adds an empty black line.
TEST_F(TMemoLogTest, WithoutTimeTheLineIsTheTextAloneAndLogLinhaIsEmpty) {
  log.LogAdd(lcInfo, "sem hora", false);
  log.LogLinha();
  EXPECT_EQ(view.texts(), (std::vector<std::string>{"sem hora", ""}));
  EXPECT_EQ(view.lines[0][0].cor, lcInfo);
  EXPECT_EQ(view.lines[1][0].cor, lcPreto);
}

TEST_F(TMemoLogTest, FirstLineOfAnEmptyLogHasNothingBeforeIt) {
  log.LogAdd(lcInfo, "a");
  log.LogAdd(lcInfo, "b");
  EXPECT_EQ(view.texts(), (std::vector<std::string>{"09:05 " + kSquare + " a", "09:05 " + kSquare + " b"}));
}

// One LogExtra call: the suffix colour, its text, and whether to keep the suffixes already on the
// line.
struct ExtraStep {
  int cor;
  std::string texto;
  bool incrementar;
};

struct ExtraCase {
  const char* what;
  std::vector<ExtraStep> steps;
  std::vector<TLogRun> expected;  // runs of the last line
};

// A call with incrementar false replaces every earlier suffix; with true it is added after them.
// Each suffix is its own run, led by a blank. For example, a(true), b(true), c(false) leaves only
// " c". gLogValue stays the base line without suffixes.
TEST_F(TMemoLogTest, SuffixRules) {
  const std::string base = "09:05 " + kSquare + " arquivo.csv";
  const std::vector<ExtraCase> cases = {
      {"OK", {{lcSucesso, "[OK]", false}}, {{base, lcInfo}, {" [OK]", lcSucesso}}},
      {"two without Incrementar: only the last shows",
       {{lcSucesso, "[OK]", false}, {lcErro, "[FALHA]", false}},
       {{base, lcInfo}, {" [FALHA]", lcErro}}},
      {"two with Incrementar: both show",
       {{lcSucesso, "a", true}, {lcErro, "b", true}},
       {{base, lcInfo}, {" a", lcSucesso}, {" b", lcErro}}},
      {"Incrementar then not: the earlier suffixes go",
       {{lcSucesso, "a", true}, {lcAlerta, "b", true}, {lcTeal, "c", false}},
       {{base, lcInfo}, {" c", lcTeal}}},
      {"not, then Incrementar: accumulate on the kept suffix",
       {{lcSucesso, "a", false}, {lcAlerta, "b", true}},
       {{base, lcInfo}, {" a", lcSucesso}, {" b", lcAlerta}}},
      {"suffix colour out of range is black", {{42, "z", false}}, {{base, lcInfo}, {" z", lcPreto}}},
  };
  for (const auto& c : cases) {
    view.lines.clear();
    log.LogAdd(lcInfo, "arquivo.csv");
    // gLogExtra is false right after LogAdd and becomes true once a suffix is on the line.
    EXPECT_FALSE(log.gLogExtra);
    for (const auto& s : c.steps) log.LogExtra(s.cor, s.texto, s.incrementar);
    ASSERT_EQ(view.lines.size(), 1u) << c.what;
    EXPECT_EQ(view.lines.back(), c.expected) << c.what;
    EXPECT_TRUE(log.gLogExtra) << c.what;
    EXPECT_EQ(log.gLogValue, base) << c.what;
  }
}

// These shortcuts replace rather than add: FALHA after OK leaves only " [FALHA]", in the error
// colour.
TEST_F(TMemoLogTest, ExtraOkAndFalhaShortcuts) {
  log.LogAdd(lcInfo, "f");
  log.LogExtraOK();
  EXPECT_EQ(view.texts().back(), "09:05 " + kSquare + " f [OK]");
  log.LogExtraFALHA();
  EXPECT_EQ(view.texts().back(), "09:05 " + kSquare + " f [FALHA]");
  EXPECT_EQ(view.lines.back().back().cor, lcErro);
}

// LogAdd starts a new base, so the second suffix goes on "dois" and gLogValue holds that line.
TEST_F(TMemoLogTest, NewLineStartsAFreshSuffixBase) {
  log.LogAdd(lcInfo, "um");
  log.LogExtraOK();
  log.LogAdd(lcAviso, "dois");
  log.LogExtraFALHA();
  EXPECT_EQ(view.texts(),
            (std::vector<std::string>{"09:05 " + kSquare + " um [OK]", "09:05 " + kSquare + " dois [FALHA]"}));
  EXPECT_EQ(log.gLogValue, "09:05 " + kSquare + " dois");
}

// With no line written yet, or after LogClear has emptied the view, a suffix has nowhere to go:
// nothing is written and nothing is thrown.
TEST_F(TMemoLogTest, ExtraOnEmptyOrClearedLogDoesNothing) {
  EXPECT_NO_THROW(log.LogExtraOK());
  EXPECT_TRUE(view.lines.empty());
  EXPECT_FALSE(log.gLogExtra);

  log.LogAdd(lcInfo, "a");
  log.LogClear();
  EXPECT_TRUE(view.lines.empty());
  EXPECT_NO_THROW(log.LogExtra(lcSucesso, "[OK]", true));
  EXPECT_TRUE(view.lines.empty());
}

// A line in lcErro and a FALHA suffix count once each; lcAlerta and OK do not. LogClear leaves the
// count as it is.
TEST_F(TMemoLogTest, ErrorLinesAndErrorSuffixesAreCountedAndAClearKeepsTheCount) {
  log.LogAdd(lcPreto, "a");
  log.LogExtraOK();
  log.LogAdd(lcAlerta, "b");
  EXPECT_EQ(log.errorCount(), 0);
  log.LogAdd(lcErro, "c");
  log.LogAdd(lcPreto, "d");
  log.LogExtraFALHA();
  EXPECT_EQ(log.errorCount(), 2);
  log.LogClear();
  EXPECT_EQ(log.errorCount(), 2);
}

// Unbound, LogAdd, LogExtra and LogLinha each throw the fixed message, which comes back as written
// because no translator is current; LogClear does not throw.
TEST(TMemoLogUnbound, WritingRaisesAndClearingDoesNot) {
  TMemoLog log;
  for (int k = 0; k < 3; ++k) {
    try {
      if (k == 0) log.LogAdd(lcInfo, "x");
      else if (k == 1) log.LogExtra(lcInfo, "x", true);
      else log.LogLinha();
      ADD_FAILURE() << "no error for call " << k;
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), "Erro ao acessar o painel de Log") << "call " << k;
    }
  }
  EXPECT_NO_THROW(log.LogClear());
}

// currentStamp reads the real clock, so only its form is checked: hours 00 to 23, minutes 00 to
// 59.
TEST(TMemoLogClock, StampIsTwoDigitHourAndMinute) {
  EXPECT_TRUE(std::regex_match(TMemoLog::currentStamp(), std::regex("([01][0-9]|2[0-3]):[0-5][0-9]")))
      << TMemoLog::currentStamp();
}

}  // namespace
