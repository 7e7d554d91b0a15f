// The UTF-8 check gives the same answer whatever slices the text comes in,
// whatever vector width it runs at, and the same as decoding the text one
// code point at a time: longer forms than needed, surrogates and code points
// above U+10FFFF are not UTF-8.
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <tuple>

#include "core/TTestSeam.h"
#include "core/TUtf8Check.h"

namespace {

// The rule, one code point at a time: a sequence decodes to a code point,
// which must need exactly that many bytes, must not be a surrogate and must
// not be above U+10FFFF.
bool referenceValid(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len;
    char32_t cp;
    if (c < 0x80) len = 1, cp = c;
    else if ((c & 0xE0) == 0xC0) len = 2, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) len = 3, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) len = 4, cp = c & 0x07;
    else return false;
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    const char32_t shortest = len == 1 ? 0 : len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
    if (cp < shortest || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return false;
    i += len;
  }
  return true;
}

bool checkSliced(const std::string& text, std::size_t slice) {
  qm::TUtf8Check check;
  for (std::size_t pos = 0; pos < text.size(); pos += slice) check.feed(std::string_view(text).substr(pos, slice));
  return check.finish();
}

// Every vector width the machine offers must agree with the decoding.
class TUtf8CheckPaths : public ::testing::TestWithParam<bool> {
 protected:
  qm::TSeamSwitch<bool> FWidth{qm::gTestSeam.wideVectors, GetParam()};
};

TEST_P(TUtf8CheckPaths, AnySlicingAgreesWithTheDecoding) {
  std::mt19937 rng(7);
  // Whole characters first, then pieces that break the text: cut sequences,
  // stray bytes, longer forms, surrogates, code points past U+10FFFF.
  const std::string pieces[] = {"a",        "bc",           "\xC3\xA7", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xED\x9F\xBF",
                                "\xF4\x8F\xBF\xBF", "\xE0\xA0\x80", "\xF0\x90\x80\x80", "\n",
                                "\xC3",     "\x80",         "\xFF",     "\xC0\xAF",     "\xE0\x80\xAF",     "\xED\xA0\x80",
                                "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xE0",     "\xF0",         "\xED",             "\xF4"};
  constexpr std::size_t kWhole = 10, kAll = std::size(pieces);
  for (int round = 0; round < 600; ++round) {
    std::string text;
    const int n = static_cast<int>(rng() % 300);
    // Mostly valid text; now and then a piece that breaks it.
    for (int i = 0; i < n; ++i) text += pieces[rng() % (round % 3 == 0 ? kAll : kWhole)];
    const bool expected = referenceValid(text);
    for (std::size_t slice :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{33}, std::size_t{64}, std::size_t{100},
          text.size() + 1})
      EXPECT_EQ(checkSliced(text, slice), expected) << "round " << round << " slice " << slice;
  }
}

// Every pair of bytes, and every lead byte of a long sequence with every
// byte after its first continuation, wherever they fall against the blocks
// and the slices.
TEST_P(TUtf8CheckPaths, EveryPairOfBytesAgreesWithTheDecoding) {
  for (std::size_t at : {std::size_t{0}, std::size_t{30}, std::size_t{31}, std::size_t{62}, std::size_t{63}}) {
    for (int a = 0; a < 256; ++a) {
      for (int b = 0; b < 256; ++b) {
        const std::string text =
            std::string(at, 'a') + static_cast<char>(a) + static_cast<char>(b) + std::string(70, 'b');
        const bool expected = referenceValid(text);
        ASSERT_EQ(checkSliced(text, text.size()), expected) << "at " << at << " bytes " << a << " " << b;
        ASSERT_EQ(checkSliced(text, 32), expected) << "sliced, at " << at << " bytes " << a << " " << b;
      }
    }
    for (int a = 0xE0; a < 0xF8; ++a) {
      for (int b = 0x80; b < 0xC0; ++b) {
        for (int c = 0; c < 256; ++c) {
          const std::string text = std::string(at, 'a') + static_cast<char>(a) + static_cast<char>(b) +
                                   static_cast<char>(c) + "\x80" + std::string(70, 'b');
          ASSERT_EQ(checkSliced(text, text.size()), referenceValid(text))
              << "at " << at << " bytes " << a << " " << b << " " << c;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, TUtf8CheckPaths, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Widest" : "Narrow"; });

// One sequence, and whether it is UTF-8.
struct Sequence {
  const char* name;
  std::string bytes;
  bool utf8;
};

void PrintTo(const Sequence& s, std::ostream* os) { *os << s.name; }

const Sequence kSequences[] = {
    {"Ascii", "a", true},
    {"TwoBytesLowest_U0080", "\xC2\x80", true},
    {"TwoBytesHighest_U07FF", "\xDF\xBF", true},
    {"TwoBytesLongerForm_C0AF", "\xC0\xAF", false},
    {"TwoBytesLongerForm_C080", "\xC0\x80", false},
    {"TwoBytesLongerForm_C1BF", "\xC1\xBF", false},
    {"ThreeBytesLowest_U0800", "\xE0\xA0\x80", true},
    {"ThreeBytesLongerForm_E080AF", "\xE0\x80\xAF", false},
    {"ThreeBytesLongerForm_E09FBF", "\xE0\x9F\xBF", false},
    {"BelowSurrogates_UD7FF", "\xED\x9F\xBF", true},
    {"FirstSurrogate_EDA080", "\xED\xA0\x80", false},
    {"LastSurrogate_EDBFBF", "\xED\xBF\xBF", false},
    {"AboveSurrogates_UE000", "\xEE\x80\x80", true},
    {"ThreeBytesHighest_UFFFF", "\xEF\xBF\xBF", true},
    {"FourBytesLowest_U10000", "\xF0\x90\x80\x80", true},
    {"FourBytes_U1F600", "\xF0\x9F\x98\x80", true},
    {"FourBytesLongerForm_F08080AF", "\xF0\x80\x80\xAF", false},
    {"FourBytesLongerForm_F08FBFBF", "\xF0\x8F\xBF\xBF", false},
    {"Highest_U10FFFF", "\xF4\x8F\xBF\xBF", true},
    {"AboveHighest_F4908080", "\xF4\x90\x80\x80", false},
    {"AboveHighest_F5808080", "\xF5\x80\x80\x80", false},
    {"AboveHighest_F7BFBFBF", "\xF7\xBF\xBF\xBF", false},
    {"FiveBytes_F888808080", "\xF8\x88\x80\x80\x80", false},
    {"ByteFF", "\xFF", false},
    {"CutShort_E282", "\xE2\x82", false},
    {"StrayContinuation_80", "\x80", false},
};

class TUtf8CheckSequences : public ::testing::TestWithParam<std::tuple<bool, Sequence>> {
 protected:
  qm::TSeamSwitch<bool> FWidth{qm::gTestSeam.wideVectors, std::get<0>(GetParam())};
};

// Wherever the sequence falls against the 32- and 64-byte blocks, and
// whatever slices carry it, the answer is the same.
TEST_P(TUtf8CheckSequences, JudgedAtEveryOffsetAndSlicing) {
  const Sequence& s = std::get<1>(GetParam());
  ASSERT_EQ(referenceValid(s.bytes), s.utf8);
  for (std::size_t at = 0; at < 140; ++at) {
    const std::string text = std::string(at, 'a') + s.bytes + std::string(70, 'b');
    for (std::size_t slice : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{64}, text.size()})
      EXPECT_EQ(checkSliced(text, slice), s.utf8) << "at " << at << " slice " << slice;
    // Behind accented letters, so the vector paths meet it among other sequences.
    std::string accented;
    while (accented.size() < at) accented += "\xC3\xA9";
    EXPECT_EQ(checkSliced(accented + s.bytes + "\xC3\xA9", 64), s.utf8) << "after accents, at " << at;
    // At the very end of the text, where no byte follows.
    EXPECT_EQ(checkSliced(std::string(at, 'a') + s.bytes, 32), s.utf8) << "at the end, at " << at;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, TUtf8CheckSequences,
                         ::testing::Combine(::testing::Values(true, false), ::testing::ValuesIn(kSequences)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) ? "Widest_" : "Narrow_") +
                                  std::get<1>(info.param).name;
                         });

}  // namespace
