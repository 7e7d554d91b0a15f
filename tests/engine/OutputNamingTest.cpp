/*
 * Covers the naming of output files. A name template has its date, time, count and index masks
 * expanded for a fixed moment. Names are cleaned of forbidden characters and cut to a length
 * counted in characters. The first free name of a "(n)" family is found beside existing files. The
 * timestamp is checked for its shape.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "engine/TConvert.h"
#include "support/TestSupport.h"

namespace {

using qm::TConvert;

// tm_year counts from 1900 and tm_mon from 0, so at(2024, 5, 17, ...) sets tm_year 124 and tm_mon
// 4. Every other field stays zero from the value-initialisation.
std::tm at(int year, int mon, int day, int h, int m, int s) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = mon - 1;
  t.tm_mday = day;
  t.tm_hour = h;
  t.tm_min = m;
  t.tm_sec = s;
  return t;
}

struct MaskCase {
  std::string templ;
  std::tm when;
  // qtd is the count and ii the index handed to ComporNomeArquivo.
  int qtd, ii;
  std::string expected;
};

TEST(ComporNomeArquivo, ReplacesTheMasksInOrder) {
  const std::tm may = at(2024, 5, 17, 14, 32, 9);
  // The expectations show the three-letter minute mask taken before the two-letter month: "mmmm"
  // gives minute 32 plus a leftover "m", and "mmmmmm" gives it twice. "yyyy" is two "yy" masks.
  // Seconds need "sss", so "ss" stays as written. The count needs its parentheses. The index is
  // padded to two digits but not cut, so 100 stays "100".
  const std::vector<MaskCase> cases = {
      {"yy-mm-dd hh_mmm_sss (qt) ii", may, 10, 1, "24-05-17 14_32_09 10 01"},
      {"yyyy", may, 0, 0, "2424"},
      {"mmmm", may, 0, 0, "32m"},
      {"mmmmmm", may, 0, 0, "3232"},
      {"mm", may, 0, 0, "05"},
      {"ss", may, 0, 0, "ss"},
      {"sss", may, 0, 0, "09"},
      {"nn", may, 0, 0, "nn"},
      {"YY MM DD", may, 0, 0, "YY MM DD"},  // masks are case-sensitive
      {"(qt)", may, 5, 0, "05"},
      {"qt", may, 5, 0, "qt"},
      {"ii", may, 0, 100, "100"},
      {"relatorio_ii", may, 0, 3, "relatorio_03"},
      {"dd/hh", may, 0, 0, "17/14"},
      {"yy", at(2005, 1, 2, 0, 0, 0), 0, 0, "05"},
      {"hh:mmm:sss", at(2000, 12, 31, 0, 0, 0), 0, 0, "00:00:00"},
      {"sem mascara", may, 1, 1, "sem mascara"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TConvert::ComporNomeArquivo(c.templ, c.when, c.qtd, c.ii), c.expected) << c.templ;
}

struct ValidCase {
  std::string name;
  // The limit on the cleaned name, in characters.
  std::size_t max;
  std::string expected;
};

TEST(MakeValidFileName, DropsForbiddenCharactersAndCutsToLength) {
  const std::string forty = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
  std::string accents40;
  // Each "\xC3\xA1" is two bytes, so 40 of them make 80 bytes but 40 characters.
  for (int i = 0; i < 40; ++i) accents40 += "\xC3\xA1";  // á
  std::string accents30;
  for (int i = 0; i < 30; ++i) accents30 += "\xC3\xA1";
  const std::vector<ValidCase> cases = {
      {"relat\xC3\xB3rio.2024", 30, "relat\xC3\xB3rio2024"},
      {"...", 30, "arquivo"},
      {"", 30, "arquivo"},
      {"a\"*./:<>?\\|b", 30, "ab"},
      {"clientes.csv", 30, "clientescsv"},
      {"a\tb", 30, "a\tb"},  // control characters stay
      {"a b-c_d(1)", 30, "a b-c_d(1)"},
      {"\xE6\x97\xA5\xE6\x9C\xAC.txt", 30, "\xE6\x97\xA5\xE6\x9C\xACtxt"},
      {forty, 30, forty.substr(0, 30)},
      {accents40, 30, accents30},  // counted in characters, not bytes
      {"abc", 2, "ab"},
      {"a.b.c", 2, "ab"},  // cut after the cleaning
  };
  for (const auto& c : cases) EXPECT_EQ(TConvert::MakeValidFileName(c.name, c.max), c.expected) << c.name;
}

// A free path comes back as it is; a taken one gets "(n)" before its extension, counting from 2 up
// to the first unused n.
TEST(GetUniqueFileName, FirstFreeNameOfTheFamily) {
  qmtest::TempDir dir;
  const auto p = dir / "dados.csv";
  EXPECT_EQ(TConvert::GetUniqueFileName(p), p);
  qmtest::writeFile(p, "x");
  EXPECT_EQ(TConvert::GetUniqueFileName(p), dir / "dados(2).csv");
  qmtest::writeFile(dir / "dados(2).csv", "x");
  EXPECT_EQ(TConvert::GetUniqueFileName(p), dir / "dados(3).csv");

  // Only the last dot starts the extension, so "a.b.csv" becomes "a.b(2).csv"; a name without one
  // gets "(2)" at its end.
  qmtest::writeFile(dir / "a.b.csv", "x");
  EXPECT_EQ(TConvert::GetUniqueFileName(dir / "a.b.csv"), dir / "a.b(2).csv");
  qmtest::writeFile(dir / "semext", "x");
  EXPECT_EQ(TConvert::GetUniqueFileName(dir / "semext"), dir / "semext(2)");
}

TEST(GetTimestamp, YearMonthDayUnderscoreHourMinuteSecond) {
  // The pattern checks the shape YYYY-MM-DD_HH-MM-SS and only loose digit ranges for day and hour.
  // The text printed on failure is a second call, so it can differ from the one checked.
  EXPECT_TRUE(std::regex_match(TConvert::GetTimestamp(),
                               std::regex("[0-9]{4}-(0[1-9]|1[0-2])-[0-3][0-9]_[0-2][0-9]-[0-5][0-9]-[0-5][0-9]")))
      << TConvert::GetTimestamp();
}

}  // namespace
