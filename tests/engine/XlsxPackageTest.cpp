// The SpreadsheetML format code: what a package says (sheets, strings,
// styles, cells) and what libxlsxwriter is made to write.
#include <gtest/gtest.h>
#include <locale.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/formats/workbook/TXlsxBookWriter.h"
#include "engine/formats/workbook/TXlsxReader.h"
#include "outside/TZipReader.h"
#include "outside/TZipWriter.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Default namespace of every part built below: workbook, worksheet, shared strings and styles.
// Without it the reader would see elements in no namespace.
const char* const kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Bound to the r: prefix in the workbook, and also the prefix that rel() puts before each
// relationship type.
const char* const kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// pr goes before <sheets>, which is where a test can place workbookPr. The empty default adds
// nothing there.
std::string workbookXml(const std::string& sheets, const std::string& pr = "") {
  return std::string("<workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + kRel + "\">" + pr + "<sheets>" + sheets +
         "</sheets></workbook>";
}

std::string rels(const std::string& items) {
  return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + items +
         "</Relationships>";
}

// The short type is joined to kRel, so "worksheet" becomes kRel + "/worksheet". Target is written
// exactly as given, so tests can pass relative, absolute or backslash forms.
std::string rel(const std::string& id, const std::string& type, const std::string& target) {
  return "<Relationship Id=\"" + id + "\" Type=\"" + kRel + "/" + type + "\" Target=\"" + target + "\"/>";
}

// Only sheetData is written, so each test's rows are the whole sheet body.
std::string sheetXml(const std::string& data) {
  return std::string("<worksheet xmlns=\"") + kMain + "\"><sheetData>" + data + "</sheetData></worksheet>";
}

// A reader cell flattened into a value that EXPECT_EQ can compare and print. The value is held as
// its own std::string so the vector keeps it after the read.
struct Cell {
  std::uint32_t row, col;
  qm::TXlsxCellType type;
  bool date;
  std::string value;
  // All five fields must match, so a wrong date flag fails the comparison just as a wrong value
  // does.
  bool operator==(const Cell& o) const {
    return row == o.row && col == o.col && type == o.type && date == o.date && value == o.value;
  }
};

// Lets gtest print the Cells that differ. The type is printed as its integer value.
std::ostream& operator<<(std::ostream& os, const Cell& c) {
  return os << "(" << c.row << "," << c.col << "," << static_cast<int>(c.type) << "," << c.date << ",\"" << c.value
            << "\")";
}

// Receives a sheet from readSheet: cell() is called once for each cell the reader reports, and
// rowDone() once for each row.
struct Collect : qm::TXlsxCellSink {
  std::vector<Cell> cells;
  int rows = 0;
  void cell(const qm::TXlsxCell& c) override {
    cells.push_back({c.row, c.col, c.type, c.dateStyle, std::string(c.value)});
  }
  void rowDone() override { ++rows; }
};

// The sheet index counts worksheets in workbook order, as the package test below shows. Cells come
// back in the order the sink received them.
std::vector<Cell> cellsOf(const fs::path& file, std::size_t sheet = 0) {
  qm::TXlsxReader r(file);
  Collect c;
  r.readSheet(sheet, c);
  return c.cells;
}

// Quoted literals such as "days", the escaped \h and colour tags like [Red] must not make a code a
// date. Elapsed [h] and a [$-F800] locale prefix still count as dates.
TEST(XlsxFormat, NumberFormatsThatShowDatesOrTimes) {
  struct Case {
    const char* code;
    bool date;
  };
  for (const Case& c : std::initializer_list<Case>{{"yyyy-mm-dd", true},
                                                  {"d/m/yy h:mm", true},
                                                  {"[h]:mm:ss", true},
                                                  {"mmm-yy", true},
                                                  {"h AM/PM", true},
                                                  {"[$-F800]dddd, mmmm dd, yyyy", true},
                                                  {"General", false},
                                                  {"0.00", false},
                                                  {"#,##0.00 \"days\"", false},
                                                  {"0.0\\h", false},
                                                  {"_(* #,##0_);_(* (#,##0)", false},
                                                  {"[Red]0.00;[Blue]-0.00", false},
                                                  {"0.00E+00", false},
                                                  {"@", false},
                                                  {"\"unclosed", false}}) {
    EXPECT_EQ(qm::TXlsxReader::isDateFormat(c.code), c.date) << c.code;
  }
  for (std::uint32_t id : {14u, 17u, 22u, 45u, 47u}) EXPECT_TRUE(qm::TXlsxReader::isBuiltInDateFormat(id)) << id;
  // 164 is the first custom id, so it must not be taken as a built-in date format.
  for (std::uint32_t id : {0u, 2u, 13u, 23u, 44u, 48u, 49u, 164u}) EXPECT_FALSE(qm::TXlsxReader::isBuiltInDateFormat(id)) << id;
}

// Columns are letters in base 26 and rows are 1-based. Example: AA gives 1*26+1 = 27, and XFD
// gives 24*676 + 6*26 + 4 = 16384, the last column. So XFE (16385) and row 1048577 are refused. A
// bare column such as "C" is accepted with row 0.
TEST(XlsxFormat, CellReferences) {
  struct Case {
    const char* ref;
    bool ok;
    std::uint32_t row, col;
  };
  for (const Case& c : std::initializer_list<Case>{{"A1", true, 1, 1},
                                                  {"b3", true, 3, 2},
                                                  {"Z10", true, 10, 26},
                                                  {"AA1", true, 1, 27},
                                                  {"XFD1048576", true, 1048576, 16384},
                                                  {"C", true, 0, 3},
                                                  {"XFE1", false, 0, 0},
                                                  {"A1048577", false, 0, 0},
                                                  {"A0", false, 0, 0},
                                                  {"1A", false, 0, 0},
                                                  {"A1B", false, 0, 0},
                                                  {"", false, 0, 0},
                                                  {"AAAAAAAAAAAAAAAAAAAAAAAA1", false, 0, 0}}) {
    // Both start at 99, so a parse that claims success but leaves them unset shows up. They are
    // compared only when the case should parse.
    std::uint32_t row = 99, col = 99;
    EXPECT_EQ(qm::TXlsxReader::parseReference(c.ref, row, col), c.ok) << c.ref;
    if (c.ok) {
      EXPECT_EQ(row, c.row) << c.ref;
      EXPECT_EQ(col, c.col) << c.ref;
    }
  }
}

// _xHHHH_ with exactly four hex digits, either case, becomes that code point in UTF-8. _x005F_
// yields a literal underscore, so the _x000D_ that follows stays as text. A high and low surrogate
// pair joins into one four-byte character. A lone high surrogate becomes U+FFFD. Three digits or a
// non-hex digit are left unchanged.
TEST(XlsxFormat, EscapesOfCharactersXmlCannotHold) {
  struct Case {
    const char* in;
    std::string out;
  };
  for (const Case& c : std::initializer_list<Case>{{"ABC_x000D_DEF", "ABC\rDEF"},
                                                  {"_x005F_x000D_", "_x000D_"},
                                                  {"a_x0041_b", "aAb"},
                                                  {"_x00e9_", "\xC3\xA9"},
                                                  {"_xD83D__xDE00_", "\xF0\x9F\x98\x80"},
                                                  {"_xD83D_", "\xEF\xBF\xBD"},
                                                  {"_x12G4_", "_x12G4_"},
                                                  {"_x123_", "_x123_"},
                                                  {"snake_case_x", "snake_case_x"}}) {
    std::string out;
    // The result is appended, and out starts empty for each case.
    qm::TXlsxReader::appendUnescaped(out, c.in);
    EXPECT_EQ(out, c.out) << c.in;
  }
}

// A relative target is resolved from the source part's folder, and a leading slash starts at the
// package root. Backslashes become slashes, "./" is dropped and %20 is decoded. ".." that would
// climb above the root stops there, so ../../../etc/passwd from xl/ gives etc/passwd.
TEST(XlsxFormat, RelationshipTargetsSeenFromTheirPart) {
  struct Case {
    const char *source, *target, *part;
  };
  for (const Case& c : std::initializer_list<Case>{{"xl/workbook.xml", "worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
                                                  {"xl/workbook.xml", "/xl/worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
                                                  {"xl/workbook.xml", "../customXml/item.xml", "customXml/item.xml"},
                                                  {"xl/workbook.xml", "worksheets\\sheet2.xml", "xl/worksheets/sheet2.xml"},
                                                  {"xl/workbook.xml", "./sheet%201.xml", "xl/sheet 1.xml"},
                                                  {"", "xl/workbook.xml", "xl/workbook.xml"},
                                                  {"workbook.xml", "sheet1.xml", "sheet1.xml"},
                                                  {"xl/workbook.xml", "../../../etc/passwd", "etc/passwd"}}) {
    EXPECT_EQ(qm::TXlsxReader::resolveTarget(c.source, c.target), c.part) << c.source << " + " << c.target;
  }
}

// The workbook lists Zeta, a chartsheet and then Alfa & Co, with sheetIds out of order. Only the
// two worksheets are kept, in the order the workbook lists them, not by sheetId.
TEST(XlsxPackage, WorksheetsInWorkbookOrderWithTheirCellsAsThePartSaysThem) {
  qmtest::TempDir dir;
  const fs::path file = dir / "b.xlsx";
  {
    qm::TZipWriter z(file);
    z.add("_rels/.rels", rels(rel("rId1", "officeDocument", "xl/workbook.xml")));
    // Alfa & Co points to rId1 and Zeta to rId2, so workbook order is the reverse of part order.
    z.add("xl/workbook.xml",
          workbookXml("<sheet name=\"Zeta\" sheetId=\"2\" r:id=\"rId2\"/><sheet name=\"Graph\" sheetId=\"3\" r:id=\"rId3\"/>"
                      "<sheet name=\"Alfa &amp; Co\" sheetId=\"1\" r:id=\"rId1\"/>",
                      "<workbookPr date1904=\"true\"/>"));
    // rId2 uses an absolute target, which must still resolve to xl/worksheets/sheet2.xml.
    z.add("xl/_rels/workbook.xml.rels",
          rels(rel("rId1", "worksheet", "worksheets/sheet1.xml") + rel("rId2", "worksheet", "/xl/worksheets/sheet2.xml") +
               rel("rId3", "chartsheet", "chartsheets/sheet1.xml") + rel("rId4", "sharedStrings", "sharedStrings.xml") +
               rel("rId5", "styles", "styles.xml")));
    // Index 0 is "plain". Index 1's runs join to "ri"+"ch" = "rich", and its phonetic rPh text is
    // dropped. Index 2 unescapes to "a\rb".
    z.add("xl/sharedStrings.xml", std::string("<sst xmlns=\"") + kMain +
                                      "\"><si><t>plain</t></si><si><r><t>ri</t></r><r><t>ch</t></r>"
                                      "<rPh><t>phonetic</t></rPh></si><si><t>a_x000D_b</t></si></sst>");
    // s indexes cellXfs: 1 is built-in 14 and 2 is dd/mm/yyyy, both dates. 3 is 0.0"d", whose d is
    // quoted, so it is not a date. The date format in cellStyleXfs does not make C1 (s=3) a date.
    z.add("xl/styles.xml", std::string("<styleSheet xmlns=\"") + kMain +
                               "\"><numFmts><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/>"
                               "<numFmt numFmtId=\"165\" formatCode=\"0.0&quot;d&quot;\"/></numFmts>"
                               "<cellStyleXfs><xf numFmtId=\"14\"/></cellStyleXfs>"
                               "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/>"
                               "<xf numFmtId=\"165\"/></cellXfs></styleSheet>");
    // B2 and C2 use shared strings 1 and 2, so "plain" goes unused.
    z.add("xl/worksheets/sheet1.xml",
          sheetXml("<row r=\"2\"><c r=\"B2\" t=\"s\"><v>1</v></c><c r=\"C2\" t=\"s\"><v>2</v></c></row>"));
    // A formula cell reports its cached value. A t="d" cell is of type Date but its date flag
    // stays false. I1 has no value and is not reported, while J1's empty <v/> gives empty text. A
    // <c> without r takes the next column (K = 11). A <row> without r takes the next row, with
    // columns starting again at 1.
    z.add("xl/worksheets/sheet2.xml",
          sheetXml("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>45000</v></c><c r=\"B1\" s=\"2\"><v>1.5</v></c>"
                   "<c r=\"C1\" s=\"3\"><v>2</v></c><c r=\"D1\" t=\"b\"><v>1</v></c><c r=\"E1\" t=\"e\"><v>#N/A</v></c>"
                   "<c r=\"F1\" t=\"str\"><f>A1</f><v>cached</v></c><c r=\"G1\" t=\"inlineStr\"><is><t>in</t></is></c>"
                   "<c r=\"H1\" t=\"d\"><v>2021-01-01T10:00:00</v></c><c r=\"I1\" s=\"1\"/><c r=\"J1\" t=\"s\"><v/></c>"
                   "<c><v>7</v></c></row><row><c><v>8</v></c></row>"));
    z.close();
  }
  qm::TXlsxReader r(file);
  ASSERT_EQ(r.sheets().size(), 2u);
  EXPECT_EQ(r.sheets()[0].name, "Zeta");
  EXPECT_EQ(r.sheets()[0].part, "xl/worksheets/sheet2.xml");
  EXPECT_EQ(r.sheets()[1].name, "Alfa & Co");
  // Read from workbookPr date1904="true".
  EXPECT_TRUE(r.date1904());
  using T = qm::TXlsxCellType;
  // Index 1 is Alfa & Co, the second worksheet in workbook order.
  EXPECT_EQ(cellsOf(file, 1), (std::vector<Cell>{{2, 2, T::Text, false, "rich"}, {2, 3, T::Text, false, "a\rb"}}));
  EXPECT_EQ(cellsOf(file, 0), (std::vector<Cell>{{1, 1, T::Number, true, "45000"},
                                                  {1, 2, T::Number, true, "1.5"},
                                                  {1, 3, T::Number, false, "2"},
                                                  {1, 4, T::Boolean, false, "1"},
                                                  {1, 5, T::Error, false, "#N/A"},
                                                  {1, 6, T::Text, false, "cached"},
                                                  {1, 7, T::Text, false, "in"},
                                                  {1, 8, T::Date, false, "2021-01-01T10:00:00"},
                                                  {1, 10, T::Text, false, ""},
                                                  {1, 11, T::Number, false, "7"},
                                                  {2, 1, T::Number, false, "8"}}));
}

// Each case builds a minimal package with one defect. The message thrown must name both the file
// path and the part at fault. The try covers both the constructor and readSheet, so either may be
// the one that throws.
TEST(XlsxPackage, DamagedOrHostilePackagesAreRefusedNamingFileAndPart) {
  qmtest::TempDir dir;
  struct Case {
    const char* what;
    std::string sheet;
    std::string strings;
    const char* part;  // the part the message names
  };
  // Entity b expands to five copies of a. The case expects a document carrying this DTD to be
  // refused.
  const std::string entities =
      "<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>";
  for (const Case& c : std::initializer_list<Case>{
           {"not well-formed", sheetXml("<row><c><v>1</v></row>"), "", "xl/worksheets/sheet1.xml"},
           {"a DTD", entities + sheetXml("<row><c t=\"inlineStr\"><is><t>&b;</t></is></c></row>"), "",
            "xl/worksheets/sheet1.xml"},
           {"a shared string that does not exist", sheetXml("<row><c t=\"s\"><v>5</v></c></row>"),
            std::string("<sst xmlns=\"") + kMain + "\"><si><t>x</t></si></sst>", "xl/worksheets/sheet1.xml"},
           {"a cell beyond the last column", sheetXml("<row><c r=\"XFE1\"><v>1</v></c></row>"), "",
            "xl/worksheets/sheet1.xml"},
           {"a row beyond the last", sheetXml("<row r=\"1048577\"><c><v>1</v></c></row>"), "",
            "xl/worksheets/sheet1.xml"},
           {"shared strings not well-formed", sheetXml(""), "<sst><si>", "xl/sharedStrings.xml"}}) {
    // Each case gets its own file, named after its description, so the path check matches only
    // that case.
    const fs::path file = dir / (std::string(c.what) + ".xlsx");
    {
      qm::TZipWriter z(file);
      z.add("xl/workbook.xml", workbookXml("<sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>"));
      z.add("xl/_rels/workbook.xml.rels", rels(rel("rId1", "worksheet", "worksheets/sheet1.xml")));
      z.add("xl/worksheets/sheet1.xml", c.sheet);
      // With no strings given, the package has no sharedStrings part at all.
      if (!c.strings.empty()) z.add("xl/sharedStrings.xml", c.strings);
      z.close();
    }
    try {
      qm::TXlsxReader r(file);
      Collect sink;
      r.readSheet(0, sink);
      // Reached only when nothing threw, which means the damage went unnoticed.
      ADD_FAILURE() << c.what << ": read";
    } catch (const std::runtime_error& e) {
      const std::string m = e.what();
      EXPECT_NE(m.find(file.string()), std::string::npos) << c.what << ": " << m;
      EXPECT_NE(m.find(c.part), std::string::npos) << c.what << ": " << m;
    }
  }
}

// One package has no workbook part. In the other, the sheet's rId9 has no relationship. Both must
// be refused by the constructor, with a message naming the file.
TEST(XlsxPackage, APackageWithoutWorkbookOrWithASheetWithoutPartIsRefused) {
  qmtest::TempDir dir;
  const fs::path none = dir / "none.xlsx", orphan = dir / "orphan.xlsx";
  {
    qm::TZipWriter z(none);
    z.add("word/document.xml", "<document/>");
    z.close();
  }
  {
    qm::TZipWriter z(orphan);
    z.add("xl/workbook.xml", workbookXml("<sheet name=\"S\" sheetId=\"1\" r:id=\"rId9\"/>"));
    z.add("xl/_rels/workbook.xml.rels", rels(rel("rId1", "worksheet", "worksheets/sheet1.xml")));
    z.close();
  }
  for (const fs::path& f : {none, orphan}) {
    try {
      qm::TXlsxReader r(f);
      ADD_FAILURE() << f << " read";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(f.string()), std::string::npos) << e.what();
    }
  }
}

TEST(XlsxBookWriter, SheetNamesExcelTakes) {
  struct Case {
    std::string name;
    bool ok;
  };
  for (const Case& c : std::initializer_list<Case>{{"Clientes", true},
                                                  {"Relatório 2024", true},
                                                  {std::string(31, 'x'), true},
                                                  {std::string(32, 'x'), false},
                                                  {std::string(15, 'x') + "\xC3\xA9" + std::string(15, 'x'), true},
                                                  {std::string(30, 'x') + "\xF0\x9F\x98\x80", false},
                                                  {"", false},
                                                  {"a/b", false},
                                                  {"a[1]", false},
                                                  {"a:b", false},
                                                  {"a*b", false},
                                                  {"a?b", false},
                                                  {"a\\b", false},
                                                  {"'quoted'", false},
                                                  {"it's", true},
                                                  {"History", false},
                                                  {"HISTORY", false},
                                                  {"Histories", true},
                                                  {"line\tbreak", false}}) {
    EXPECT_EQ(qm::TXlsxBookWriter::isValidSheetName(c.name), c.ok) << c.name;
  }
}

// writeString returns whether the whole text was stored. Text that looks like a formula, leading
// zeros, control characters and a literal _x0041_ must all read back unchanged through the
// reader's unescaping. A bad UTF-8 byte becomes U+FFFD, one for each byte of the encoded
// surrogate.
TEST(XlsxBookWriter, TextStaysTextAndReadsBackAsItWasWritten) {
  qmtest::TempDir dir;
  const fs::path file = dir / "w.xlsx";
  const std::string long40k(40000, 'a');
  struct Case {
    std::string in;
    std::string back;  // as a reader that undoes Office's escapes gives it
    bool whole;
  };
  // The 40000-character text is cut to 32767 characters, and writeString returns false for it.
  const std::vector<Case> cases = {
      {"=1+1", "=1+1", true},
      {"=HYPERLINK(\"http://x\",\"y\")", "=HYPERLINK(\"http://x\",\"y\")", true},
      {"007", "007", true},
      {"a\x01" "b\rc", "a\x01" "b\rc", true},
      {"line\nbreak\ttab", "line\nbreak\ttab", true},
      {"_x0041_ stays", "_x0041_ stays", true},
      {"bad \xC3 byte \xED\xA0\x80", "bad \xEF\xBF\xBD byte \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", true},
      {"<&>\"'", "<&>\"'", true},
      {long40k, std::string(32767, 'a'), false},
  };
  {
    qm::TXlsxBookWriter w(file.string(), "Dados", "w.xlsx");
    for (std::size_t i = 0; i < cases.size(); ++i) {
      EXPECT_EQ(w.writeString(static_cast<std::uint32_t>(i), 0, cases[i].in), cases[i].whole) << i;
      // The number has to go in row 0 now, before any later row is started. It reads back as the
      // cell at row 1, column 2.
      if (i == 0) w.writeNumber(0, 1, 3.5);  // rows go forward only
    }
    w.close();
  }
  const std::vector<Cell> cells = cellsOf(file);
  // One cell for each case, plus the single number.
  ASSERT_EQ(cells.size(), cases.size() + 1);
  std::size_t k = 0;
  // k walks the read cells and steps over the number that follows case 0.
  for (std::size_t i = 0; i < cases.size(); ++i, ++k) {
    EXPECT_EQ(cells[k].type, qm::TXlsxCellType::Text) << i;
    EXPECT_EQ(cells[k].value, cases[i].back) << i;
    if (i == 0) {
      ++k;
      EXPECT_EQ(cells[k], (Cell{1, 2, qm::TXlsxCellType::Number, false, "3.5"}));
    }
  }
  // Text is never stored as a formula.
  EXPECT_EQ(qm::TZipReader(file).read("xl/worksheets/sheet1.xml").find("<f>"), std::string::npos);
}

// A writer destroyed without close() must leave no file behind. close() with a name renames the
// sheet at the end.
TEST(XlsxBookWriter, ABookNotClosedLeavesNothingAndARenameAtCloseNamesTheSheet) {
  qmtest::TempDir dir;
  {
    qm::TXlsxBookWriter w((dir / "dropped.xlsx").string(), "S", "dropped.xlsx");
    w.writeString(0, 0, "x");
  }
  EXPECT_TRUE(qmtest::listFiles(dir.path()).empty());
  const fs::path file = dir / "renamed.xlsx";
  {
    qm::TXlsxBookWriter w(file.string(), "Tabela", "renamed.xlsx");
    w.writeString(0, 0, "x");
    w.close("Table");
  }
  qm::TXlsxReader r(file);
  ASSERT_EQ(r.sheets().size(), 1u);
  EXPECT_EQ(r.sheets()[0].name, "Table");
  EXPECT_EQ(qmtest::listFiles(dir.path()), std::vector<std::string>{"renamed.xlsx"});
  // An invalid sheet name is refused by the constructor itself.
  EXPECT_THROW(qm::TXlsxBookWriter((dir / "x.xlsx").string(), "a/b", "x"), std::runtime_error);
}

// Where the locale writes numbers with a decimal comma, the package still
// holds them as XML wants them. Needs such a locale on the machine (or under
// LOCPATH).
TEST(XlsxBookWriter, NumbersInThePackageWhateverTheLocale) {
  locale_t comma = static_cast<locale_t>(0);
  // The first of these locale names that newlocale accepts is used, and the test is skipped if
  // none exists.
  for (const char* name : {"pt_BR.UTF-8", "pt_BR.utf8", "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
    if ((comma = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(0)))) break;
  if (!comma) GTEST_SKIP() << "no locale with a decimal comma on this machine";
  qmtest::TempDir dir;
  const fs::path file = dir / "n.xlsx";
  const locale_t before = uselocale(comma);
  {
    qm::TXlsxBookWriter w(file.string(), "N", "n.xlsx");
    w.writeNumber(0, 0, 3.5);
    w.writeNumber(1, 0, -0.25);
    w.close();
  }
  uselocale(before);
  freelocale(comma);
  // The raw XML is checked, not the reader's result, since the package text is what must be
  // locale-free.
  const std::string sheet = qm::TZipReader(file).read("xl/worksheets/sheet1.xml");
  EXPECT_NE(sheet.find("<v>3.5</v>"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("<v>-0.25</v>"), std::string::npos) << sheet;
  EXPECT_EQ(sheet.find("0,"), std::string::npos) << sheet;
}

}  // namespace
