/*
 * Tests the line-level parts of the multi-table format. classifyLine sorts a trimmed line into an
 * opening marker, a closing marker or a row, and tableMarkerName turns a file name into a one-line
 * marker name. Three field splitters are checked on the same rows: quote-aware, plain (trim then
 * unquote) and plain unquote-first. A seeded random test then checks that the quote-aware splitter
 * cuts every row into the same fields as TRecordReader.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <random>

#include "engine/MultiTableText.h"
#include "engine/TRecordReader.h"

namespace {

using namespace qm;

// Expected classification of one line; name is checked only for opening markers.
struct ClassifyCase {
  std::string line;
  TLineKind kind;
  std::string name;  // opening markers only
  std::string text;  // the trimmed line
};

// Blanks, tabs and control bytes such as \x01 are trimmed before classifying. Only a trimmed line
// exactly equal to "##/" closes a table, so "##/ x" and "##//" open tables named "/ x" and "//".
// The name is trimmed after "##" while the text keeps its inner blanks.
TEST(ClassifyLine, MarkersAreRecognisedOnTheTrimmedLineOnly) {
  const std::vector<ClassifyCase> cases = {
      {"##XML", TLineKind::Open, "XML", "##XML"},
      {"##Table1", TLineKind::Open, "Table1", "##Table1"},
      {"##table7", TLineKind::Open, "table7", "##table7"},
      {"##clientes.csv", TLineKind::Open, "clientes.csv", "##clientes.csv"},
      {"##", TLineKind::Open, "", "##"},
      {"  ##  nome com blanks \t", TLineKind::Open, "nome com blanks", "##  nome com blanks"},
      {"###", TLineKind::Open, "#", "###"},
      {"##/", TLineKind::Close, "", "##/"},
      {"  ##/  ", TLineKind::Close, "", "##/"},
      {"\t##/\x01", TLineKind::Close, "", "##/"},
      {"##/ x", TLineKind::Open, "/ x", "##/ x"},
      {"##//", TLineKind::Open, "//", "##//"},
      {"#", TLineKind::Row, "", "#"},
      {"# #x", TLineKind::Row, "", "# #x"},
      {"a##b", TLineKind::Row, "", "a##b"},
      {"\"##x\"", TLineKind::Row, "", "\"##x\""},
      {"", TLineKind::Row, "", ""},
      {"   ", TLineKind::Row, "", ""},
      {"  \"a\";\"b\"  ", TLineKind::Row, "", "\"a\";\"b\""},
  };
  for (const auto& c : cases) {
    TClassifiedLine r = classifyLine(c.line);
    EXPECT_EQ(r.kind, c.kind) << "[" << c.line << "]";
    EXPECT_EQ(r.text, c.text) << "[" << c.line << "]";
    if (c.kind == TLineKind::Open) {
      EXPECT_EQ(r.name, c.name) << "[" << c.line << "]";
    }
  }
}

// A CR LF pair becomes one blank, while a lone CR or LF becomes one blank each, so "\n\r" gives
// two. Tabs and other control bytes are kept.
TEST(TableMarkerName, LineBreaksBecomeBlanks) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"clientes.csv", "clientes.csv"},
      {"a\nb", "a b"},
      {"a\rb", "a b"},
      {"a\r\nb", "a b"},
      {"a\n\rb", "a  b"},
      {"a\r\n\r\nb", "a  b"},
      {"\r\n##/\n", " ##/ "},
      {"tab\tand\x01control", "tab\tand\x01control"},
  };
  for (const auto& [name, marker] : cases) {
    EXPECT_EQ(tableMarkerName(name), marker) << "[" << name << "]";
    // The marker is one line, and opens a table.
    const std::string line = "##" + tableMarkerName(name);
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(classifyLine(line).kind, TLineKind::Open);
  }
}

// The same row under each splitter; the two plain columns differ only when blanks sit outside the
// quotes.
struct SplitCase {
  std::string row;
  std::vector<std::string> quoteAware;
  std::vector<std::string> plain;              // trim, then unquote
  std::vector<std::string> plainUnquoteFirst;  // unquote, then trim
};

// Copies the views into strings, so the comparison does not depend on the splitter's buffers.
std::vector<std::string> strings(const std::vector<std::string_view>& v) { return {v.begin(), v.end()}; }

// Only the quote-aware splitter keeps a quoted ";" inside its field and undoes doubled quotes. For
// " \"a\" ", trimming first leaves "a" to unquote, but unquoting first finds no outer quotes and
// keeps "\"a\"". An unclosed quote makes the quote-aware field run to the end, quote included.
TEST(SplitRow, QuoteAwareAndPlainSplitting) {
  const std::vector<SplitCase> cases = {
      {"", {""}, {""}, {""}},
      {"a", {"a"}, {"a"}, {"a"}},
      {"a;;b", {"a", "", "b"}, {"a", "", "b"}, {"a", "", "b"}},
      {";", {"", ""}, {"", ""}, {"", ""}},
      {"\"a\";\"b\"", {"a", "b"}, {"a", "b"}, {"a", "b"}},
      {"\"a;b\";\"c\"", {"a;b", "c"}, {"\"a", "b\"", "c"}, {"\"a", "b\"", "c"}},
      {"\"x\"\"y\";z", {"x\"y", "z"}, {"x\"\"y", "z"}, {"x\"\"y", "z"}},
      {"\"\"\"q\"\"\"", {"\"q\""}, {"\"\"q\"\""}, {"\"\"q\"\""}},
      {" \"a\" ; b ", {"a", "b"}, {"a", "b"}, {"\"a\"", "b"}},
      {"\" a \";b", {" a ", "b"}, {" a ", "b"}, {"a", "b"}},
      {"\"\"", {""}, {""}, {""}},
      {"\"", {"\""}, {"\""}, {"\""}},
      {"\"a;b", {"\"a;b"}, {"\"a", "b"}, {"\"a", "b"}},  // unclosed: runs to the end
      {"a\"b;c\"", {"a\"b", "c\""}, {"a\"b", "c\""}, {"a\"b", "c\""}},
      {"\"a/#13b\";\"\"", {"a/#13b", ""}, {"a/#13b", ""}, {"a/#13b", ""}},
  };
  // One splitter and one output vector are reused for every row; each split call overwrites what
  // the previous one left.
  TQuoteAwareSplitter qa;
  std::vector<std::string_view> out;
  for (const auto& c : cases) {
    EXPECT_EQ(strings(qa.split(c.row)), c.quoteAware) << "[" << c.row << "]";
    splitPlain(c.row, out);
    EXPECT_EQ(strings(out), c.plain) << "[" << c.row << "]";
    splitPlainUnquoteFirst(c.row, out);
    EXPECT_EQ(strings(out), c.plainUnquoteFirst) << "[" << c.row << "]";
  }
}

TEST(SplitRow, QuoteAwareFieldsStayValidAcrossFieldsOfOneRow) {
  // Several fields with doubled quotes in one row each need their own storage.
  TQuoteAwareSplitter qa;
  // f refers to the splitter's own result and is read before the next split call replaces it.
  const auto& f = qa.split("\"a\"\"1\";\"b\"\"2\";\"c\"\"3\";\"d\"\"4\";\"e\"\"5\"");
  EXPECT_EQ(strings(f), (std::vector<std::string>{"a\"1", "b\"2", "c\"3", "d\"4", "e\"5"}));
  EXPECT_EQ(strings(qa.split("x;\"y\"\"\"")), (std::vector<std::string>{"x", "y\""}));
}

// The splitter scans a row on its own; the record reader, which the merge
// uses on whole texts, must cut every row into the same fields.
TEST(SplitRow, QuoteAwareSplitterAgreesWithTheRecordReader) {
  // The last three pieces are CR, LF and a 70-byte run. They are used only in every tenth round,
  // when kinds covers the whole list.
  static const std::vector<std::string> kPieces = {"a", "bc", " ", "\t", ";", "\"", "\"\"", "\x01", "/#13",
                                                   "\xC3\xA9", "\r", "\n", std::string(70, 'z')};
  // A fixed seed, so a failing row comes back on every run.
  std::mt19937 rng(7);
  TQuoteAwareSplitter qa;
  std::vector<std::string_view> fields;
  for (int round = 0; round < 20000; ++round) {
    std::string row;
    const std::size_t parts = rng() % 16;
    // Now and then a break, which ends the record there.
    const std::size_t kinds = round % 10 ? kPieces.size() - 3 : kPieces.size();
    for (std::size_t k = 0; k < parts; ++k) row += kPieces[rng() % kinds];
    // A row longer than 70 bytes loses a random prefix of up to 69 bytes, which can make it start
    // inside a quoted field.
    if (row.size() > 70) row.erase(0, rng() % 70);
    TRecordReader reader(row);
    // When the reader yields no record, as for an empty row, the splitter is expected to give one
    // empty field.
    if (!reader.next(fields)) fields.assign(1, std::string_view{});
    const std::vector<std::string> want = strings(fields);
    ASSERT_EQ(strings(qa.split(row)), want) << "[" << row << "]";
  }
}

}  // namespace
