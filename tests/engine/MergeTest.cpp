/*
 * Tests the merge of a multi-table text into one "##table". The input holds tables opened by
 * "##name" lines and closed by "##/", each with a header row and semicolon-separated records. The
 * merged header is the union of all column names, matched with ASCII letters lower-cased. Each
 * test runs a TConvert through the qmtest helpers mergeText or mergeOwned. It then compares either
 * the exact CRLF output or, through parseSingleTable, the cells read back. The tests cover
 * table-driven edge cases, quote round trips, input given as pieces, the stop flag, progress
 * counts, owned texts being released, and outputs large enough to outgrow a size estimate.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineTestUtil.h"
#include "engine/TConvert.h"

namespace {

using qmtest::crlfLines;

// One table-driven case: the description printed when it fails, the input text, and the exact
// merged output expected.
struct MergeCase {
  const char* what;
  std::string input;
  std::string expected;
};

// In the expected outputs, non-empty cells are quoted with inner quotes doubled and empty cells
// are left bare. A name repeated within one header gets the next free " (n)" suffix. For example,
// "x";"x (2)";"x";"x (2)" gives x, x (2), x (3), then "x (2) (2)", because x (2) is already taken.
// Suffixed columns meet across tables by the suffixed name: in table c, "x (2)";"x" with values
// 6;7 lands as "7";"6" under x and x (2).
TEST(MergeMultiTableCSV, EdgeCases) {
  const std::vector<MergeCase> cases = {
      {"columns matched by name in any order and case",
       crlfLines({"##a", "\"Nome\";\"Email\"", "\"Ana\";\"a@x\"", "##/", "##b", "\"EMAIL\";\"Telefone\"",
                  "\"b@x\";\"99\"", "##/"}),
       crlfLines({"##table", "\"nome\";\"email\";\"telefone\"", "\"Ana\";\"a@x\";", ";\"b@x\";\"99\"", "##/"})},
      {"same column in other letter case is one column",
       crlfLines({"##a", "\"Cidade\"", "\"Rio\"", "##/", "##b", "\"cidade\";\"UF\"", "\"Natal\";\"RN\"", "##/"}),
       crlfLines({"##table", "\"cidade\";\"uf\"", "\"Rio\";", "\"Natal\";\"RN\"", "##/"})},
      {"short record gives empty cells, extra fields are dropped",
       crlfLines({"##a", "\"x\";\"y\";\"z\"", "\"1\"", "\"1\";\"2\";\"3\";\"4\";\"5\"", "##/"}),
       crlfLines({"##table", "\"x\";\"y\";\"z\"", "\"1\";;", "\"1\";\"2\";\"3\"", "##/"})},
      {"empty line inside a table is a row of empty cells",
       crlfLines({"##a", "\"x\";\"y\"", "", "\"1\";\"2\"", "##/"}),
       crlfLines({"##table", "\"x\";\"y\"", ";", "\"1\";\"2\"", "##/"})},
      {"header-only table contributes columns, no rows",
       crlfLines({"##a", "\"x\"", "##/", "##b", "\"y\"", "\"1\"", "##/"}),
       crlfLines({"##table", "\"x\";\"y\"", ";\"1\"", "##/"})},
      {"quoted semicolon stays one cell; a quote in a value is written doubled",
       crlfLines({"##a", "\"k\";\"v\"", "\"a;b\";\"say \"\"hi\"\"\"", "##/"}),
       crlfLines({"##table", "\"k\";\"v\"", "\"a;b\";\"say \"\"hi\"\"\"", "##/"})},
      {"a value holding quote, semicolon, quote stays one cell",
       crlfLines({"##a", "\"k\";\"v\"", "\"a\"\";\"\"b\";\"2\"", "##/"}),
       crlfLines({"##table", "\"k\";\"v\"", "\"a\"\";\"\"b\";\"2\"", "##/"})},
      {"quotes a reader left undoubled are written doubled",
       crlfLines({"##a", "\"k\";\"v\"", "\"say \"hi\"\";a\"b", "##/"}),
       crlfLines({"##table", "\"k\";\"v\"", "\"say \"\"hi\"\"\";\"a\"\"b\"", "##/"})},
      {"a value that is one quote",
       crlfLines({"##a", "\"k\"", "\"\"\"\"", "##/"}), crlfLines({"##table", "\"k\"", "\"\"\"\"", "##/"})},
      {"a column name holding a quote is written doubled",
       crlfLines({"##a", "\"Di\"\"to\";\"b\"", "\"1\";\"2\"", "##/"}),
       crlfLines({"##table", "\"di\"\"to\";\"b\"", "\"1\";\"2\"", "##/"})},
      {"free text before, between and after tables is dropped",
       crlfLines({"antes", "##a", "\"x\"", "\"1\"", "##/", "entre", "##b", "\"x\"", "\"2\"", "##/", "depois"}),
       crlfLines({"##table", "\"x\"", "\"1\"", "\"2\"", "##/"})},
      {"every table empty", crlfLines({"##a", "##/", "##b", "##/"}), crlfLines({"##table", "", "##/"})},
      {"no table at all", crlfLines({"\"x\";\"y\"", "\"1\";\"2\""}), ""},
      {"empty text", "", ""},
      {"repeated name in one header keeps a column of its own",
       crlfLines({"##a", "\"a\";\"b\";\"A\"", "\"1\";\"2\";\"3\"", "\"4\";\"5\"", "##/"}),
       crlfLines({"##table", "\"a\";\"b\";\"a (2)\"", "\"1\";\"2\";\"3\"", "\"4\";\"5\";", "##/"})},
      {"a name three times is numbered (2) and (3)",
       crlfLines({"##a", "\"x\";\"x\";\"x\"", "\"1\";\"2\";\"3\"", "##/"}),
       crlfLines({"##table", "\"x\";\"x (2)\";\"x (3)\"", "\"1\";\"2\";\"3\"", "##/"})},
      {"the second x of one table meets the second x of another",
       crlfLines({"##a", "\"x\";\"X\"", "\"1\";\"2\"", "##/", "##b", "\"x\";\"y\";\"x\"", "\"3\";\"4\";\"5\"", "##/",
                  "##c", "\"x (2)\";\"x\"", "\"6\";\"7\"", "##/"}),
       crlfLines({"##table", "\"x\";\"x (2)\";\"y\"", "\"1\";\"2\";", "\"3\";\"5\";\"4\"", "\"7\";\"6\";", "##/"})},
      {"a numbered name already in the header takes the next number",
       crlfLines({"##a", "\"x\";\"x (2)\";\"x\";\"x (2)\"", "\"1\";\"2\";\"3\";\"4\"", "##/"}),
       crlfLines({"##table", "\"x\";\"x (2)\";\"x (3)\";\"x (2) (2)\"", "\"1\";\"2\";\"3\";\"4\"", "##/"})},
      {"repeated empty names",
       crlfLines({"##a", "\"a\";;", "\"1\";\"2\";\"3\"", "##/"}),
       crlfLines({"##table", "\"a\";\"\";\" (2)\"", "\"1\";\"2\";\"3\"", "##/"})},
      {"opening marker without closing starts a new table; last one left open counts",
       crlfLines({"##a", "\"x\"", "\"1\"", "##b", "\"y\"", "\"2\""}),
       crlfLines({"##table", "\"x\";\"y\"", "\"1\";", ";\"2\"", "##/"})},
      {"tables of the same name stay separate tables",
       crlfLines({"##t", "\"x\"", "\"1\"", "##/", "##t", "\"y\"", "\"2\"", "##/"}),
       crlfLines({"##table", "\"x\";\"y\"", "\"1\";", ";\"2\"", "##/"})},
      {"only ASCII letters are lower-cased",
       crlfLines({"##a", "\"A\xC3\x87\xC3\x83O\";\"a\xC3\xA7\xC3\xA3o\"", "\"1\";\"2\"", "##/"}),
       crlfLines({"##table", "\"a\xC3\x87\xC3\x83o\";\"a\xC3\xA7\xC3\xA3o\"", "\"1\";\"2\"", "##/"})},
      {"empty column name is a column, written quoted",
       crlfLines({"##a", "\"a\";;\"b\"", "\"1\";\"2\";\"3\"", "##/"}),
       crlfLines({"##table", "\"a\";\"\";\"b\"", "\"1\";\"2\";\"3\"", "##/"})},
      {"empty first row makes a header of one empty name",
       crlfLines({"##a", "", "\"1\";\"2\"", "##/"}), crlfLines({"##table", "\"\"", "\"1\"", "##/"})},
      {"unquoted rows, blanks around fields and markers",
       crlfLines({"  ##a  ", "  x ; y  ", "  1 ;  2 ", "  ##/  "}),
       crlfLines({"##table", "\"x\";\"y\"", "\"1\";\"2\"", "##/"})},
      {"lone CR and lone LF line breaks", "##a\r\"x\"\n\"1\"\r\n\"2\"\r##/",
       crlfLines({"##table", "\"x\"", "\"1\"", "\"2\"", "##/"})},
      {"a closing marker without open table is ignored",
       crlfLines({"##/", "\"f\"", "##a", "\"x\"", "\"1\"", "##/", "##/", "\"g\""}),
       crlfLines({"##table", "\"x\"", "\"1\"", "##/"})},
      {"empty cells are written empty, never as two quotes",
       crlfLines({"##a", "\"x\";\"y\"", "\"\";\"z\"", "##/"}), crlfLines({"##table", "\"x\";\"y\"", ";\"z\"", "##/"})},
  };
  // A new converter for each case, so every case starts from a fresh TConvert.
  for (const auto& c : cases) {
    qm::TConvert conv;
    EXPECT_EQ(qmtest::mergeText(conv, c.input), c.expected) << c.what;
  }
}

// Whatever the values hold, the merged rows cut by their quotes give them back.
TEST(MergeMultiTableCSV, MergedRowsReadBackToTheValues) {
  // The values hold the delimiter, lone and paired quotes, quote-semicolon-quote, and a "/#13"
  // sequence. Each one must come back byte for byte once the merged row is cut by its quotes.
  const std::vector<std::string> values = {"plain", "a;b", "a\";\"b", "say \"hi\"", "\"", "\"\"", "x\"\"\";y",
                                           "linha/#13quebrada", ";", "\";\"", "a \" b"};
  std::string text = "##a\r\n\"k\";\"v\"\r\n";
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::string doubled;
    // Quotes in the value are doubled before it is wrapped in quotes, so the input is well-formed
    // CSV for that value.
    for (char c : values[i]) doubled += c == '"' ? std::string("\"\"") : std::string(1, c);
    text += "\"" + std::to_string(i) + "\";\"" + doubled + "\"\r\n";
  }
  text += "##/\r\n";
  qm::TConvert conv;
  const auto t = qmtest::parseSingleTable(qmtest::mergeText(conv, text));
  ASSERT_TRUE(t.wellFormed);
  // Row 0 is the header "k","v", so the expected count is one more than the number of values.
  ASSERT_EQ(t.rows.size(), values.size() + 1);
  for (std::size_t i = 0; i < values.size(); ++i)
    EXPECT_EQ(t.rows[i + 1], (std::vector<std::string>{std::to_string(i), values[i]})) << values[i];
}

// p1 stops in the middle of a table with no line break. The joined text adds "\r\n" only there,
// because p2 already ends with one before p3 begins. Both calls must give the same output, so the
// merge must read the end of each piece as the end of a line. The "X" header of table b folds into
// column x.
TEST(MergeMultiTableCSV, PiecesReadAsTheirLinesInOrder) {
  qm::TConvert conv;
  const std::string p1 = "##a\r\n\"x\"\r\n\"1\"";
  const std::string p2 = "\"2\"\r\n##/\r\n";
  const std::string p3 = "##b\r\n\"X\"\r\n\"3\"\r\n##/\r\n";
  const std::string joined = p1 + "\r\n" + p2 + p3;
  const std::string expected = crlfLines({"##table", "\"x\"", "\"1\"", "\"2\"", "\"3\"", "##/"});
  EXPECT_EQ(qmtest::mergeText(conv, joined), expected);
  EXPECT_EQ(qmtest::mergeText(conv, std::vector<std::string_view>{p1, p2, p3}), expected);
}

// With gParar set before the call, the merge gives an empty string rather than a partial table.
TEST(MergeMultiTableCSV, StopRequestGivesEmptyResult) {
  qm::TConvert conv;
  conv.gParar = true;
  EXPECT_EQ(qmtest::mergeText(conv, crlfLines({"##a", "\"x\"", "\"1\"", "##/"})), "");
}

// Progress view that counts its notifications; it is the view the progress object below is
// configured with.
class CountingView : public qm::TProgressView {
 public:
  void progressChanged(const qm::TMeuProgress&) override { ++calls; }
  int calls = 0;
};

// The 100 passed to ConfigAll is replaced by the line count. The text has 25 lines, counting both
// markers and the header, and both the maximum and the final value must equal that count.
TEST(MergeMultiTableCSV, ProgressRunsOverTheLinesOfTheText) {
  qm::TConvert conv;
  CountingView view;
  conv.gProgresso1.ConfigAll(&view, 100, true);
  // Progress is switched to active here, so the merge reports to it.
  conv.gProgresso1.gInativo = false;
  std::vector<std::string> lines = {"##a", "\"x\""};
  for (int i = 0; i < 22; ++i) lines.push_back("\"" + std::to_string(i) + "\"");
  lines.push_back("##/");  // 25 lines
  qmtest::mergeText(conv, crlfLines(lines));
  EXPECT_EQ(conv.gProgresso1.MaxValue(), 25);
  EXPECT_EQ(conv.gProgresso1.CurrentValue(), 25);
  EXPECT_EQ(conv.gProgresso1.Texto(), "Processando dados...");
  EXPECT_FALSE(conv.gProgresso1.Marquee());
}

}  // namespace

namespace {

// The tables cross text boundaries. Table a's header is in text 0 and its records are in text 1.
// Text 3 holds the header-only table b and opens table c, whose records are in texts 4 and 5. In
// c, the short record "98" fills only fone, giving ;;"98", and the extra third field of "Dani" is
// dropped.
TEST(MergeMultiTableCSV, OwnedTextsGiveTheSameResultAndAreReleased) {
  // Tables spread over the texts: a header in one text and its records in the
  // next ones, texts with free text only, a text holding a header-only table.
  std::string longValue(300, 'v');
  std::vector<std::string> texts = {
      "livre antes\r\n##a\r\n\"Nome\";\"Email\"\r\n\"" + longValue + "\";\"a@x\"",
      "\"Bia\";\"b@x\"\r\n##/\r\nentre tabelas\r\n",
      "so texto livre, nenhuma tabela aqui " + longValue,
      "##b\r\n\"EMAIL\";\"Fone\"\r\n##/\r\n##c\r\n\"fone\";\"nome\"",
      "\"99\";\"Caio\"\r\n\"98\"\r\n",
      "\"97\";\"Dani\";\"extra\"\r\n##/",
  };
  // Views into texts, which stays alive for the whole first merge.
  const std::vector<std::string_view> views(texts.begin(), texts.end());
  qm::TConvert a, b;
  const std::string viaViews = qmtest::mergeText(a, views);
  const std::string expected =
      crlfLines({"##table", "\"nome\";\"email\";\"fone\"", "\"" + longValue + "\";\"a@x\";", "\"Bia\";\"b@x\";",
                 "\"Caio\";;\"99\"", ";;\"98\"", "\"Dani\";;\"97\"", "##/"});
  EXPECT_EQ(viaViews, expected);
  // Copy of the texts handed to mergeOwned; once the merge is done, every string in it must be
  // empty.
  std::vector<std::string> owned = texts;
  EXPECT_EQ(qm::joinPieces(qmtest::mergeOwned(b, owned).views), expected);
  for (std::size_t i = 0; i < owned.size(); ++i) EXPECT_TRUE(owned[i].empty()) << "text " << i;
}

// Table a has 3000 records of c0, an empty c1 and c2; table b adds 3000 records of c2 and nova.
// The merged table therefore has columns c0, c1, c2, nova and 6001 rows: one header plus 3000 plus
// 3000.
TEST(MergeMultiTableCSV, ManyWideRecordsKeepEveryCell) {
  // Enough output to outgrow any first estimate of its size.
  std::string text = "##a\r\n\"c0\";\"c1\";\"c2\"\r\n";
  // The c0 length runs from 0 to 96 as i % 97, so some c0 cells are empty and are written bare.
  for (int i = 0; i < 3000; ++i) text += "\"" + std::string(static_cast<std::size_t>(i % 97), 'x') + "\";;\"" + std::to_string(i) + "\"\r\n";
  // Table b is never closed by "##/"; a last table left open still counts, so its 3000 rows must
  // appear.
  text += "##/\r\n##b\r\n\"c2\";\"nova\"\r\n";
  for (int i = 0; i < 3000; ++i) text += "\"" + std::to_string(i) + "\";\"" + std::string(150, 'y') + "\"\r\n";
  qm::TConvert conv;
  auto t = qmtest::parseSingleTable(qmtest::mergeText(conv, text));
  ASSERT_TRUE(t.wellFormed);
  ASSERT_EQ(t.rows.size(), 6001u);
  EXPECT_EQ(t.rows[0], (std::vector<std::string>{"c0", "c1", "c2", "nova"}));
  for (int i = 0; i < 3000; ++i) {
    ASSERT_EQ(t.rows[1 + i], (std::vector<std::string>{std::string(static_cast<std::size_t>(i % 97), 'x'), "", std::to_string(i), ""}))
        << i;
    ASSERT_EQ(t.rows[3001 + i], (std::vector<std::string>{"", "", std::to_string(i), std::string(150, 'y')})) << i;
  }
}

}  // namespace
