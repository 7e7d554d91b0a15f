// HTML pages read into the multi-table text: the tables as numbered blocks,
// the rest as plain lines, references decoded.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "HtmlReference.h"
#include "core/TMeuProgress.h"
#include "core/TextUtils.h"
#include "engine/MultiTableText.h"
#include "engine/TConvert.h"
#include "EngineTestUtil.h"
#include "engine/readers/THtmlReader.h"
#include "engine/readers/TReaderRegistry.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Puts CRLF between lines with none at the end, matching the reader's trimmed output.
std::string lines(const std::vector<std::string>& l) {
  std::string s;
  for (std::size_t i = 0; i < l.size(); ++i) s += (i ? "\r\n" : "") + l[i];
  return s;
}

// A Latin-1 text as UTF-16 little-endian with its byte-order mark.
std::string utf16le(std::string_view latin1) {
  // Each Latin-1 byte followed by a zero byte is one UTF-16LE unit. This works because Latin-1
  // code points equal the first 256 of Unicode.
  std::string s = "\xFF\xFE";
  for (char c : latin1) {
    s += c;
    s += '\0';
  }
  return s;
}

// Reads a page with no progress object.
std::string read(std::string_view page) { return qm::THtmlReader::HTMLGetText(page, nullptr); }

struct PageCase {
  const char* what;
  std::string page;
  std::string expected;
};

TEST(HtmlReader, PagesGiveTheirBlocksAndText) {
  const std::string fffd = "\xEF\xBF\xBD";
  // Tables are numbered from the last one up, so the first table in the page gets the highest
  // number. Tables with the same text, in any letter case, share one number. A nested table's
  // closing tag ends the outer block, and the rest becomes text.
  const std::vector<PageCase> cases = {
      {"the last table is block 1",
       "<p>Antes</p><table><tr><th>A</th><th>B</th></tr><tr><td>1</td><td>2</td></tr></table><p>Meio</p>"
       "<table><tr><td>x</td></tr></table>Fim",
       lines({"Antes", "##table2", R"("A";"B")", R"("1";"2")", "##/", "Meio", "##table1", R"("x")", "##/", "Fim"})},
      {"no table: tags, script and style go, blank lines too",
       "<html><head><title>T</title><style>p{color:red}</style><script>var a = '<b>';</script></head>"
       "<body><h1>T\xC3\xADtulo</h1>\n  \n<p>Um<br>dois<BR/>tr\xC3\xAAs</p></body></html>",
       "TT\xC3\xADtulo\nUm\r\ndois\r\ntr\xC3\xAAs"},
      {"identical tables both take the later number",
       "<table><tr><td>a</td></tr></table>\n<TABLE><tr><td>b</td></tr></TABLE>\n<table><tr><td>a</td></tr></table>",
       lines({"##table1", R"("a")", "##/", "##table2", R"("b")", "##/", "##table1", R"("a")", "##/"})},
      {"tables equal but for letter case are one text",
       "<table><tr><td>A</td></tr></table> <TABLE><TR><TD>a</TD></TR></TABLE>",
       lines({"##table1", R"("a")", "##/", "##table1", R"("a")", "##/"})},
      {"a nested table ends the outer block; the rest stays text",
       "<table><tr><td>out1</td><td><table><tr><td>in</td></tr></table></td></tr><tr><td>out2</td></tr></table>",
       lines({"##table1", R"("out1";"in")", "##/", "out2"})},
      {"empty cells, a separator in a value, header cells, accents",
       "<table><tr><td>a</td><td>&nbsp;</td><td>b</td></tr><tr><td> </td></tr><tr><td></td><td></td><td></td></tr>"
       "<tr></tr><tr><td>x;y</td><th>&Eacute;&eacute;</th></tr></table>",
       lines({"##table1", R"("a";;"b")", ";;", R"("x;y";"Éé")", "##/"})},
      {"references: a cell's markup text stays text, the page decodes in one pass",
       "<table><tr><td>&lt;b&gt;</td><td>R&amp;D</td><td>&amp;lt;</td><td>&#233;&#xE9;&#xe9;</td>"
       "<td>&quot;q&quot;</td></tr></table><p>5 &lt; 6 &amp;&amp; caf&eacute; &copy 2024 &euro;&#8364;&#150;"
       "&#0;&#x110000;&#xD800;&unknown; AT&T&nbsp;&#160;!</p>",
       lines({"##table1", R"("<b>";"R&D";"&lt;";"ééé";""q"")", "##/",
              "5 < 6 && café © 2024 €€–" + fffd + fffd + fffd + "&unknown; AT&T  !"})},
      {"breaks inside a cell stay inside the field",
       "<table><tr><td>um<br>dois</td><td>a</p>b</td></tr></table>",
       lines({"##table1", "\"um", "dois\";\"a", "b\"", "##/"})},
      {"unclosed elements are text", "<table><tr><td>a<td>b\n<script>x", "ab\nx"},
      {"a row left open runs to the next closing",
       "<table><tr><td>a</td><tr><td>b</td></tr></table>", lines({"##table1", R"("a";"b")", "##/"})},
      {"blank lines and surrounding white space go",
       "\r\n  \r\n<div>\r\n   Linha 1   \r\n\r\n\t\r\n</div>\r\n\r\n", "Linha 1"},
      {"tags and attributes in any case",
       "<TABLE class=\"x\"><TR style=\"a\"><TH scope=col>Nome</TH></TR><tr><td align=right>Z\xC3\xA9</td></tr></TABLE>",
       lines({"##table1", R"("Nome")", "\"Z\xC3\xA9\"", "##/"})},
      {"a table run together with text still has its markers on lines of their own",
       "antes<table><tr><td>a</td></tr></table>depois", lines({"antes", "##table1", R"("a")", "##/", "depois"})},
      {"a table without rows is an empty block", "<table></table>x", lines({"##table1", "##/", "x"})},
      {"nothing", "", ""},
  };
  // Every case must match both its written expectation and the regex reading, so the two readings
  // cannot drift apart unnoticed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(read(c.page), c.expected);
    EXPECT_EQ(qmtest::htmlref::getText(c.page), c.expected) << "the step-by-step reading differs";
  }
}

// Pages put together from fragments that exercise every pattern: the reader
// must give exactly what the step-by-step reading gives.
TEST(HtmlReader, RandomPagesReadAsTheStepByStepReading) {
  // The fragments include partial tags, bare "<" and ">", references with and without ";", and all
  // three forms of line break. Random joins of them hit unclosed and overlapping constructs.
  const std::vector<std::string> pieces = {
      "<table>", "<TABLE border=1>", "</table>", "</TaBlE>", "<tr>", "<TR class=a>", "</tr>", "</TR>", "<td>",
      "<TD x=1>", "</td>", "<th>", "</th>", "</TH>", "<thead>", "<br>", "<BR />", "<br/ >", "</p>", "<p>",
      "<script>", "<script type=x>", "</script>", "<style>", "</STYLE>", "<", ">", "<b>", "</b>", "<a href='x'>",
      "&nbsp;", "&amp;", "&lt;", "&gt;", "&eacute;", "&Eacute;", "&#233;", "&#x3C;", "&copy", "&notin;", "&",
      ";", "\"", " ", "  ", "\t", "\r\n", "\n", "\r", "a", "b", "x y", "\xC3\xA9", "1", "#", "##", "<table><tr><td>a</td></tr></table>",
  };
  // A fixed seed makes every run produce the same pages, so a failure can be reproduced.
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  // Each page has from 0 to 60 fragments, so the empty page is included.
  std::uniform_int_distribution<int> length(0, 60);
  for (int i = 0; i < 3000; ++i) {
    std::string page;
    for (int n = length(rng); n > 0; --n) page += pieces[pick(rng)];
    // ASSERT stops at the first mismatch, so only one failing page is printed.
    ASSERT_EQ(read(page), qmtest::htmlref::getText(page)) << "page: " << page;
  }
}

class RecordingView : public qm::TProgressView {
 public:
  // Keeps the text, maximum and marquee flag of every progress update the converter sends.
  void progressChanged(const qm::TMeuProgress& p) override { seen.push_back({p.Texto(), p.MaxValue(), p.Marquee()}); }
  struct State {
    std::string text;
    int max;
    bool marquee;
  };
  std::vector<State> seen;
};

TEST(HtmlReader, ReportsItsStepAndStopsTheMarquee) {
  RecordingView view;
  qm::TConvert conv;
  conv.gProgresso1.gInativo = false;
  conv.gProgresso1.ConfigAll(&view, 100, true);
  // Updates from the setup are discarded, so only those made while reading are checked.
  view.seen.clear();
  EXPECT_EQ(conv.HTMLGetText("<table><tr><td>a</td></tr></table>"), lines({"##table1", R"("a")", "##/"}));
  bool announced = false;
  // Some update must carry the step text with a maximum of 1, and the last update must have the
  // marquee off.
  for (const auto& s : view.seen) announced |= s.text == "Obtendo conteúdo..." && s.max == 1;
  EXPECT_TRUE(announced);
  ASSERT_FALSE(view.seen.empty());
  EXPECT_FALSE(view.seen.back().marquee);
}

TEST(HtmlReader, FilesAreReadThroughTheRegistryInAnyEncoding) {
  const auto& registry = qm::TReaderRegistry::instance();
  ASSERT_NE(registry.find(".html"), nullptr);
  // Both extensions resolve to the same reader, which reports that it does not read concurrently.
  EXPECT_EQ(registry.find(".html"), registry.find(".htm"));
  EXPECT_FALSE(registry.find(".html")->concurrent());
  EXPECT_NE(registry.validExtensions().find(".html"), std::string::npos);

  qmtest::TempDir dir;
  struct FileCase {
    const char* name;
    std::string bytes;
  };
  const std::string expected = lines({"##table1", "\"Jos\xC3\xA9\"", "##/"});
  // The same cell in four encodings: single-byte 0xE9, UTF-8, UTF-8 with a BOM and a reference,
  // and UTF-16LE with a BOM. All must read as UTF-8 "José"; the upper-case "HTM" extension is
  // accepted too.
  const std::vector<FileCase> files = {
      {"cp1252.HTM", "<table><tr><td>Jos\xE9</td></tr></table>"},
      {"utf8.html", "<table><tr><td>Jos\xC3\xA9</td></tr></table>"},
      {"bom.html", "\xEF\xBB\xBF<table><tr><td>Jos&eacute;</td></tr></table>"},
      {"utf16.htm", utf16le("<table><tr><td>Jos\xE9</td></tr></table>")},
  };
  qm::TConvert conv;
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    qmtest::writeFile(dir / f.name, f.bytes);
    EXPECT_FALSE(conv.canReadConcurrently((dir / f.name).string()));
    qm::TTextLayout layout;
    // Setting the flag to true first shows that reading clears it, instead of merely leaving it
    // unset.
    layout.known = true;
    EXPECT_EQ(conv.GetFileContent((dir / f.name).string(), &layout), expected);
    EXPECT_FALSE(layout.known) << "the merge must parse the text itself";
  }
}

// What the merge makes of a page: its blocks are tables like any other, and
// the free text around them is not taken for rows.
TEST(HtmlReader, BlocksMergeAsTables) {
  qm::TConvert conv;
  // Two tables whose second columns differ, with a heading and a paragraph around them.
  const std::string page = read(
      "<h1>Relat\xC3\xB3rio</h1><table><tr><th>Nome</th><th>Idade</th></tr><tr><td>Ana</td><td>30</td></tr></table>"
      "<p>entre</p><table><tr><th>Nome</th><th>Cidade</th></tr><tr><td>Rui</td><td>Lisboa</td></tr></table>");
  const std::string merged = qmtest::mergeText(conv, page);
  EXPECT_NE(merged.find(R"("Ana")"), std::string::npos);
  EXPECT_NE(merged.find(R"("Lisboa")"), std::string::npos);
  // Only the paragraph between the tables is checked; it must not appear in the merge.
  EXPECT_EQ(merged.find("entre"), std::string::npos);
}

// Every line of a reader's text: opening markers each closed before the next.
struct Blocks {
  // Becomes false when an opening comes while a block is open, when a closing comes with none
  // open, or when the text ends inside a block.
  bool balanced = true;
  std::vector<std::string> names;
  // The number of lines between each block's opening and closing; rows.back() belongs to the last
  // block.
  std::vector<std::size_t> rows;
};

// Lines outside any block are not counted.
Blocks blocksOf(std::string_view text) {
  Blocks b;
  bool open = false;
  qm::text::TLineReader r(text);
  std::string_view l;
  while (r.next(l)) {
    const auto c = qm::classifyLine(l);
    // A second opening still starts a new entry, so the names list every opening even when the
    // blocks are unbalanced.
    if (c.kind == qm::TLineKind::Open) {
      if (open) b.balanced = false;
      open = true;
      b.names.emplace_back(c.name);
      b.rows.push_back(0);
    } else if (c.kind == qm::TLineKind::Close) {
      if (!open) b.balanced = false;
      open = false;
    } else if (open) {
      ++b.rows.back();
    }
  }
  if (open) b.balanced = false;
  return b;
}

TEST(HtmlFixtures, EveryPageIsReadIntoBalancedNumberedBlocks) {
  struct Expect {
    const char* file;
    std::size_t blocks;
    const char* firstRowOfBlock1;
    std::size_t rowsOfBlock1;
  };
  // A null first row skips the row checks; a row count of 0 skips only the count check.
  const std::vector<Expect> expected = {
      {"pandas_banklist.html", 1,
       R"("Bank Name";"City";"ST";"CERT";"Acquiring Institution";"Closing Date";"Updated Date")", 11},
      {"pandas_spam.html", 1, R"("")", 0},
      {"pandas_valid_markup.html", 2, R"(;"a";"b")", 3},
      {"pandas_whitespace_table.html", 1, R"("Column A";"Column B")", 3},
      {"pandas_wikipedia_states.html", 6, nullptr, 0},
  };
  const fs::path dirPath = fs::path(QM_FIXTURES_DIR) / "html";
  std::size_t seen = 0;
  // Every directory entry is counted, so a fixture added without an expectation fails the test.
  for (const auto& e : fs::directory_iterator(dirPath)) {
    (void)e;
    ++seen;
  }
  EXPECT_EQ(seen, expected.size()) << "a fixture without expectations";
  qm::TConvert conv;
  for (const auto& x : expected) {
    SCOPED_TRACE(x.file);
    const std::string text = conv.GetFileContent((dirPath / x.file).string());
    // The output must already be trimmed.
    EXPECT_EQ(text, qm::text::trim(text));
    const Blocks b = blocksOf(text);
    EXPECT_TRUE(b.balanced);
    ASSERT_EQ(b.names.size(), x.blocks);
    // Blocks are numbered downward in page order: with two blocks, the names are "table2" and then
    // "table1".
    for (std::size_t i = 0; i < b.names.size(); ++i) EXPECT_EQ(b.names[i], "table" + std::to_string(x.blocks - i));
    if (x.firstRowOfBlock1) {
      // 10 is the length of "##table1\r\n", so the compare starts at block 1's first row.
      const std::size_t at = text.find("##table1\r\n");
      ASSERT_NE(at, std::string::npos);
      EXPECT_EQ(text.compare(at + 10, std::string_view(x.firstRowOfBlock1).size(), x.firstRowOfBlock1), 0)
          << text.substr(at, 200);
      if (x.rowsOfBlock1) {
        // Block 1 comes last in page order, so its row count is the last entry.
        EXPECT_EQ(b.rows.back(), x.rowsOfBlock1);
      }
    }
    // No cell tag and no "&amp;" may remain, showing that markup was stripped and references
    // decoded.
    EXPECT_EQ(text.find("<td"), std::string::npos);
    EXPECT_EQ(text.find("&amp;"), std::string::npos);
  }
}

// The expected text spells out both numbered blocks, checking the full output rather than its
// shape alone.
TEST(HtmlFixtures, ValidMarkupGivesBothTables) {
  qm::TConvert conv;
  EXPECT_EQ(conv.GetFileContent((fs::path(QM_FIXTURES_DIR) / "html" / "pandas_valid_markup.html").string()),
            lines({"##table2", R"(;"a";"b")", R"("0";"6";"7")", R"("1";"4";"0")", R"("2";"9";"4")", R"("3";"7";"0")",
                   "##/", "##table1", R"(;"a";"b")", R"("0";"6";"7")", R"("1";"4";"0")", "##/"}));
}

}  // namespace
