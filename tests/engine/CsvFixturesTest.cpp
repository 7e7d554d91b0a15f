// Real delimited files from other projects, read through the dispatcher.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "EngineTestUtil.h"
#include "core/TextUtils.h"
#include "engine/TConvert.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

const fs::path kCsvDir = fs::path(QM_FIXTURES_DIR) / "csv";

std::string unmark(std::string s) { return qm::text::replaceAll(s, "/#13", "\n"); }
// The normaliser writes one mark for any line break, so expected values are compared with LF breaks.
std::string lfBreaks(const std::string& s) { return qm::text::replaceAll(qm::text::replaceAll(s, "\r\n", "\n"), "\r", "\n"); }

// Where this program's rules or the fixture itself part from the suite's expectation.
struct Override {
  std::string file, key, value, why;
};

const std::vector<Override> kOverrides = {
    // The suite's expected record was made from another row than the one in the file.
    {"csv-spectrum_location_coordinates.csv", "Contact Phone Number", "2095257564", "fixture mismatch"},
    // A double quote anywhere in an unquoted field opens quoted mode and is dropped.
    {"csv-spectrum_location_coordinates.csv", "Location Coordinates",
     "37\xEF\xBF\xBD" "36'37.8N 121\xEF\xBF\xBD" "2'17.9W", "bare quote rule"},
};

std::vector<fs::path> spectrumFiles() {
  std::vector<fs::path> r;
  for (const auto& e : fs::directory_iterator(kCsvDir)) {
    std::string n = e.path().filename().string();
    if (n.rfind("csv-spectrum_", 0) == 0 && e.path().extension() == ".csv") r.push_back(e.path());
  }
  std::sort(r.begin(), r.end());
  return r;
}

TEST(CsvSpectrum, EveryFileGivesTheSuitesRecords) {
  auto files = spectrumFiles();
  ASSERT_GE(files.size(), 12u);
  qm::TConvert conv;
  for (const auto& f : files) {
    const std::string name = f.filename().string();
    SCOPED_TRACE(name);
    fs::path expectedPath = f;
    expectedPath.replace_extension(".expected.json");
    ASSERT_TRUE(fs::exists(expectedPath));
    nlohmann::json expected = nlohmann::json::parse(qmtest::readFile(expectedPath));
    if (expected.is_object()) expected = nlohmann::json::array({expected});

    auto t = qmtest::parseSingleTable(conv.GetFileContent(f.string()));
    ASSERT_TRUE(t.wellFormed);
    EXPECT_EQ(t.name, name);
    ASSERT_FALSE(t.rows.empty());
    const auto& header = t.rows[0];
    ASSERT_EQ(t.rows.size() - 1, expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const auto& rec = t.rows[i + 1];
      EXPECT_EQ(rec.size(), header.size()) << "record " << i;
      for (const auto& [key, val] : expected[i].items()) {
        auto col = std::find(header.begin(), header.end(), key);
        ASSERT_NE(col, header.end()) << "column " << key;
        std::size_t c = static_cast<std::size_t>(col - header.begin());
        ASSERT_LT(c, rec.size());
        std::string want = lfBreaks(val.get<std::string>());
        for (const auto& o : kOverrides)
          if (o.file == name && o.key == key) want = o.value;
        EXPECT_EQ(unmark(rec[c]), want) << "record " << i << " column " << key;
      }
    }
  }
}

struct EncodedCase {
  std::string file;
  std::vector<std::string> header;
  std::vector<std::string> firstRecord;
  std::vector<std::string> lastRecord;
  std::size_t records;
};

TEST(CsvFixtures, OtherEncodingsAndLineEndingsReadCorrectly) {
  const std::vector<EncodedCase> cases = {
      {"csvkit_test_utf16_big.csv", {"a", "b", "c"}, {"1", "2", "3"}, {"4", "5", "\xCA\xA4"}, 2},
      {"csvkit_test_utf16_little.csv", {"a", "b", "c"}, {"1", "2", "3"}, {"4", "5", "\xCA\xA4"}, 2},
      {"csvkit_test_latin1.csv", {"a", "b", "c"}, {"1", "2", "3"}, {"4", "5", "\xC2\xA9"}, 2},
      {"csvkit_test_utf8_bom.csv", {"foo", "bar", "baz"}, {"1", "2", "3"}, {"4", "5", "\xCA\xA4"}, 2},
      {"csvkit_mac_newlines.csv", {"a", "b", "c"}, {"1", "2", "3"}, {"Once upon\na time", "5", "6"}, 2},
      {"csvkit_dummy.tsv", {"a", "b", "c"}, {"1", "2", "3"}, {"1", "2", "3"}, 1},
      // Ragged rows: everything padded to the widest row (4 fields).
      {"csvkit_bad.csv", {"column_a", "column_b", "column_c", ""}, {"1", "27", "", "I'm too long!"},
       {"0", "mixed types.... uh oh", "17", ""}, 3},
      // The NUL byte is a control character and is trimmed away.
      {"csvkit_null_byte.csv", {"a", "b", "c"}, {"", "2", "3"}, {"", "2", "3"}, 1},
      {"winequality-red_semicolon.csv",
       {"x1", "x2", "x3", "x4", "x5", "x6", "x7", "x8", "x9", "x10", "x11", "y"},
       {"7.4", "0.7", "0", "1.9", "0.076", "11", "34", "0.9978", "3.51", "0.56", "9.4", "5"},
       {},
       1599},
      {"vega_unemployment.tsv", {"id", "rate"}, {"1001", ".097"}, {}, 3218},
  };
  qm::TConvert conv;
  qmtest::TempDir tmp;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // Only .csv and .txt are delimited sources: a tab-separated file is read under a .txt name.
    fs::path src = kCsvDir / c.file;
    if (src.extension() == ".tsv") {
      src = tmp.path() / fs::path(c.file).replace_extension(".txt");
      qmtest::writeFile(src, qmtest::readFile(kCsvDir / c.file));
    }
    std::string text;
    ASSERT_NO_THROW(text = conv.GetFileContent(src.string()));
    auto t = qmtest::parseSingleTable(text);
    ASSERT_TRUE(t.wellFormed);
    EXPECT_EQ(t.name, src.filename().string());
    ASSERT_EQ(t.rows.size(), c.records + 1);
    for (auto& r : t.rows)
      for (auto& f : r) f = unmark(f);
    EXPECT_EQ(t.rows[0], c.header);
    EXPECT_EQ(t.rows[1], c.firstRecord);
    if (!c.lastRecord.empty()) {
      EXPECT_EQ(t.rows.back(), c.lastRecord);
    }
  }
}

struct BigCase {
  std::string file;
  std::size_t columns;
  std::string firstHeader;
};

TEST(CsvFixtures, LargeRealFilesGiveRectangularTables) {
  const std::vector<BigCase> cases = {
      {"csvkit_ks_1033_data.csv", 14, "state"},
      {"sms_spam_cp1252.csv", 3, "label"},
  };
  qm::TConvert conv;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::string text;
    ASSERT_NO_THROW(text = conv.GetFileContent((kCsvDir / c.file).string()));
    auto t = qmtest::parseSingleTable(text);
    ASSERT_TRUE(t.wellFormed);
    ASSERT_GT(t.rows.size(), 100u);
    EXPECT_EQ(t.rows[0].front(), c.firstHeader);
    EXPECT_EQ(t.rows[0].size(), c.columns);
    for (std::size_t i = 0; i < t.rows.size(); ++i) ASSERT_EQ(t.rows[i].size(), t.rows[0].size()) << "row " << i;
  }
}

TEST(CsvFixtures, QuotedCommasOfRealDataStayInOneField) {
  qm::TConvert conv;
  auto t = qmtest::parseSingleTable(conv.GetFileContent((kCsvDir / "csvkit_ks_1033_data.csv").string()));
  ASSERT_TRUE(t.wellFormed);
  ASSERT_GT(t.rows.size(), 1u);
  EXPECT_EQ(t.rows[1][4], "RIFLE,5.56 MILLIMETER");
  EXPECT_EQ(t.rows[1][13], "Guns, through 30 mm");
}

TEST(CsvFixtures, Windows1252OnlyBytesBecomeTheirCharacters) {
  // The file is not UTF-8; its 0x89, 0x8B and 0x8E bytes are cp1252 ‰ ‹ Ž.
  qm::TConvert conv;
  std::string text = conv.GetFileContent((kCsvDir / "sms_spam_cp1252.csv").string());
  EXPECT_NE(text.find("\xE2\x80\xB0"), std::string::npos);
  EXPECT_NE(text.find("\xE2\x80\xB9"), std::string::npos);
  EXPECT_NE(text.find("\xC5\xBD"), std::string::npos);
}

}  // namespace
