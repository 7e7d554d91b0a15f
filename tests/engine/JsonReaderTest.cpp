// JSON sources: shapes, cells, member look-up, refusals, encodings and the
// real files of other projects.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "EngineTestUtil.h"
#include "engine/TConvert.h"
#include "engine/readers/TJsonReader.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using qm::TJsonReader;
using qmtest::tableText;

struct JsonCase {
  const char* what;
  std::string json;
  std::string expected;
};

// A source that yields no table reads as this single CRLF.
const std::string kNoTable = "\r\n";

TEST(JsonReader, ShapesAndCells) {
  // Only an array at the top level gives a table, and its element 0 decides the shape. If it is an
  // array, every element is a row. If it is an object, members become columns, met first and
  // compared case-blind, and elements that are not objects give rows of empty cells. Numbers are
  // copied as written.
  const std::vector<JsonCase> cases = {
      {"array of arrays, element 0 is a row too", "[[1,2],[3,4]]", tableText("Table1", {"\"1\";\"2\"", "\"3\";\"4\""})},
      {"rows of any length, an empty one too", "[[\"a\"],[],[1,2,3]]",
       tableText("Table1", {"\"a\"", "", "\"1\";\"2\";\"3\""})},
      {"objects: columns in first-seen order, missing members empty",
       R"([{"b":1,"a":2},{"c":3,"a":4}])",
       tableText("Table1", {"\"b\";\"a\";\"c\"", "\"1\";\"2\";\"\"", "\"\";\"4\";\"3\""})},
      {"a column first named late gives earlier records empty cells",
       R"([{"a":1},{"a":2},{"a":3,"z":"x"}])",
       tableText("Table1", {"\"a\";\"z\"", "\"1\";\"\"", "\"2\";\"\"", "\"3\";\"x\""})},
      {"names equal but for case are one column, spelt as first met; the value is found",
       R"([{"Name":"a"},{"name":"b"}])", tableText("Table1", {"\"Name\"", "\"a\"", "\"b\""})},
      {"the exact name wins over a case variant, wherever it stands",
       R"([{"Name":"a"},{"NAME":"x","Name":"y","name":"z"}])", tableText("Table1", {"\"Name\"", "\"a\"", "\"y\""})},
      {"of two case variants the first is taken", R"([{"Id":1},{"ID":2,"iD":3}])",
       tableText("Table1", {"\"Id\"", "\"1\"", "\"2\""})},
      {"accented capitals are the same column", R"([{"Descrição":"a"},{"DESCRIÇÃO":"b"}])",
       tableText("Table1", {"\"Descrição\"", "\"a\"", "\"b\""})},
      {"a name holding . or [ is a name, not a path", R"([{"a.b":1,"c[0]":2,"a":{"b":9}}])",
       tableText("Table1", {"\"a.b\";\"c[0]\";\"a\"", "\"1\";\"2\";\"\""})},
      {"nested values are empty, null and booleans are words",
       R"([{"o":{"x":1},"l":[1,2],"n":null,"t":true,"f":false}])",
       tableText("Table1", {"\"o\";\"l\";\"n\";\"t\";\"f\"", "\"\";\"\";\"null\";\"true\";\"false\""})},
      {"values trimmed, inner quotes and ; kept, names not trimmed", R"([{" k ":"  a \"b\"; c\t "}])",
       tableText("Table1", {"\" k \"", "\"a \"b\"; c\""})},
      {"numbers as the file writes them, beyond 64 bits and double range too",
       "[[1.50, -0, 1e3, 2E-5, 123456789012345678901234567890, 1e999]]",
       tableText("Table1", {"\"1.50\";\"-0\";\"1e3\";\"2E-5\";\"123456789012345678901234567890\";\"1e999\""})},
      {"escapes resolved, a line break stays inside the value", R"([["caf\u00e9 \ud83d\ude00","a\nb","\"q\""]])",
       tableText("Table1", {"\"café 😀\";\"a\nb\";\"\"q\"\""})},
      {"an element that is no object gives a line of empty cells", R"([{"a":1,"b":2},[3],"s",{"b":4}])",
       tableText("Table1", {"\"a\";\"b\"", "\"1\";\"2\"", "\"\";\"\"", "\"\";\"\"", "\"\";\"4\""})},
      {"an empty object in first place gives no columns", R"([{},{}])", tableText("Table1", {"", "", ""})},
      {"a top-level object gives no table, even with records in it", R"({"rows":[{"a":1}]})", kNoTable},
      {"element 0 a string: no table though later ones are objects", R"(["x",{"a":1}])", kNoTable},
      {"an empty array gives no table", " [ ] ", kNoTable},
      {"a lone string gives no table", "\"abc\"", kNoTable},
      {"a lone number gives no table", " 12 ", kNoTable},
      {"a lone null gives no table", "null", kNoTable},
  };
  // The case's description is printed on failure.
  for (const auto& c : cases) EXPECT_EQ(TJsonReader::textoDe(c.json), c.expected) << c.what;
}

TEST(JsonReader, NestingIsFollowedAsDeepAsTheParserGoes) {
  // nested(d) gives d opening brackets and then d closing ones. Example: nested(4) is "[[[[]]]]".
  auto nested = [](int depth) { return "[[" + std::string(depth - 2, '[') + std::string(depth - 2, ']') + "]]"; };
  // At depth 1024 the outer array has one row, whose only element is an array, so the result is a
  // single empty cell.
  EXPECT_EQ(TJsonReader::textoDe(nested(1024)), tableText("Table1", {"\"\""}));
  // Any depth past 1024 must throw runtime_error, including depths far beyond it.
  for (int depth : {1025, 100000, 2000000}) EXPECT_THROW(TJsonReader::textoDe(nested(depth)), std::runtime_error) << depth;
}

TEST(JsonReader, TextThatIsNoJsonIsRefused) {
  // Covers trailing text, two top-level values, leading zeros, incomplete numbers, unquoted names,
  // bad escapes, a raw tab in a string and a BOM alone. "[[1],2]" is refused here, whereas a
  // non-object element after an object only gives empty cells.
  const std::vector<std::string> bad = {
      "",          "   ",           "{",        "[1,2",          "[1] x",          "[1] [2]",     "[1,,2]",
      "[1,]",      R"({"a":[1,,2]})", "[tru]",    "[nul]",         "[01]",           "[1.]",        "[.5]",
      "[-]",       "[1e]",          "5 6",      "\"a\" \"b\"",   R"({"a" 1})",     R"({a:1})",    "[\"\\x\"]",
      "{\"a\":1}\n{\"b\":2}",       "[[1],2]",  R"([[1],{"a":1}])", "[\"a\tb\"]",   "[1 2]",       "nulll",
      "[{\"a\":1},{\"a\":1,}]",     "\xEF\xBB\xBF",
      "[\n  [\n ],\n8929925  ]",  // found by the fuzzer: rows, then a number
  };
  for (const auto& json : bad) {
    SCOPED_TRACE(json);
    try {
      const std::string out = TJsonReader::textoDe(json);
      ADD_FAILURE() << "read as [" << out << "]";
    } catch (const std::runtime_error& e) {
      // A successful read fails the case. A refusal must throw runtime_error whose message starts
      // with the fixed prefix.
      EXPECT_EQ(std::string(e.what()).rfind("Erro ao processar o JSON.", 0), 0u) << e.what();
    }
  }
}

// Records of random members (names that differ in case, values of every
// kind) against a plain model of the rules: the columns, first-seen and
// case-blind; each cell the exact member, else the first case variant.
TEST(JsonReader, RandomRecordsFollowTheLookupRules) {
  // A fixed seed makes every run build the same 300 documents.
  std::mt19937 rng(7);
  // The names include case variants and names holding "." and "[", to test that names are taken
  // literally.
  const std::vector<std::string> names = {"id", "ID", "Id", "nome", "Nome", "a.b", "x[1]", "v"};
  // Each value as written and as its cell shows it.
  const std::vector<std::pair<std::string, std::string>> values = {
      {"1", "1"}, {"\" s \"", "s"}, {"null", "null"}, {"true", "true"}, {"[1]", ""}, {"{\"k\":2}", ""}};
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  auto lower = [](std::string s) {
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
  };
  for (int round = 0; round < 300; ++round) {
    // Each document has 1 to 6 records with 0 to 4 members each, and a key may repeat within a
    // record.
    std::vector<std::vector<std::pair<std::string, std::string>>> records(1 + pick(6));
    std::vector<std::string> columns;
    std::string json = "[";
    for (std::size_t r = 0; r < records.size(); ++r) {
      json += r ? ",{" : "{";
      const std::size_t members = pick(5);
      for (std::size_t m = 0; m < members; ++m) {
        const std::string& key = names[pick(names.size())];
        const auto& value = values[pick(values.size())];
        json += (m ? ",\"" : "\"") + key + "\":" + value.first;
        records[r].emplace_back(key, value.second);
        bool known = false;
        // The model adds a key as a column only when no column equals it case-blind, so the first
        // spelling stays.
        for (const auto& c : columns) known = known || lower(c) == lower(key);
        if (!known) columns.push_back(key);
      }
      json += "}";
    }
    json += "]";
    // rows[0] is the header: every column name, quoted and separated by ";".
    std::vector<std::string> rows(1);
    for (std::size_t c = 0; c < columns.size(); ++c) rows[0] += (c ? ";\"" : "\"") + columns[c] + "\"";
    for (const auto& members : records) {
      std::string row;
      for (std::size_t c = 0; c < columns.size(); ++c) {
        const std::string* found = nullptr;
        // The exact-name pass runs first, so an exact member wins even if a case variant comes
        // before it; among repeats, the first one is taken.
        for (const auto& [k, v] : members)
          if (!found && k == columns[c]) found = &v;
        // Without an exact member, the first case-blind match supplies the cell.
        for (const auto& [k, v] : members)
          if (!found && lower(k) == lower(columns[c])) found = &v;
        // A column missing from a record gives "" in that row.
        row += (c ? ";\"" : "\"") + (found ? *found : std::string()) + "\"";
      }
      rows.push_back(row);
    }
    // ASSERT stops at the first mismatch and prints the document.
    ASSERT_EQ(TJsonReader::textoDe(json), tableText("Table1", rows)) << json;
  }
}

// Each test gets its own temporary folder and converter.
class JsonFiles : public ::testing::Test {
 protected:
  fs::path write(const std::string& name, const std::string& bytes) {
    qmtest::writeFile(dir / name, bytes);
    return dir / name;
  }
  qmtest::TempDir dir;
  qm::TConvert conv;
};

TEST_F(JsonFiles, TheFileIsReadInItsEncoding) {
  // The length 16 is given explicitly because the literal holds zero bytes, which would otherwise
  // end the string early. The bytes are a UTF-16LE BOM and then [["é"]].
  const std::string utf16le("\xFF\xFE[\0[\0\"\0\xE9\0\"\0]\0]\0", 16);
  const std::string expected = tableText("Table1", {"\"é\""});
  EXPECT_EQ(conv.JSONGetText(write("le.json", utf16le).string()), expected);
  // A UTF-8 BOM is skipped, and the text after it is read as UTF-8.
  EXPECT_EQ(conv.JSONGetText(write("bom.json", "\xEF\xBB\xBF[[\"\xC3\xA9\"]]").string()), expected);
  // Without a BOM, the lone byte 0xE9 still reads as "é".
  EXPECT_EQ(conv.JSONGetText(write("cp.json", "[[\"\xE9\"]]").string()), expected);
}

TEST_F(JsonFiles, TheDispatcherReadsJsonOfAnyCaseAndTheErrorNamesTheFile) {
  // Dispatch works with an upper-case extension.
  EXPECT_EQ(conv.GetFileContent(write("A.JSON", "[[1]]").string()), tableText("Table1", {"\"1\""}));
  const std::string bad = write("bad.json", "[1,").string();
  try {
    conv.GetFileContent(bad);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    const std::string msg = e.what();
    EXPECT_EQ(msg.rfind("Erro ao processar o JSON.", 0), 0u) << msg;
    // The error keeps the JSON prefix and also contains the file's path.
    EXPECT_NE(msg.find(bad), std::string::npos) << msg;
  }
}

TEST_F(JsonFiles, ReadTextMergesAsItsRowsSay) {
  // Values are not in the normaliser's form, so the merge reads the text line by line.
  qm::TTextLayout layout;
  layout.known = true;
  const std::string texto = conv.GetFileContent(write("m.json", R"([{"a":"x;y"},{"A":"z"}])").string(), &layout);
  EXPECT_FALSE(layout.known);
  // "a" and "A" merge into one column named "a", as first met; the merged block is named "table".
  EXPECT_EQ(qmtest::mergeText(conv, texto), tableText("table", {"\"a\"", "\"x;y\"", "\"z\""}));
}

struct FixtureCase {
  const char* file;
  std::size_t lines;       // 0: refused
  std::string firstLines;  // the start of the text
};

TEST(JsonFixtures, EachIsReadOrRefusedNamingIt) {
  const fs::path root = fs::path(QM_FIXTURES_DIR) / "json";
  // Cases with "\r\n" as the start of the text, and a count of 1, are files whose top level gives
  // no table.
  const std::vector<FixtureCase> cases = {
      {"csvkit_testjson_multiline.json", 0, ""},  // one object per line is no single JSON text
      {"csvkit_testjson_nested.json", 5,
       "##Table1\r\n\"text\";\"float\";\"datetime\";\"boolean\";\"nested\"\r\n"
       "\"Chicago Reader\";\"1.0\";\"1971-01-01T04:14:00\";\"true\";\"\"\r\n"},
      {"highcharts_usdeur.json", 0, "##Table1\r\n\"1370131200000\";\"0.7695\"\r\n"},
      {"nobel_laureate.json", 1, "\r\n"},
      {"simdjson_twitter.json", 1, "\r\n"},
      {"vega_cars.json", 409,
       "##Table1\r\n\"Name\";\"Miles_per_Gallon\";\"Cylinders\";\"Displacement\";\"Horsepower\";\"Weight_in_lbs\";"
       "\"Acceleration\";\"Year\";\"Origin\"\r\n\"chevrolet chevelle malibu\";\"18\";\"8\";\"307\";\"130\";\"3504\";\"12\";"
       "\"1970-01-01\";\"USA\"\r\n"},
  };
  qm::TConvert conv;
  std::size_t seen = 0;
  // Only .json entries are counted, so a new JSON fixture without a case fails the test.
  for (const auto& e : fs::directory_iterator(root)) seen += e.path().extension() == ".json";
  EXPECT_EQ(seen, cases.size());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = (root / c.file).string();
    if (c.firstLines.empty()) {
      try {
        conv.GetFileContent(path);
        ADD_FAILURE() << "read";
      } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
      }
      continue;
    }
    const std::string texto = conv.GetFileContent(path);
    EXPECT_EQ(texto.substr(0, c.firstLines.size()), c.firstLines);
    if (c.lines) {
      // countLines must equal the expected number for the whole text.
      EXPECT_EQ(qm::text::countLines(texto), c.lines);
    }
    // A text longer than the bare CRLF is parsed as one table, and every row must have as many
    // fields as the first.
    if (texto.size() > 2) {
      const auto t = qmtest::parseSingleTable(texto);
      EXPECT_TRUE(t.wellFormed);
      for (const auto& row : t.rows) EXPECT_EQ(row.size(), t.rows.front().size());
    }
  }
}

}  // namespace
