/*
 * Tests qm::TConvert, which splits a text of "##name" … "##/" blocks of semicolon-separated rows
 * into CSV, TXT, HTML, JSON or XML files, and which SaveCsvToFile can also use for .xlsx and
 * .docx. The Writers fixture binds a memory log view with a fixed clock. It records, in order,
 * every path the converter reports through gOnFileWritten, so tests can compare both log text and
 * notifications exactly. Tests check exact bytes, the names of written files, how clashing names
 * are numbered, and what is logged when a type is unsupported or a write fails. The last test uses
 * gTestSeam to make each write or landing fail in turn.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "EngineTestUtil.h"
#include "core/TMemoLog.h"
#include "core/TTestSeam.h"
#include "engine/TConvert.h"
#include "engine/TOutputFile.h"
#include "engine/TViewsSource.h"
#include "engine/writers/TXmlWriter.h"
#include "nlohmann/json.hpp"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using qmtest::crlfLines;

// The file checks below expect every written file to start with these three bytes, the UTF-8 byte
// order mark; the JSON tests cut them off before comparing or parsing.
const std::string kBom = "\xEF\xBB\xBF";

// Reduces paths to their last component, so expectations can list plain names that do not depend
// on the temp folder.
std::vector<std::string> fileNames(const std::vector<fs::path>& v) {
  std::vector<std::string> r;
  for (const auto& p : v) r.push_back(p.filename().string());
  return r;
}

// Walks the whole tree, subfolders included, and reports whether any .part file remains, that is,
// whether a file is still under a temporary name.
bool hasPartFiles(const fs::path& dir) {
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.path().extension() == ".part") return true;
  return false;
}

// Each test gets a fresh temp folder, log view, log and converter; SetUp wires the log to the view
// and the converter to the log.
class Writers : public ::testing::Test {
 protected:
  // The view is emptied, the log is bound to it and the clock is fixed at 10:00, so logged lines
  // can be compared whole, e.g. "10:00 " followed by the mark and the message.
  void SetUp() override {
    view.lines.clear();
    log.bind(&view);
    log.setClock([] { return std::string("10:00"); });
    conv.gLog = &log;
    // Appends every path the converter reports, so tests can compare the reports with the returned
    // list, order included.
    conv.gOnFileWritten = [this](const fs::path& p) { notified.push_back(p); };
  }
  // This runs after every test, failed ones too, so a write that stops midway fails the test if it
  // leaves a .part file anywhere below the folder.
  void TearDown() override { EXPECT_FALSE(hasPartFiles(dir.path())) << "a temporary file was left behind"; }
  // Writers derive output names from this target; e.g. target("base.csv") with table t gives
  // base_t.csv beside it.
  std::string target(const std::string& name) const { return (dir.path() / name).string(); }

  qmtest::TempDir dir;
  qmtest::MemoryLogView view;
  qm::TMemoLog log;
  qm::TConvert conv;
  std::vector<fs::path> notified;
};

// ---- exact bytes ---------------------------------------------------------

TEST_F(Writers, CsvCopiesTrimmedRowsAndTurnsMarksIntoBreaks) {
  // The table name is cleaned into the file name (clientes.csv gives clientescsv) and the /#13
  // mark becomes CRLF inside a field. The padded row is trimmed at both ends but keeps its inner
  // blanks, and the empty line stays as an empty row.
  const std::string text = crlfLines(
      {"##clientes.csv", "\"Nome\";\"Obs\"", "\"Ana\";\"linha1/#13linha2\"", "  \"x;y\" ; \"z\"  ", "", "##/"});
  // The output name joins the target's stem and the cleaned table name with an underscore and
  // keeps the target's extension.
  auto list = conv.CSVToCSV(text, target("base.csv"));
  ASSERT_EQ(list, (std::vector<fs::path>{dir.path() / "base_clientescsv.csv"}));
  EXPECT_EQ(qmtest::readFile(list[0]),
            kBom + "\"Nome\";\"Obs\"\r\n\"Ana\";\"linha1\r\nlinha2\"\r\n\"x;y\" ; \"z\"\r\n\r\n");
  // The callback saw exactly the returned files, in the same order.
  EXPECT_EQ(notified, list);
}

TEST_F(Writers, CsvOfManyRowsIsWhatEachRowGivesAlone) {
  // Enough rows for the block-wise copy, with marks at every place in a row
  // and in a block, rows to trim, a "/#" that is no mark and empty lines.
  std::vector<std::string> lines = {"##a.csv", "\"Nome\";\"Obs\""};
  std::string want = kBom + "\"Nome\";\"Obs\"\r\n";
  // Every line pairs an input row with the text it must give; i % 37 varies the row length so that
  // marks land at different offsets.
  for (int i = 0; i < 3000; ++i) {
    std::string row = "\"n" + std::to_string(i) + "\";\"" + std::string(static_cast<std::size_t>(i % 37), 'v');
    if (i % 3 == 0) row += "/#13";
    if (i % 7 == 0) row += "x/#13/#13y";
    // "/#1" is not a full mark and must pass through unchanged.
    if (i % 11 == 0) row += "/#1";
    row += "\"";
    // The expected text is taken before any padding is added, so a padded row must come out as its
    // unpadded form; "x/#13/#13y" gives two breaks in a row.
    std::string out = qm::text::replaceAll(row, "/#13", "\r\n");
    if (i % 13 == 0) row = "  " + row + " ";
    // Every 17th line is empty in both input and output, overriding the other changes.
    if (i % 17 == 0) row = out = "";
    lines.push_back(row);
    want += out + "\r\n";
  }
  lines.push_back("##/");
  auto list = conv.CSVToCSV(crlfLines(lines), target("base.csv"));
  ASSERT_EQ(list, (std::vector<fs::path>{dir.path() / "base_acsv.csv"}));
  // EXPECT_TRUE is used so that a mismatch does not print both large texts.
  EXPECT_TRUE(qmtest::readFile(list[0]) == want);
}

// Values are unquoted and joined by tabs. Doubled quotes become one, and semicolons and blanks
// inside quotes stay. An unquoted value such as bare is taken as it stands, and a lone quote
// inside a quoted value, as in say "hi", is kept.
TEST_F(Writers, TxtJoinsTheValuesOfEachRowWithTabs) {
  const std::string text = crlfLines({"##t", "\"Nome\";\"Obs\"", "\"Ana\";\"linha1/#13linha2\"",
                                      "\"x;y\" ; \"z\"", "\"  a  \";\"\"", "\"q\"\"q\"", "\"a\"\";\"\"b\";\"c\"",
                                      "bare;\"say \"hi\"\""});
  // The closing marker is appended here; every row above it belongs to table t.
  auto list = conv.CSVToTXT(text + "##/\r\n", target("base.txt"));
  ASSERT_EQ(fileNames(list), (std::vector<std::string>{"base_t.txt"}));
  EXPECT_EQ(qmtest::readFile(list[0]), kBom +
                                           "Nome\tObs\r\nAna\tlinha1\r\nlinha2\r\nx;y\tz\r\n  a  \t\r\nq\"q\r\n"
                                           "a\";\"b\tc\r\nbare\tsay \"hi\"\r\n");
}

// Values are HTML-escaped, so the text &lt comes out as &amp;lt, and marks become <br />. Blanks
// around a quoted value are trimmed (" x " gives x). A row with a single field gets a single cell,
// and nothing after the last semicolon gives an empty cell.
TEST_F(Writers, HtmlEscapesFieldTextAndTurnsMarksIntoBr) {
  const std::string text = crlfLines({"##t", "\"Nome\";\"Obs\"", "\"a<b>&c\";\"1/#132\"", "\" x \";", "\"&lt\"",
                                      "\"a;\"\"b\"\"\";\"c\"", "##/"});
  auto list = conv.CSVToHTML(text, target("base.html"));
  ASSERT_EQ(fileNames(list), (std::vector<std::string>{"base_t.html"}));
  EXPECT_EQ(qmtest::readFile(list[0]),
            kBom +
                "<html><head><meta charset=\"UTF-8\"></head><body>\r\n"
                "<table border=\"1\" cellspacing=\"0\" cellpadding=\"5\">\r\n"
                "<tr>\r\n<td>Nome</td>\r\n<td>Obs</td>\r\n</tr>\r\n"
                "<tr>\r\n<td>a&lt;b&gt;&amp;c</td>\r\n<td>1<br />2</td>\r\n</tr>\r\n"
                "<tr>\r\n<td>x</td>\r\n<td></td>\r\n</tr>\r\n"
                "<tr>\r\n<td>&amp;lt</td>\r\n</tr>\r\n"
                "<tr>\r\n<td>a;\"b\"</td>\r\n<td>c</td>\r\n</tr>\r\n"
                "</table>\r\n"
                "</body></html>\r\n");
}

TEST_F(Writers, JsonIsOneCompactArrayOfStringArrays) {
  const std::string text = crlfLines({"##t", "\"Nome\";\"Obs\"", "\"a\\b\";\"x\"\"y\"", "\"tab\there\";\"1/#132\"",
                                      std::string("\"c\x01" "d\";\" p \""), "\"a;b\";\"/#13\"", "##/"});
  auto list = conv.CSVToJSON(text, target("base.json"));
  ASSERT_EQ(fileNames(list), (std::vector<std::string>{"base_t.json"}));
  std::string body = qmtest::readFile(list[0]);
  // The BOM must come first; it is cut off so that the rest compares as plain JSON.
  ASSERT_EQ(body.substr(0, 3), kBom);
  body.erase(0, 3);
  // A trailing CRLF is allowed but not required, so it is dropped before comparing.
  if (body.size() >= 2 && body.substr(body.size() - 2) == "\r\n") body.resize(body.size() - 2);
  EXPECT_EQ(body,
            "[[\"Nome\",\"Obs\"],[\"a\\\\b\",\"x\\\"y\"],[\"tab\\there\",\"1\\r\\n2\"],[\"c\\u0001d\",\"p\"],"
            "[\"a;b\",\"\\r\\n\"]]");
}

// A JSON reader gets back every value as the table held it, a marked line
// break as a real one.
TEST_F(Writers, JsonReadsBackToTheValues) {
  // These values stress quoting: semicolons, bare and doubled quotes, a backslash, a tab,
  // non-ASCII bytes and a closing script tag.
  const std::vector<std::string> values = {"plain", "a;b", "a\";\"b", "say \"hi\"", "\"", "linha1/#13linha2",
                                           "\\ and /", "tab\there", "\xC3\xA7\xC3\xA3o", "</script>"};
  std::vector<std::string> lines = {"##t", "\"k\";\"v\""};
  for (std::size_t i = 0; i < values.size(); ++i)
    lines.push_back("\"" + std::to_string(i) + "\";\"" + qm::text::replaceAll(values[i], "\"", "\"\"") + "\"");
  lines.push_back("##/");
  auto list = conv.CSVToJSON(crlfLines(lines), target("base.json"));
  ASSERT_EQ(list.size(), 1u);
  // substr(3) skips the BOM so the parser sees only the JSON.
  const auto json = nlohmann::json::parse(qmtest::readFile(list[0]).substr(3));
  // The output has one array per data row plus the header row.
  ASSERT_EQ(json.size(), values.size() + 1);
  for (std::size_t i = 0; i < values.size(); ++i)
    EXPECT_EQ(json[i + 1], (nlohmann::json{std::to_string(i), qm::text::replaceAll(values[i], "/#13", "\r\n")}))
        << values[i];
}

// Header columns become element names: blanks become underscores, a leading digit gets an
// underscore prefix and non-ASCII bytes are dropped. Short rows give empty elements, values beyond
// the header are dropped, and blank or whitespace-only lines are skipped.
TEST_F(Writers, XmlWritesOneTableWithElementNamesFromTheHeader) {
  const std::string text = crlfLines({"##t", "\"Nome do cliente\";\"1 Valor\";\"A\xC3\xA7\xC3\xA3o\"",
                                      "\"Ana & <Bia>\";\"10\"", "", "  ", "\"x\";\"y\";\"z\";\"extra\"",
                                      "\"it's \"\"q\"\"\"", "##/"});
  // Unlike the list-returning writers, CSVToXML returns one path, named as the target itself and
  // not by table.
  fs::path p = conv.CSVToXML(text, target("base.xml"));
  EXPECT_EQ(p, dir.path() / "base.xml");
  EXPECT_EQ(qmtest::readFile(p),
            kBom +
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<dataset>\r\n  <table name=\"Table1\">\r\n"
                "    <row>\r\n"
                "      <Nome_do_cliente>Ana &amp; &lt;Bia&gt;</Nome_do_cliente>\r\n"
                "      <_1_Valor>10</_1_Valor>\r\n"
                "      <Ao></Ao>\r\n"
                "    </row>\r\n"
                "    <row>\r\n"
                "      <Nome_do_cliente>x</Nome_do_cliente>\r\n"
                "      <_1_Valor>y</_1_Valor>\r\n"
                "      <Ao>z</Ao>\r\n"
                "    </row>\r\n"
                "    <row>\r\n"
                "      <Nome_do_cliente>it's \"q\"</Nome_do_cliente>\r\n"
                "      <_1_Valor></_1_Valor>\r\n"
                "      <Ao></Ao>\r\n"
                "    </row>\r\n"
                "  </table>\r\n</dataset>\r\n");
  // The XML file is reported once, like the files of the other writers.
  EXPECT_EQ(notified, (std::vector<fs::path>{p}));
}

// The header fields "a;b" and "c" give the names ab and c, so the semicolon is dropped from names
// but kept in values. Control bytes other than tab are left out, 0x7F is kept, and marks become
// &#13;&#10;. The two multibyte sequences before "ok" are removed, while the one after it stays.
TEST_F(Writers, XmlValuesAreCutByTheirQuotesWithBreaksAsReferences) {
  const std::string text = crlfLines(
      {"##t", "\"a;b\";\"c\"", "\"x;y\";\"z\"", "\"1/#132\";\"q\"\";\"\"r\"",
       std::string("\"c\x01\x02\x1F\x7F" "d\";\"tab\there\""), "\"\xEF\xBF\xBE\xEF\xBF\xBFok\xEF\xBF\xBD\";\"/#1\"", "##/"});
  fs::path p = conv.CSVToXML(text, target("base.xml"));
  EXPECT_EQ(qmtest::readFile(p),
            kBom +
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<dataset>\r\n  <table name=\"Table1\">\r\n"
                "    <row>\r\n      <ab>x;y</ab>\r\n      <c>z</c>\r\n    </row>\r\n"
                "    <row>\r\n      <ab>1&#13;&#10;2</ab>\r\n      <c>q\";\"r</c>\r\n    </row>\r\n"
                "    <row>\r\n      <ab>c\x7F" "d</ab>\r\n      <c>tab\there</c>\r\n    </row>\r\n"
                "    <row>\r\n      <ab>ok\xEF\xBF\xBD</ab>\r\n      <c>/#1</c>\r\n    </row>\r\n"
                "  </table>\r\n</dataset>\r\n");
}

// Pairs a raw value with the exact text that appendText must append for it.
struct XmlTextCase {
  std::string value, text;
};

// &, < and > are escaped, but quotes are not. CRLF, a lone CR, a lone LF and each /#13 mark all
// become &#13;&#10;, and tab is kept. NUL and other low control bytes are removed, and a cut-off
// multibyte sequence passes through unchanged.
TEST(XmlText, EscapesBreaksAndLeavesOutWhatXmlForbids) {
  const std::vector<XmlTextCase> cases = {
      {"", ""},
      {"a & <b> > c", "a &amp; &lt;b&gt; &gt; c"},
      {"\"q\" 'a'", "\"q\" 'a'"},
      {"1/#132", "1&#13;&#10;2"},
      {"/#13/#13", "&#13;&#10;&#13;&#10;"},
      {"/#1", "/#1"},
      {"a\r\nb\rc\nd", "a&#13;&#10;b&#13;&#10;c&#13;&#10;d"},
      {"\t", "\t"},
      {std::string("a\0b", 3), "ab"},
      {"\x01\x08\x0B\x0C\x1F", ""},
      {"\xEF\xBF\xBE\xEF\xBF\xBF", ""},
      {"\xEF\xBF\xBD\xEF\xBB\xBF", "\xEF\xBF\xBD\xEF\xBB\xBF"},
      {"\xEF\xBF", "\xEF\xBF"},
      {"\xC3\xA7", "\xC3\xA7"},
  };
  for (const auto& c : cases) {
    // out starts empty, so the comparison sees only what appendText added.
    std::string out;
    qm::TXmlWriter::appendText(out, c.value);
    EXPECT_EQ(out, c.text) << "[" << c.value << "]";
  }
}

TEST_F(Writers, XmlTreatsTheWholeTextAsOneTable) {
  // Markers are dropped wherever they stand; the first line left is the header.
  const std::string text = crlfLines({"antes", "##a", "h1;h2", "1;2", "##/", "##b", "3;4", "##/", "#"});
  fs::path p = conv.CSVToXML(text, target("base.xml"));
  EXPECT_EQ(qmtest::readFile(p),
            kBom +
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<dataset>\r\n  <table name=\"Table1\">\r\n"
                "    <row>\r\n      <antes>h1</antes>\r\n    </row>\r\n"
                "    <row>\r\n      <antes>1</antes>\r\n    </row>\r\n"
                "    <row>\r\n      <antes>3</antes>\r\n    </row>\r\n"
                "    <row>\r\n      <antes>#</antes>\r\n    </row>\r\n"
                "  </table>\r\n</dataset>\r\n");
}

TEST_F(Writers, XmlWithoutDataRaisesAndWritesNothing) {
  // An empty text and a text of markers only (a marker with blanks around it counts too) throw the
  // same message.
  for (const std::string& text : {std::string(), crlfLines({"##a", "##/", "  ##b  "})}) {
    try {
      conv.CSVToXML(text, target("base.xml"));
      // This is reached only if CSVToXML returned instead of throwing.
      ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), "CSV não contém dados válidos.");
    }
  }
  // The failed calls left no file behind.
  EXPECT_TRUE(qmtest::listFiles(dir.path()).empty());
}

// A taken name gets (2), then (3), inside the stem, unlike SaveCsvToFile's " (1)" candidates
// further down.
TEST_F(Writers, XmlNamesTheFileAfterTheTargetWithNumberedRetries) {
  // Unmarked text is one table: header a and one row, 1.
  const std::string text = crlfLines({"a", "1"});
  EXPECT_EQ(conv.CSVToXML(text, target("base.xml")).filename(), "base.xml");
  EXPECT_EQ(conv.CSVToXML(text, target("base.xml")).filename(), "base(2).xml");
  EXPECT_EQ(conv.CSVToXML(text, target("base.xml")).filename(), "base(3).xml");
}

struct ElementCase {
  std::string column, element;
};

// Blanks become underscores and characters outside letters, digits, -, . and _ are dropped. The
// underscore prefix depends on the column's first character before cleaning: " a" gets a prefix
// and its blank also turns into _, giving __a, while "_x" is kept as is. An empty name gives _.
TEST(XmlElementName, FromColumnName) {
  const std::vector<ElementCase> cases = {
      {"Nome do cliente", "Nome_do_cliente"},
      {"1 Valor", "_1_Valor"},
      {"A\xC3\xA7\xC3\xA3o", "Ao"},
      {"\xC3\xA7\xC3\xA3o", "_o"},  // accented first letter is not an ASCII letter
      {"", "_"},
      {"_x", "_x"},
      {"a-b.c_d9", "a-b.c_d9"},
      {"-a", "_-a"},
      {".a", "_.a"},
      {"a/b:c<d>", "abcd"},
      {" a", "__a"},
      {"\"a\"", "_a"},
  };
  for (const auto& c : cases) EXPECT_EQ(qm::TXmlWriter::elementName(c.column), c.element) << "[" << c.column << "]";
}

// ---- the edges of the table walk, per writer ------------------------------

struct WalkCase {
  // Labels the case in failure messages.
  const char* what;
  std::string text;
  // Stems that withExt turns into base_<stem><ext>; an empty list means the writer must create no
  // file.
  std::vector<std::string> csv, txt, html, json;  // names of the written files, in order
};

// Matches the target base<ext> that TableWalkEdgesPerWriter passes to each writer.
std::vector<std::string> withExt(std::vector<std::string> stems, const std::string& ext) {
  for (auto& s : stems) s = "base_" + s + ext;
  return stems;
}

TEST_F(Writers, TableWalkEdgesPerWriter) {
  // 40 characters long, so the cut to 30 is visible.
  const std::string name40 = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
  // CSV and TXT ignore free text and unclosed tables. HTML writes free text or a blank-named table
  // as table1 only when "##/" closes it. JSON writes every block, naming free text Table1 and a
  // blank-named table arquivo. A table without rows gives no file in any writer. Names are
  // cleaned, cut to 30 characters and numbered (2), (3) when repeated.
  const std::vector<WalkCase> cases = {
      {"free text before the first table", crlfLines({"\"f\"", "##t", "\"h\"", "##/"}),
       {"t"}, {"t"}, {"t"}, {"Table1", "t"}},
      {"free text closed by a closing marker", crlfLines({"\"f\"", "##/"}), {}, {}, {"table1"}, {"Table1"}},
      {"free text only", crlfLines({"\"f\"", "\"g\""}), {}, {}, {}, {"Table1"}},
      {"table with an empty name", crlfLines({"##", "\"h\"", "##/"}), {}, {}, {"table1"}, {"arquivo"}},
      {"table named by blanks only", crlfLines({"##   ", "\"h\"", "##/"}), {}, {}, {"table1"}, {"arquivo"}},
      {"last table left open", crlfLines({"##t", "\"h\""}), {}, {}, {}, {"t"}},
      {"table without rows", crlfLines({"##t", "##/"}), {}, {}, {}, {}},
      {"empty text", "", {}, {}, {}, {}},
      {"unclosed table followed by another", crlfLines({"##a", "\"1\"", "##b", "\"2\"", "##/"}),
       {"b"}, {"b"}, {"b"}, {"a", "b"}},
      {"free text after the last table", crlfLines({"##t", "\"h\"", "##/", "\"f\""}),
       {"t"}, {"t"}, {"t"}, {"t", "Table1"}},
      {"free text between tables", crlfLines({"##a", "\"1\"", "##/", "\"f\"", "##b", "\"2\"", "##/"}),
       {"a", "b"}, {"a", "b"}, {"a", "b"}, {"a", "Table1", "b"}},
      {"free text closed after a table", crlfLines({"##a", "\"1\"", "##/", "\"f\"", "##/"}),
       {"a"}, {"a"}, {"a", "table1"}, {"a", "Table1"}},
      {"same name three times",
       crlfLines({"##table1", "\"a\"", "##/", "##table1", "\"b\"", "##/", "##table1", "\"c\"", "##/"}),
       {"table1", "table1(2)", "table1(3)"}, {"table1", "table1(2)", "table1(3)"},
       {"table1", "table1(2)", "table1(3)"}, {"table1", "table1(2)", "table1(3)"}},
      {"name cleaned of forbidden characters", crlfLines({"##clientes.csv", "\"h\"", "##/"}),
       {"clientescsv"}, {"clientescsv"}, {"clientescsv"}, {"clientescsv"}},
      {"name of forbidden characters only", crlfLines({"##...", "\"h\"", "##/"}),
       {"arquivo"}, {"arquivo"}, {"arquivo"}, {"arquivo"}},
      {"long name cut to 30 characters", crlfLines({"##" + name40, "\"h\"", "##/"}),
       {name40.substr(0, 30)}, {name40.substr(0, 30)}, {name40.substr(0, 30)}, {name40.substr(0, 30)}},
  };
  for (const auto& c : cases) {
    struct Run {
      const char* ext;
      std::vector<std::string> expected;
      // A pointer to member lets one loop call each writer through the same signature.
      std::vector<fs::path> (qm::TConvert::*fn)(std::string_view, const std::string&);
    };
    const Run runs[] = {{".csv", c.csv, &qm::TConvert::CSVToCSV},
                        {".txt", c.txt, &qm::TConvert::CSVToTXT},
                        {".html", c.html, &qm::TConvert::CSVToHTML},
                        {".json", c.json, &qm::TConvert::CSVToJSON}};
    for (const auto& r : runs) {
      // A fresh folder per writer run, so no run sees files or numbering from another.
      qmtest::TempDir out;
      auto list = (conv.*r.fn)(c.text, (out.path() / (std::string("base") + r.ext)).string());
      auto want = withExt(r.expected, r.ext);
      EXPECT_EQ(fileNames(list), want) << c.what << " / " << r.ext;
      // want is sorted before it is compared with the folder's contents, so listFiles is expected
      // to return names in sorted order.
      std::sort(want.begin(), want.end());
      EXPECT_EQ(qmtest::listFiles(out.path()), want) << c.what << " / " << r.ext;
      // Every returned path lies directly in the target's folder.
      for (const auto& p : list) EXPECT_EQ(p.parent_path(), out.path()) << c.what << " / " << r.ext;
    }
  }
}

// An unclosed table gives the HTML writer nothing to write; it returns an empty list and logs one
// error line naming the target's file name.
TEST_F(Writers, HtmlLogsWhenTheTextGaveNoFile) {
  auto list = conv.CSVToHTML(crlfLines({"##t", "\"h\""}), target("base.html"));
  EXPECT_TRUE(list.empty());
  ASSERT_EQ(view.lines.size(), 1u);
  EXPECT_EQ(view.texts()[0], "10:00 \u274C  O arquivo base.html está vazio e não será salvo");
  EXPECT_EQ(view.lines[0][0].cor, qm::lcErro);
}

// A file already at the computed name keeps its content, and the new file gets (2).
TEST_F(Writers, ExistingFilesAreNeverReplaced) {
  qmtest::writeFile(dir.path() / "base_t.csv", "old");
  auto list = conv.CSVToCSV(qmtest::tableText("t", {"\"h\""}), target("base.csv"));
  EXPECT_EQ(fileNames(list), (std::vector<std::string>{"base_t(2).csv"}));
  EXPECT_EQ(qmtest::readFile(dir.path() / "base_t.csv"), "old");
  EXPECT_EQ(qmtest::listFiles(dir.path()), (std::vector<std::string>{"base_t(2).csv", "base_t.csv"}));
}

// The working folder is restored even if CSVToCSV throws, since the catch swallows any exception;
// a target with no folder then writes into the working folder.
TEST_F(Writers, TargetWithoutFolderWritesIntoTheCurrentFolder) {
  const fs::path old = fs::current_path();
  fs::current_path(dir.path());
  std::vector<fs::path> list;
  try {
    list = conv.CSVToCSV(qmtest::tableText("t", {"\"h\""}), "base.csv");
  } catch (...) {
  }
  // This is restored before any ASSERT can end the test, so later tests do not run inside this
  // folder.
  fs::current_path(old);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].filename(), "base_t.csv");
  EXPECT_TRUE(fs::exists(dir.path() / "base_t.csv"));
}

TEST_F(Writers, AFinalNameThatFitsIsWrittenWhateverTheTemporaryNameIs) {
  // 246 characters: a legal file name (the limit is 255 bytes).
  const std::string base(240, 'b');
  std::vector<fs::path> list;
  ASSERT_NO_THROW(list = conv.CSVToCSV(qmtest::tableText("t", {"\"h\""}), target(base + ".csv")));
  EXPECT_EQ(fileNames(list), (std::vector<std::string>{base + "_t.csv"}));
  EXPECT_EQ(qmtest::listFiles(dir.path()), (std::vector<std::string>{base + "_t.csv"}));
}

// ---- SaveCsvToFile --------------------------------------------------------

struct SaveCase {
  // tipo is the requested type, candidate is the path SaveCsvToFile returns, and files lists the
  // names in the folder after the call.
  std::string tipo;
  std::string candidate;
  std::vector<std::string> files;
};

// The type is matched without regard to case, and .htm maps to the HTML writer. The returned
// candidate is the source's stem with the requested extension. The files are still named by the
// writers (base_t.*), except XML, which writes the candidate itself.
TEST_F(Writers, SaveCsvToFileDispatchesOnTheLowerCasedType) {
  const std::string text = qmtest::tableText("t", {"\"h\"", "\"v\""});
  const std::vector<SaveCase> cases = {
      {".csv", "base.csv", {"base_t.csv"}},      {".CSV", "base.csv", {"base_t.csv"}},
      {".txt", "base.txt", {"base_t.txt"}},      {".htm", "base.htm", {"base_t.html"}},
      {".HTML", "base.html", {"base_t.html"}},   {".JSon", "base.json", {"base_t.json"}},
      {".xml", "base.xml", {"base.xml"}},
  };
  for (const auto& c : cases) {
    qmtest::TempDir out;
    std::string r = conv.SaveCsvToFile(text, c.tipo, "/origem/base.csv", out.path());
    EXPECT_EQ(r, (out.path() / c.candidate).string()) << c.tipo;
    EXPECT_EQ(qmtest::listFiles(out.path()), c.files) << c.tipo;
  }
  // None of the supported types logs anything.
  EXPECT_TRUE(view.lines.empty());
}

// Each unsupported type returns an empty string, writes nothing and logs one error line naming the
// type in lower case (.PDF gives .pdf).
TEST_F(Writers, SaveCsvToFileLogsTypesItCannotWrite) {
  const std::string text = qmtest::tableText("t", {"\"h\""});
  for (const std::string tipo : {".pdf", ".PDF", ".dat"}) {
    view.lines.clear();
    qmtest::TempDir out;
    // Computed independently so the expected message can use the lower-cased type.
    std::string lower = qm::text::lowerAscii(tipo);
    // Nothing written is no success: the caller gets no path to tell.
    std::string r = conv.SaveCsvToFile(text, tipo, "base.csv", out.path());
    EXPECT_EQ(r, "") << tipo;
    EXPECT_TRUE(qmtest::listFiles(out.path()).empty()) << tipo;
    ASSERT_EQ(view.lines.size(), 1u) << tipo;
    EXPECT_EQ(view.texts()[0], "10:00 \u274C  Não é possível converter para " + lower +
                                   ". Verifique se há esta possibilidade no modo \"normal\" de conversão")
        << tipo;
    EXPECT_EQ(view.lines[0][0].cor, qm::lcErro) << tipo;
  }
}

// relatorio.final.xlsx gives relatorio.final: only the last extension is dropped, and the source's
// folder gives way to the output folder.
TEST_F(Writers, SaveCsvToFileBaseNameDropsOnlyTheLastExtension) {
  std::string r = conv.SaveCsvToFile(qmtest::tableText("t", {"\"h\""}), ".csv", "/x/relatorio.final.xlsx",
                                     dir.path());
  EXPECT_EQ(r, target("relatorio.final.csv"));
  EXPECT_EQ(qmtest::listFiles(dir.path()), (std::vector<std::string>{"relatorio.final_t.csv"}));
}

TEST_F(Writers, SaveCsvToFileCandidateAvoidsExistingFiles) {
  const std::string text = qmtest::tableText("table1", {"\"h\""});
  qmtest::writeFile(dir.path() / "base.csv", "mine");
  // base.csv exists, so the candidate becomes "base (1).csv". The CSV writer writes "base
  // (1)_table1.csv" and not the candidate itself, so the count only moves on once the test puts a
  // file at "base (1).csv".
  EXPECT_EQ(conv.SaveCsvToFile(text, ".csv", "base.csv", dir.path()), target("base (1).csv"));
  EXPECT_TRUE(fs::exists(dir.path() / "base (1)_table1.csv"));
  qmtest::writeFile(dir.path() / "base (1).csv", "mine too");
  EXPECT_EQ(conv.SaveCsvToFile(text, ".csv", "base.csv", dir.path()), target("base (2).csv"));
  EXPECT_TRUE(fs::exists(dir.path() / "base (2)_table1.csv"));
  EXPECT_EQ(qmtest::readFile(dir.path() / "base.csv"), "mine");

  // The XML writer writes the candidate itself, so a second run moves on by itself.
  EXPECT_EQ(conv.SaveCsvToFile(text, ".xml", "base.csv", dir.path()), target("base.xml"));
  // The first XML call took base.xml, so the next candidate is "base (1).xml".
  EXPECT_EQ(conv.SaveCsvToFile(text, ".xml", "base.csv", dir.path()), target("base (1).xml"));
  EXPECT_TRUE(fs::exists(dir.path() / "base (1).xml"));
}

// The missing folders a and b are created, and the trailing separator does not show in the
// returned path; a source name with no extension simply gets .csv.
TEST_F(Writers, SaveCsvToFileCreatesTheFolderAndIgnoresATrailingDelimiter) {
  fs::path folder = dir.path() / "a" / "b" / "";
  std::string r = conv.SaveCsvToFile(qmtest::tableText("t", {"\"h\""}), ".csv", "base", folder);
  EXPECT_EQ(r, (dir.path() / "a" / "b" / "base.csv").string());
  EXPECT_TRUE(fs::exists(dir.path() / "a" / "b" / "base_t.csv"));
}

TEST_F(Writers, SaveCsvToFileReportsAFailingWriterInTheLog) {
  // A file where the folder should be: nothing can be written below it.
  qmtest::writeFile(dir.path() / "ocupado", "x");
  std::string r =
      conv.SaveCsvToFile(qmtest::tableText("t", {"\"h\""}), ".csv", "base.csv", dir.path() / "ocupado");
  EXPECT_EQ(r, "");
  ASSERT_EQ(view.lines.size(), 1u);
  // Only the prefix is fixed, because the rest is the system's error text, which is checked only
  // to be non-empty.
  const std::string prefix = "10:00 \u274C  Erro ao salvar CSV: ";
  EXPECT_EQ(view.texts()[0].substr(0, prefix.size()), prefix);
  EXPECT_GT(view.texts()[0].size(), prefix.size());
  EXPECT_EQ(view.lines[0][0].cor, qm::lcErro);
  // The file in the way is left untouched.
  EXPECT_EQ(qmtest::readFile(dir.path() / "ocupado"), "x");

  view.lines.clear();
  // CSVToXML's error for a text with no data is caught and logged with the same prefix, and no XML
  // file appears.
  r = conv.SaveCsvToFile(crlfLines({"##a", "##/"}), ".xml", "base.csv", dir.path());
  EXPECT_EQ(r, "");
  EXPECT_EQ(view.texts(), (std::vector<std::string>{"10:00 \u274C  Erro ao salvar CSV: CSV não contém dados válidos."}));
  EXPECT_TRUE(qmtest::listFiles(dir.path()) == (std::vector<std::string>{"ocupado"}));
}

TEST_F(Writers, SaveCsvToFileTellsAboutEveryFileWritten) {
  const std::string text = crlfLines({"##a", "\"1\"", "##/", "##b", "\"2\"", "##/"});
  // Two tables give two JSON files, reported in table order.
  conv.SaveCsvToFile(text, ".json", "base.csv", dir.path());
  EXPECT_EQ(notified, (std::vector<fs::path>{dir.path() / "base_a.json", dir.path() / "base_b.json"}));
}

// Every write and every landing of a workbook or a document made to fail in
// turn, the writes the package's deflater makes from its own thread among
// them: the failure is logged naming the file, nothing is left under a
// temporary name, and every file left is whole, as the write without
// failures made it.
TEST_F(Writers, AFailedWriteOrLandingOfAnOfficeFileLosesOnlyThatFile) {
  // A fixed seed gives the same data, and so the same count of writes, on every run.
  std::mt19937 g(11);
  std::vector<std::string> lines;
  for (const char* table : {"Um", "Dois"}) {
    lines.push_back(std::string("##") + table);
    lines.push_back("\"Nome\";\"Valor\";\"Nota\"");
    // Values deflate does not shrink much, so each file takes several writes.
    for (int i = 0; i < 40000; ++i)
      lines.push_back("\"n" + std::to_string(g()) + "\";\"" + std::to_string(g() % 1000) + "\";\"x" +
                      std::to_string(g()) + ";y\"");
    lines.push_back("##/");
  }
  const std::string text = crlfLines(lines);
  // Collects the texts of the lines logged in the error color.
  auto errors = [&] {
    std::vector<std::string> r;
    for (std::size_t i = 0; i < view.lines.size(); ++i)
      if (view.lines[i][0].cor == qm::lcErro) r.push_back(view.texts()[i]);
    return r;
  };
  for (const char* type : {".xlsx", ".docx"}) {
    const fs::path cleanDir = dir.path() / (std::string("clean") + type);
    view.lines.clear();
    notified.clear();
    // A run without failures in cleanDir gives the reference files: two for .xlsx and one for
    // .docx.
    ASSERT_NE(conv.SaveCsvToFile(text, type, "base.csv", cleanDir), "") << type;
    ASSERT_TRUE(errors().empty()) << type;
    const auto clean = qmtest::listFiles(cleanDir);
    ASSERT_EQ(clean.size(), std::string(type) == ".xlsx" ? 2u : 1u) << type;
    for (const bool landing : {false, true}) {
      long n = 1;
      // n counts up from 1 and fails the nth write or landing; the loop ends with the first n at
      // which the run logs no error, i.e. once n is past the last one.
      for (;; ++n) {
        const std::string what = std::string(type) + (landing ? ", landing " : ", write ") + std::to_string(n);
        const fs::path folder = dir.path() / (std::string(landing ? "landing" : "write") + std::to_string(n) + type);
        view.lines.clear();
        notified.clear();
        (landing ? qm::gTestSeam.failLandingAt : qm::gTestSeam.failWriteAt) = n;
        const std::string r = conv.SaveCsvToFile(text, type, "base.csv", folder);
        qm::gTestSeam.failWriteAt = 0;
        qm::gTestSeam.failLandingAt = 0;
        // The folder may not exist if the failure came before anything was written.
        const auto files = fs::exists(folder) ? qmtest::listFiles(folder) : std::vector<std::string>{};
        const auto logged = errors();
        if (logged.empty()) {
          // Past the last write: the files of the write without failures.
          EXPECT_EQ(files, clean) << what;
          break;
        }
        EXPECT_EQ(r, "") << what;
        ASSERT_EQ(logged.size(), 1u) << what;
        EXPECT_NE(logged[0].find("Erro ao salvar CSV: "), std::string::npos) << what << ": " << logged[0];
        // The file that was lost is the one named.
        const bool named = std::any_of(clean.begin(), clean.end(), [&](const std::string& f) {
          return std::find(files.begin(), files.end(), f) == files.end() &&
                 logged[0].find((folder / f).string()) != std::string::npos;
        });
        EXPECT_TRUE(named) << what << ": " << logged[0];
        EXPECT_FALSE(hasPartFiles(folder)) << what;
        // At least one file was lost, and every file that survived was reported.
        EXPECT_LT(files.size(), clean.size()) << what;
        EXPECT_EQ(notified.size(), files.size()) << what;
        for (const auto& f : files)
          EXPECT_TRUE(qmtest::readFile(folder / f) == qmtest::readFile(cleanDir / f)) << what << ": " << f;
        // This ends the loop if the failures never stop.
        ASSERT_LT(n, 100) << what;
      }
      // Each file takes more than one write, and lands once.
      const auto files = static_cast<long>(clean.size());
      // When the loop ends, n - 1 is the number of landings or writes made: one landing per file,
      // and at least two writes per file.
      if (landing) {
        EXPECT_EQ(n - 1, files) << type;
      } else {
        EXPECT_GE(n - 1, 2 * files) << type;
      }
    }
  }
}

}  // namespace
