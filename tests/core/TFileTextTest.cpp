#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/TFileText.h"
#include "support/TestSupport.h"

namespace {

using qm::TFileText;
using qm::TTextEncoding;

std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s += static_cast<char>(c);
  return s;
}

struct DetectCase {
  const char* what;
  std::string data;
  TTextEncoding enc;
};

TEST(TFileTextDetect, FirstMatchingRuleWins) {
  const std::vector<DetectCase> cases = {
      {"empty data passes the UTF-8 check", "", TTextEncoding::Utf8},
      {"UTF-8 BOM", "\xEF\xBB\xBF" "abc", TTextEncoding::Utf8Bom},
      {"UTF-8 BOM alone", "\xEF\xBB\xBF", TTextEncoding::Utf8Bom},
      {"FF FE", bytes({0xFF, 0xFE, 'a', 0}), TTextEncoding::Utf16LE},
      {"FF FE alone", bytes({0xFF, 0xFE}), TTextEncoding::Utf16LE},
      {"FE FF", bytes({0xFE, 0xFF, 0, 'a'}), TTextEncoding::Utf16BE},
      {"valid UTF-8 without BOM", "caf\xC3\xA9", TTextEncoding::Utf8},
      {"4-byte sequence", "\xF0\x9F\x98\x80", TTextEncoding::Utf8},
      {"overlong form is not examined", "\xC0\x80", TTextEncoding::Utf8},
      {"surrogate code point is not examined", "\xED\xA0\x80", TTextEncoding::Utf8},
      {"lone E9", "caf\xE9", TTextEncoding::Windows1252},
      {"lone E9 after a long ASCII run", "abcdefghijklmnopqrstuvw\xE9", TTextEncoding::Windows1252},
      {"sequence cut by the end of data", "abcdefgh\xC3", TTextEncoding::Windows1252},
      {"first two bytes of a BOM only", "\xEF\xBB", TTextEncoding::Windows1252},
      {"continuation byte in lead position", "a\x80z", TTextEncoding::Windows1252},
      {"F8 lead byte", "\xF8\x80\x80\x80\x80", TTextEncoding::Windows1252},
      {"lead byte followed by a non-continuation", "\xC3(", TTextEncoding::Windows1252},
      {"E9 after FF FE is still UTF-16", bytes({0xFF, 0xFE, 0xE9, 0}), TTextEncoding::Utf16LE},
  };
  for (const auto& c : cases) EXPECT_EQ(TFileText::DetectEncoding(c.data), c.enc) << c.what;
}

struct LoadCase {
  const char* what;
  std::string fileBytes;
  std::string text;  // UTF-8
};

class TFileTextLoad : public ::testing::Test {
 protected:
  qmtest::TempDir dir;
};

TEST_F(TFileTextLoad, ConvertsEveryEncodingToUtf8AndDropsTheMatchingBom) {
  const std::vector<LoadCase> cases = {
      {"empty file", "", ""},
      {"plain UTF-8", "a\xC3\xA9\r\nb", "a\xC3\xA9\r\nb"},
      {"UTF-8 with BOM", "\xEF\xBB\xBF" "x;y", "x;y"},
      // "A", U+1F600 as a surrogate pair, "é", LF
      {"UTF-16 LE", bytes({0xFF, 0xFE, 'A', 0, 0x3D, 0xD8, 0x00, 0xDE, 0xE9, 0, '\n', 0}),
       "A\xF0\x9F\x98\x80\xC3\xA9\n"},
      {"UTF-16 BE", bytes({0xFE, 0xFF, 0, 'A', 0xD8, 0x3D, 0xDE, 0x00, 0, 0xE9, 0, '\n'}),
       "A\xF0\x9F\x98\x80\xC3\xA9\n"},
      {"Windows-1252 upper half", bytes({0x80, ' ', 0x9F, ' ', 0xE9, ' ', 0x93, 'q', 0x94}),
       "\xE2\x82\xAC \xC5\xB8 \xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D"},
  };
  int n = 0;
  for (const auto& c : cases) {
    auto p = dir / ("f" + std::to_string(n++) + ".txt");
    qmtest::writeFile(p, c.fileBytes);
    EXPECT_EQ(TFileText(p).LoadContent(), c.text) << c.what;
    // The mapped and the copying loader must give the same text.
    EXPECT_EQ(TFileText(p).Load().view(), c.text) << c.what;
  }
}

TEST_F(TFileTextLoad, LoadedTextSurvivesAMove) {
  auto mapped = dir / "m.txt";
  auto converted = dir / "c.txt";
  qmtest::writeFile(mapped, "abc");
  qmtest::writeFile(converted, "a\xE9");
  qm::TLoadedText a = TFileText(mapped).Load();
  qm::TLoadedText b = TFileText(converted).Load();
  qm::TLoadedText a2(std::move(a));
  qm::TLoadedText b2(std::move(b));
  EXPECT_EQ(a2.view(), "abc");
  EXPECT_EQ(b2.view(), "a\xC3\xA9");
}

TEST_F(TFileTextLoad, LargeMappedTextsAreReleasedWhileOthersAreLoaded) {
  // Large mappings are taken down on another thread: a text moved out of one,
  // and the texts loaded after, must stay whole.
  std::string bytes(20u << 20, 'x');
  for (std::size_t i = 0; i < bytes.size(); i += 4096) bytes[i] = static_cast<char>('a' + (i / 4096) % 26);
  const auto p = dir / "big.txt";
  qmtest::writeFile(p, bytes);
  for (int round = 0; round < 3; ++round) {
    qm::TLoadedText first = TFileText(p).Load();
    qm::TLoadedText moved(std::move(first));
    first = TFileText(p).Load();  // assigning over a moved-from text
    ASSERT_TRUE(moved.view() == bytes) << "round " << round;
    moved = std::move(first);     // releases the earlier mapping
    ASSERT_TRUE(moved.view() == bytes) << "round " << round;
  }
}

TEST_F(TFileTextLoad, MissingFileRaises) {
  EXPECT_THROW(TFileText(dir / "none.csv").LoadContent(), std::exception);
  EXPECT_THROW(TFileText(dir / "none.csv").Load(), std::exception);
}

}  // namespace

namespace {

TEST(TFileTextDetect, NonAsciiBytesAreJudgedAtEveryOffset) {
  // Whatever the position of the first byte above 7Fh relative to the fast ASCII scan.
  for (std::size_t off = 0; off < 40; ++off) {
    const std::string pre(off, 'a');
    const std::string post = "bbbbbbbbbbbbbbbbbbbb";
    EXPECT_TRUE(TFileText::IsValidUtf8(pre + "\xC3\xA9" + post)) << off;
    EXPECT_TRUE(TFileText::IsValidUtf8(pre + "\xE2\x82\xAC" + post)) << off;
    EXPECT_TRUE(TFileText::IsValidUtf8(pre + "\xF0\x9F\x98\x80")) << off;
    EXPECT_FALSE(TFileText::IsValidUtf8(pre + "\xE9" + post)) << off;
    EXPECT_FALSE(TFileText::IsValidUtf8(pre + "\xC3")) << off;
    EXPECT_FALSE(TFileText::IsValidUtf8(pre + "\xE2\x82" + post)) << off;
    EXPECT_FALSE(TFileText::IsValidUtf8(pre + "\xC3\xA9" + post + "\x80" + post)) << off;
    EXPECT_FALSE(TFileText::IsValidUtf8(pre + "\xFF" + post)) << off;
  }
}

}  // namespace
