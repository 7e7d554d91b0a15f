/*
 * Tests TEmailScanner::ExtractEmails in three ways: against fixed texts with known results,
 * against a PCRE-based reference on random text, and on one very long input. In every expectation,
 * each address found is followed by CR LF, in the order the addresses appear, with repeats kept
 * and an empty string when nothing matches.
 */
#include <gtest/gtest.h>

#include <random>

#include "engine/PcreReference.h"
#include "engine/TEmailScanner.h"
#include "support/TestSupport.h"

namespace {

using qm::TEmailScanner;

// One fixed text and its expected result; `what` doubles as the test's name through caseName.
struct EmailCase {
  const char* what;
  std::string text;
  std::string found;  // as ExtractEmails gives them
};

class ExtractEmails : public ::testing::TestWithParam<EmailCase> {};

TEST_P(ExtractEmails, FindsWhatThePatternFinds) {
  EXPECT_EQ(TEmailScanner::ExtractEmails(GetParam().text), GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ExtractEmails,
    ::testing::Values(EmailCase{"two addresses after a semicolon", "Escreva para ana@x.com; bob@y.org hoje",
                                "ana@x.com\r\nbob@y.org\r\n"},
                      EmailCase{"a one-letter last label is no address", "ana@x.c", ""},
                      EmailCase{"a digit after the address stays out", "ana@x.com1 e mais", "ana@x.com\r\n"},
                      EmailCase{"the dot that ends a sentence stays out", "Fale com ana@x.com.", "ana@x.com\r\n"},
                      EmailCase{"an underscore after the at sign prevents a match", "ana@_x.com", ""},
                      EmailCase{"two dots in a row after the at sign are accepted", "ana@x..com", "ana@x..com\r\n"},
                      EmailCase{"letter case is kept", "ANA.Souza@Exemplo.COM.BR", "ANA.Souza@Exemplo.COM.BR\r\n"},
                      EmailCase{"the domain runs to its last dot that two letters follow", "a@b.com.br2x",
                                "a@b.com.br\r\n"},
                      EmailCase{"name characters", "%a+b_c-d.e@f-g.hi", "%a+b_c-d.e@f-g.hi\r\n"},
                      EmailCase{"a second at sign starts over", "a@b@c.com", "b@c.com\r\n"},
                      EmailCase{"matches do not overlap", "a@b.cd@e.fg", "a@b.cd\r\n"},
                      EmailCase{"repeats stay in", "x@y.zz x@y.zz", "x@y.zz\r\nx@y.zz\r\n"},
                      EmailCase{"nothing found is nothing", "sem endereços aqui", ""},
                      EmailCase{"letters beyond ASCII are no letters", "jos\xc3\xa9@x.com a@b.\xc3\xa7om", ""}),
    [](const auto& info) { return qmtest::caseName(info.param.what); });

TEST(ExtractEmails, FindsWhatThePcrePatternFindsOnRandomText) {
  // The NUL byte is appended on its own because a literal would end the string there. "@@" and
  // ".." double those characters' weight, and the high bytes test input beyond ASCII.
  const std::string alphabet = std::string("aZk09._%+-@@..; \n_") + '\0' + "\xc3\xa9\x80";
  // A fixed seed makes every run draw the same 50000 texts, so a failing input printed below can
  // be reproduced.
  std::mt19937 rng(7);
  for (int round = 0; round < 50000; ++round) {
    // Lengths run from 0 to 47, so the empty text is among the inputs.
    std::string s(rng() % 48, ' ');
    for (char& c : s) c = alphabet[rng() % alphabet.size()];
    ASSERT_EQ(TEmailScanner::ExtractEmails(s), qmtest::referenceExtractEmails(s))
        << "input: " << testing::PrintToString(s);
  }
}

// The address follows 524288 name characters; the whole address must still be found at the end.
TEST(ExtractEmails, AnAddressAfterALongRunOfNameCharactersIsFound) {
  // Half a megabyte of name characters, then an address: found at the end.
  std::string s(512 * 1024, 'a');
  s += " z@q.io";
  EXPECT_EQ(TEmailScanner::ExtractEmails(s), "z@q.io\r\n");
}

}  // namespace
