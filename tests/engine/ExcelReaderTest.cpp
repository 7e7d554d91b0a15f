// Excel sources: every worksheet a table named after it, holding its used
// range, every value turned to text by the same rules for .xlsx and .xls.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "EngineTestUtil.h"
#include "engine/TConvert.h"
#include "engine/formats/workbook/TExcelSheetText.h"
#include "engine/formats/workbook/TExcelValueText.h"
#include "engine/formats/workbook/TExcelWorkbook.h"
#include "outside/TLibreOffice.h"
#include "outside/TZipWriter.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Each fixture below is named relative to this folder, under its "xlsx/" or "xls/" subfolder.
const fs::path kFixtures = QM_FIXTURES_DIR;

// A fresh TConvert for each call, so a stop flag such as gParar never carries from one read to the
// next. Sheet 0 gives every sheet, one after another. Numbers from 1 pick one sheet, and a number
// past the last sheet gives empty text, as OneSheetByItsNumber shows.
std::string excelText(const fs::path& file, int sheet = 0) {
  qm::TConvert conv;
  return conv.ExcelGetText(file.string(), sheet);
}

// A workbook of one sheet "S" whose sheetData is `data`, with cell formats
// 0 (General), 1 (built-in date 14), 2 (custom time), 3 (custom number),
// 4 (custom month and year) and 5 (custom elapsed time).
fs::path makeBook(const fs::path& dir, const std::string& name, const std::string& data, bool date1904 = false,
                  const std::string& strings = "") {
  // The prefix "r" must be bound to the relationships namespace so that r:id on the sheet resolves
  // to the relationship written next.
  const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const fs::path file = dir / name;
  qm::TZipWriter z(file);
  // With date1904 the serials count from 1904. The 1904 case in ValuesByTheirTypeAndFormat uses
  // 43538 where the 1900 case uses 45000: 45000 - 43538 = 1462 days, and both give 03/15/2023.
  z.add("xl/workbook.xml", "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel + "\">" +
                               (date1904 ? "<workbookPr date1904=\"1\"/>" : "") +
                               "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
  // rId1 ties sheet "S" to worksheets/sheet1.xml. The target is relative to xl/, where the sheet
  // part is added below.
  z.add("xl/_rels/workbook.xml.rels",
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"" + rel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>");
  // The position in cellXfs is the cell's s index: s="0" is General, "1" is built-in 14, "2" is
  // hh:mm, "3" is #,##0.00, "4" is [Blue]mmm yyyy and "5" is [h]:mm:ss. The colour section and the
  // escaped space in 166 must not hide its date tokens, and [h] must not be taken for a date.
  z.add("xl/styles.xml", "<styleSheet xmlns=\"" + main +
                             "\"><numFmts><numFmt numFmtId=\"164\" formatCode=\"hh:mm\"/>"
                             "<numFmt numFmtId=\"165\" formatCode=\"#,##0.00\"/><numFmt numFmtId=\"166\" formatCode=\"[Blue]mmm\\ yyyy\"/>"
                             "<numFmt numFmtId=\"167\" formatCode=\"[h]:mm:ss\"/></numFmts><cellXfs><xf numFmtId=\"0\"/>"
                             "<xf numFmtId=\"14\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/><xf numFmtId=\"166\"/>"
                             "<xf numFmtId=\"167\"/></cellXfs></styleSheet>");
  // Only written when given. A cell with t="s" names an <si> entry by its position from 0.
  if (!strings.empty()) z.add("xl/sharedStrings.xml", "<sst xmlns=\"" + main + "\">" + strings + "</sst>");
  // The data goes in verbatim, so callers pass whole <row> elements; cells may lack r references.
  z.add("xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + main + "\"><sheetData>" + data + "</sheetData></worksheet>");
  z.close();
  return file;
}

// The expected text is one line per entry, each ended by CRLF: "##name" opens a sheet and "##/"
// closes it. Fields are quoted and joined by ";", and an empty cell is nothing between two
// separators.
TEST(ExcelSource, RealWorkbooksGiveTheirSheetsAsTables) {
  struct Case {
    const char* file;
    std::vector<std::string> lines;
  };
  // An empty list of lines checks only that some text comes out. Each other case compares the
  // whole output.
  const std::vector<Case> cases = {
      // Dates by built-in and custom formats, a duration past 24 hours, in both date systems.
      {"xlsx/calamine_date.xlsx",
       {"##Sheet1", "\"01/01/2021\";\"15\"", "\"01/02/2021\";\"16\"", "\"01/10/1900 15:10:10\";\"17\"", "##/"}},
      {"xlsx/calamine_date_1904.xlsx",
       {"##Sheet1", "\"01/01/2021\";\"15\"", "\"01/02/2021\";\"16\"", "\"01/11/1904 15:10:10\";\"17\"", "##/"}},
      {"xls/calamine_date.xls", {"##Sheet1", "\"01/01/2021\";\"15\"", "\"01/02/2021\";\"16\"", "\"15:10:10\";\"17\"", "##/"}},
      // ISO 8601 cells: a date, a date and time, a time of day.
      {"xlsx/calamine_date_iso.xlsx",
       {"##Sheet", "\"01/01/2021\"", "\"01/01/2021 10:10:10\"", "\"10:10:10\"",
        "\"This workbook contains datetime in ISO 8601\"", "\"Please, check source code of the file, if you resave it\"",
        "\"Created with openpyxl, see https://openpyxl.readthedocs.io/en/latest/datetime.html#using-the-iso-8601-format\"",
        "##/"}},
      // Error values as Excel shows them; an empty sheet is one empty cell.
      {"xlsx/calamine_errors.xlsx",
       {"##Feuil1", "\"#DIV/0!\"", "\"#NAME?\"", "\"#VALUE!\"", "\"#NULL!\"", "\"#REF!\"", "\"#NUM!\"", "\"#N/A\"", "##/",
        "##Feuil2", "", "##/", "##Feuil3", "", "##/"}},
      // The used range starts where the data starts, not at A1.
      {"xlsx/calamine_header-row.xlsx",
       {"##Sheet1", ";;\"Note 1\";", ";;;", ";;;", ";;;", ";;;", ";;;", "\"Columns\";\"Column A\";\"Column B\";\"Column C\"",
        "\"put data here\";\"1\";\"2\";\"3\"", "##/"}},
      // Hidden sheets are worksheets; a chart sheet is not.
      {"xlsx/calamine_any_sheets.xlsx",
       {"##Visible", "\"1\";\"2\"", "\"3\";\"4\"", "\"5\";\"6\"", ";",
        "\"This workbook contains 4 sheets: Visible, Hidden, VeryHidden and Chart\";", "##/", "##Hidden", "", "##/",
        "##VeryHidden", "", "##/"}},
      // Unusual namespace prefixes and cells without references.
      {"xlsx/calamine_nonstandard-xml-ns-prefix.xlsx", {"##Sheet1", "\"a\";\"b\"", "\"1\";\"3\"", "\"2\";\"4\"", "##/"}},
      {"xlsx/xlsx2csv_namespace.xlsx", {}},
      // Rich text after plain text, phonetic runs left out, escaped CR.
      {"xlsx/calamine_richtext-after-plain.xlsx",
       {"##Sheet1", "\"abcd\";\"abcd\";\"abcd\";\"abcd\"", "\"tvalrval1rval2\";\"rval1rval2\";\"rval1rval2\";\"rval1rval2\"",
        "##/", "##Sheet2", "", "##/", "##Sheet3", "", "##/"}},
      {"xlsx/calamine_rph.xlsx", {"##Sheet1", "\"\xE8\xAA\xB2\xE3\x81\x8D\xE3\x81\x8F\xE3\x80\x80\xE6\xAF\x9B\xE3\x81\x93\"", "##/"}},
      // Booleans, and a tab and a line break inside a cell.
      {"xlsx/xlsx2csv_escape.xlsx", {"##Austin", "\"Hello\nWorld\t!\";\"FALSE\"", "##/", "##Sheet2", "\"1\";\"2\"", "##/"}},
      // Sheets in the workbook's order, not the parts'.
      {"xlsx/xlsx2csv_twolettercolumns.xlsx",
       {"##Sheet1", "\"1\";\"2\";\"3\";\"4\";\"5\";\"6\";\"7\";\"8\";\"9\";;;;;;;;;;;;;;;;;\"10\";\"11\";\"12\"",
        "\"a\";\"b\";\"c\";\"d\";\"e\";\"f\";\"g\";;;;;;;;;;;;;;;;;;;\"h\";\"I\";\"j\"", "##/", "##Sheet2", "", "##/",
        "##Sheet3", "", "##/"}},
      {"xlsx/xlsx2csv_float2.xlsx",
       {"##Sheet2",
        "\"48929\";\"4892900240051\";\"4.89290024005183E+17\";\"30-06-2023\";\"0.00261493408061246\";\"0.612554358941478\";"
        "\"STAGE1\";\"20.4100614385744\";\"0\"",
        "##/"}},
      {"xls/calamine_merge_cells.xls", {"##Sheet1", "\"Row Merge\";;\"Not Merged\"", "\"Column Merge\";\"Chunk Merged\";", "##/"}},
      // Dates that formulas compute, shown by the cells' date format.
      {"xls/calamine_formula-date-format.xls", {"##Sheet1", "\"02/27/2017\"", "\"02/28/2017\"", "##/"}},
  };
  for (const Case& c : cases) {
    const std::string text = excelText(kFixtures / c.file);
    // Here only the absence of a refusal and of empty output is checked.
    if (c.lines.empty()) {
      EXPECT_FALSE(text.empty()) << c.file;
      continue;
    }
    EXPECT_EQ(text, qmtest::crlfLines(c.lines)) << c.file;
  }
}

// Sheet names come straight from TExcelWorkbook in the workbook's order. The full read through
// TConvert must also give text for the same file.
TEST(ExcelSource, PackagesWrittenOddlyStillGiveTheirSheetsInOrder) {
  struct Case {
    const char* file;
    std::vector<std::string> names;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"xlsx/xlsx2csv_sheets_order.xlsx", {"b", "e", "d", "a"}},
           {"xlsx/calamine_issue_530.xlsx", {"\xE5\x87\xBA\xE5\x8B\xA4\xE5\x88\x86\xE7\xB1\xBB\xE7\xBB\x84\xE7\xBB\x87\xE6\xB1\x87\xE6\x80\xBB\xE8\xA1\xA8"}},
           {"xlsx/calamine_minimal_package.xlsx", {"Sheet1"}},
           {"xlsx/calamine_strict_iso_paths.xlsx", {"ml_out"}},
           {"xlsx/calamine_issue_419.xlsx", {"Sheet1"}},
           {"xlsx/xlsx2csv_input-weird.xlsx", {"Sheet1", "Sheet2", "Sheet3"}}}) {
    // Built from a path alone, with the default value text and read options that other tests pass
    // explicitly.
    qm::TExcelWorkbook book(kFixtures / c.file);
    std::vector<std::string> names;
    // sheetName counts from 0, while excelText counts sheets from 1.
    for (std::size_t i = 0; i < book.sheetCount(); ++i) names.push_back(book.sheetName(i));
    EXPECT_EQ(names, c.names) << c.file;
    EXPECT_FALSE(excelText(kFixtures / c.file).empty()) << c.file;
  }
}

// Walks every .xlsx, .xlsm and .xls in both fixture folders. The four names in refusals must throw
// an error naming the full path. Every other book must read, with its text starting at a "##"
// sheet header.
TEST(ExcelSource, EveryRealWorkbookIsReadOrRefusedNamingIt) {
  // Encrypted workbooks, a damaged compound file and a text file named .xls.
  // The Excel 5 streams, the stream named in capitals and the books whose
  // records libfreexl does not take are read through LibreOffice.
  const std::set<std::string> refusals = {"calamine_pass_protected.xlsx", "calamine_issue_385.xls",
                                          "calamine_OOM_alloc3.xls", "calamine_too_small.xls"};
  int read = 0;
  // directory_iterator gives no set order, so the test counts reads instead of listing them.
  for (const char* dir : {"xlsx", "xls"})
    for (const auto& e : fs::directory_iterator(kFixtures / dir)) {
      const std::string ext = e.path().extension().string();
      if (ext != ".xlsx" && ext != ".xlsm" && ext != ".xls") continue;
      const std::string name = e.path().filename().string();
      try {
        const std::string text = excelText(e.path());
        // rfind from position 0 is a starts-with check: it returns 0 only when the text begins
        // with "##".
        EXPECT_EQ(text.rfind("##", 0), 0u) << name;
        EXPECT_FALSE(refusals.count(name)) << name << " was read";
        ++read;
      } catch (const std::runtime_error& err) {
        EXPECT_NE(std::string(err.what()).find(e.path().string()), std::string::npos) << err.what();
        EXPECT_TRUE(refusals.count(name)) << err.what();
      }
    }
  // Ties the test to the fixture set: adding or removing a readable workbook changes this number.
  EXPECT_EQ(read, 75);
}

// Each case is one cell in row 1 of sheet "S". Every book also carries the shared string
// "partilhado" at index 0, for the last case.
TEST(ExcelSource, ValuesByTheirTypeAndFormat) {
  qmtest::TempDir dir;
  struct Case {
    const char* what;
    std::string cell;
    bool date1904;
    std::string text;
  };
  // Worked cases: 45000.75 is 18:00:00 since 0.75 × 24 = 18. Serial 60 gives the 02/29/1900 Excel
  // counts, so 61 is 03/01. 2024-02-29T23:59:59.6 rounds to the next midnight and shows as a date
  // alone. 2023-02-29 is no real day, so it stays text. A formula without <v> leaves no used cell,
  // so the sheet is one empty line. 0.30000000000000004 shows as 0.3 because at most 15
  // significant digits are kept.
  const std::vector<Case> cases = {
      {"integer", "<c><v>42</v></c>", false, "\"42\""},
      {"shortest text that reads back", "<c><v>0.10000000000000001</v></c>", false, "\"0.1\""},
      {"15 significant digits at most", "<c><v>0.30000000000000004</v></c>", false, "\"0.3\""},
      {"a number format is not applied", "<c s=\"3\"><v>1234.5</v></c>", false, "\"1234.5\""},
      {"exponent for large numbers", "<c><v>1E+20</v></c>", false, "\"1E+20\""},
      {"exponent for small numbers", "<c><v>0.00001234</v></c>", false, "\"1.234E-05\""},
      {"negative", "<c><v>-12.5</v></c>", false, "\"-12.5\""},
      {"date at midnight", "<c s=\"1\"><v>45000</v></c>", false, "\"03/15/2023\""},
      {"date and time", "<c s=\"1\"><v>45000.75</v></c>", false, "\"03/15/2023 18:00:00\""},
      {"time of day alone", "<c s=\"2\"><v>0.5</v></c>", false, "\"12:00:00\""},
      {"1904 date system", "<c s=\"1\"><v>43538</v></c>", true, "\"03/15/2023\""},
      {"Excel's day that never was", "<c s=\"1\"><v>60</v></c>", false, "\"02/29/1900\""},
      {"before it", "<c s=\"1\"><v>59</v></c>", false, "\"02/28/1900\""},
      {"after it", "<c s=\"1\"><v>61</v></c>", false, "\"03/01/1900\""},
      {"a date too late is a number", "<c s=\"1\"><v>3000000</v></c>", false, "\"3000000\""},
      {"a negative date is a number", "<c s=\"1\"><v>-1</v></c>", false, "\"-1\""},
      {"ISO date", "<c t=\"d\"><v>2024-02-29T23:59:59.6</v></c>", false, "\"03/01/2024\""},
      {"a year of this century has four digits", "<c s=\"1\"><v>48038</v></c>", false, "\"07/09/2031\""},
      {"the 1900 system's first day is a date", "<c s=\"1\"><v>1</v></c>", false, "\"01/01/1900\""},
      {"day 0 with a date format is a date, as Excel shows it", "<c s=\"1\"><v>0</v></c>", false, "\"01/00/1900\""},
      {"day 0 with a date format and a time", "<c s=\"1\"><v>0.25</v></c>", false, "\"01/00/1900 06:00:00\""},
      {"day 0 with a time format is a time", "<c s=\"2\"><v>0</v></c>", false, "\"00:00:00\""},
      {"the 1904 system's first day is a date", "<c s=\"1\"><v>0</v></c>", true, "\"01/01/1904\""},
      {"a date format of month and year only", "<c s=\"4\"><v>48038</v></c>", false, "\"07/09/2031\""},
      {"an elapsed-time format shows no date", "<c s=\"5\"><v>0.5</v></c>", false, "\"12:00:00\""},
      {"an ISO date of 1900", "<c t=\"d\"><v>1900-01-01</v></c>", false, "\"01/01/1900\""},
      {"ISO text that is no date", "<c t=\"d\"><v>2023-02-29</v></c>", false, "\"2023-02-29\""},
      {"TRUE", "<c t=\"b\"><v>1</v></c>", false, "\"TRUE\""},
      {"error", "<c t=\"e\"><v>#DIV/0!</v></c>", false, "\"#DIV/0!\""},
      {"cached formula result", "<c t=\"str\"><f>A2&amp;\"x\"</f><v>ax</v></c>", false, "\"ax\""},
      {"formula without a result", "<c><f>1+1</f></c>", false, ""},
      {"number that is no number", "<c><v>abc</v></c>", false, "\"abc\""},
      {"not a number", "<c><v>nan</v></c>", false, "\"nan\""},
      {"trimmed", "<c t=\"inlineStr\"><is><t xml:space=\"preserve\">  x \t</t></is></c>", false, "\"x\""},
      {"quotes doubled", "<c t=\"inlineStr\"><is><t>a \"b\"</t></is></c>", false, "\"a \"\"b\"\"\""},
      {"a quote and a semicolon stay one field", "<c t=\"inlineStr\"><is><t>Bo\";b</t></is></c>", false,
       "\"Bo\"\";b\""},
      {"a value that is one quote", "<c t=\"str\"><v>\"</v></c>", false, "\"\"\"\""},
      {"shared string", "<c t=\"s\"><v>0</v></c>", false, "\"partilhado\""},
  };
  // The counter gives each case its own file in the one temporary folder.
  int n = 0;
  for (const Case& c : cases) {
    const fs::path f = makeBook(dir.path(), "v" + std::to_string(n++) + ".xlsx", "<row r=\"1\">" + c.cell + "</row>",
                                c.date1904, "<si><t>partilhado</t></si>");
    EXPECT_EQ(excelText(f), qmtest::crlfLines({"##S", c.text, "##/"})) << c.what;
  }
}

// The used range spans the lowest to the highest row and column that hold a value. Missing rows
// and cells come out as empty fields.
TEST(ExcelSource, TheUsedRangeHoldsEveryCellWhateverTheOrderTheyCameIn) {
  qmtest::TempDir dir;
  struct Case {
    const char* what;
    std::string data;
    std::vector<std::string> rows;
  };
  // Worked case: C3 and B5 give columns B to C and rows 3 to 5. Row 3 is ";\"1\"", row 4 has two
  // empty fields (";") and row 5 is "\"2\";". A <c/> without a reference still takes the next
  // column, and each new row starts again at A.
  const std::vector<Case> cases = {
      {"range away from A1", "<row r=\"3\"><c r=\"C3\"><v>1</v></c></row><row r=\"5\"><c r=\"B5\"><v>2</v></c></row>",
       {";\"1\"", ";", "\"2\";"}},
      {"rows out of order", "<row r=\"2\"><c r=\"A2\"><v>2</v></c></row><row r=\"1\"><c r=\"B1\"><v>1</v></c></row>",
       {";\"1\"", "\"2\";"}},
      {"cells out of order, the later of two at one place stands",
       "<row r=\"1\"><c r=\"B1\"><v>1</v></c><c r=\"A1\"><v>2</v></c><c r=\"B1\"><v>3</v></c></row>", {"\"2\";\"3\""}},
      {"styled cells without value are not used", "<row r=\"1\"><c r=\"A1\" s=\"1\"/><c r=\"B1\"><v>1</v></c>"
                                                   "<c r=\"Z1\" s=\"1\"/></row><row r=\"9\"><c r=\"A9\" s=\"1\"/></row>",
       {"\"1\""}},
      {"a cell of empty text is used", "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t></t></is></c>"
                                       "<c r=\"C1\"><v>1</v></c></row>",
       {";;\"1\""}},
      {"no cells at all", "", {""}},
      {"cells without references follow one another", "<row><c><v>1</v></c><c/><c><v>3</v></c></row><row><c><v>4</v></c></row>",
       {"\"1\";;\"3\"", "\"4\";;"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    const fs::path f = makeBook(dir.path(), "r" + std::to_string(n++) + ".xlsx", c.data);
    // Wraps the case's rows in the sheet's "##S" header and "##/" closing line.
    std::vector<std::string> lines = {"##S"};
    lines.insert(lines.end(), c.rows.begin(), c.rows.end());
    lines.push_back("##/");
    EXPECT_EQ(excelText(f), qmtest::crlfLines(lines)) << c.what;
  }
}

// Both books are small on disk but would expand enormously. Each must be refused with an error
// naming its file; the wording is not checked here.
TEST(ExcelSource, WhatAWorkbookGivesStaysInProportionToWhatItHolds) {
  qmtest::TempDir dir;
  std::string strings = "<si><t>" + std::string(30000, 'x') + "</t></si>";
  std::string manyRefs;
  // Rows have r numbers but the cells have none, and each cell names shared string 0. 5000 rows ×
  // 30000 characters is 150,000,000 bytes of text.
  for (int r = 1; r <= 5000; ++r) manyRefs += "<row r=\"" + std::to_string(r) + "\"><c t=\"s\"><v>0</v></c></row>";
  struct Case {
    const char* what;
    fs::path file;
  };
  // 1048576 rows × 16384 columns (A to XFD) is about 17.2 billion cells in the used range.
  for (const Case& c : std::initializer_list<Case>{
           // Two cells at opposite corners: 17 billion empty cells between them.
           {"corners", makeBook(dir.path(), "corners.xlsx",
                                "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                                "<row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v></c></row>")},
           // One long shared string named by every row: 150 MB out of 200 kB of XML.
           {"repeated string", makeBook(dir.path(), "repeat.xlsx", manyRefs, false, strings)}}) {
    try {
      excelText(c.file);
      ADD_FAILURE() << c.what << ": read";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.file.string()), std::string::npos) << e.what();
    }
  }
}

TEST(ExcelSource, OneSheetByItsNumberNothingForANumberBeyondAndNothingWhenStopped) {
  const fs::path f = kFixtures / "xlsx/xlsx2csv_variousdelim.xlsx";
  // Sheet numbers count from 1, so 2 is the second sheet, "Sheet2".
  EXPECT_EQ(excelText(f, 2), qmtest::crlfLines({"##Sheet2", "\"4\";\"5\";\"6\"", "\"d\";\"e\";\"f\"", "##/"}));
  EXPECT_EQ(excelText(f, 1), qmtest::crlfLines({"##Sheet1", "\"1\";\"2\";\"3\"", "\"a\";\"b\";\"c\"", "##/"}));
  // Sheet 0 is the concatenation of every sheet in order.
  EXPECT_EQ(excelText(f, 0), excelText(f, 1) + excelText(f, 2));
  EXPECT_EQ(excelText(f, 3), "");
  // A negative number gives empty text, just like a number past the last sheet.
  EXPECT_EQ(excelText(f, -1), "");
  qm::TConvert conv;
  // With gParar set before the call, both entry points return empty text instead of throwing.
  conv.gParar = true;
  EXPECT_EQ(conv.ExcelGetText(f.string(), 0), "");
  EXPECT_EQ(conv.GetFileContent(f.string()), "");
}

// readSheet's callback receives the rows read so far and returns whether to go on. Here it returns
// false once 100 rows are reached.
TEST(ExcelSource, AStopDuringASheetGivesNothing) {
  qm::TExcelWorkbook book(kFixtures / "xlsx/csvkit_ne_1033_data.xlsx");
  std::string text = "before";
  qm::TExcelSheetText sheet(text);
  std::size_t told = 0;
  EXPECT_FALSE(book.readSheet(0, sheet, [&](std::size_t rows) {
    told = rows;
    return rows < 100;
  }));
  // At least 100 rows were reported before the stop took effect.
  EXPECT_GE(told, 100u);
  EXPECT_EQ(text, "before");
}

// The file's bytes, not its extension or its letter case, decide the format.
TEST(ExcelSource, ThroughTheDispatcherWhateverTheLetterCaseAndTheNameOfTheFormat) {
  qmtest::TempDir dir;
  const std::string src = qmtest::readFile(kFixtures / "xlsx/xlsx2csv_variousdelim.xlsx");
  // A workbook saved under ".xls" may be an .xlsx package: its content decides.
  for (const char* name : {"a.XLSX", "b.xls"}) qmtest::writeFile(dir / name, src);
  qm::TConvert conv;
  const std::string expected = excelText(kFixtures / "xlsx/xlsx2csv_variousdelim.xlsx");
  EXPECT_EQ(conv.GetFileContent((dir / "a.XLSX").string()), expected);
  EXPECT_EQ(conv.GetFileContent((dir / "b.xls").string()), expected);
  // Text bytes under ".xlsx" are no package, so the read throws an error naming the path.
  qmtest::writeFile(dir / "c.xlsx", "Nome;Valor\r\n");
  try {
    conv.GetFileContent((dir / "c.xlsx").string());
    ADD_FAILURE() << "a text file read as a workbook";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find((dir / "c.xlsx").string()), std::string::npos) << e.what();
  }
}

// The locale sets the decimal separator and the strftime-style date and time formats. -0.0 writes
// as "0". 123456789012345 (15 digits) stays plain, while 1e15 goes to exponent form. 2/3 is cut to
// 15 significant digits: 0,666666666666667.
TEST(ExcelValueText, NumbersAndDatesAsTheLocaleWritesThem) {
  qm::TExcelLocale br;
  br.decimal = ",";
  br.dateFormat = "%d/%m/%Y";
  br.timeFormat = "%H:%M:%S";
  const qm::TExcelValueText v(br);
  struct Case {
    double n;
    const char* text;
  };
  for (const Case& c : std::initializer_list<Case>{{0.0, "0"},
                                                  {-0.0, "0"},
                                                  {1234.5, "1234,5"},
                                                  {-0.25, "-0,25"},
                                                  {1e15, "1E+15"},
                                                  {123456789012345.0, "123456789012345"},
                                                  {0.0001, "0,0001"},
                                                  {1.5e-7, "1,5E-07"},
                                                  {2.0 / 3.0, "0,666666666666667"},
                                                  {1e300, "1E+300"}}) {
    EXPECT_EQ(v.number(c.n), c.text) << c.text;
  }
  std::string s;
  // 45000.5 is noon of 03/15/2023, so the time part is written as 12:00:00.
  EXPECT_TRUE(v.appendSerialDate(s, 45000.5, false));
  EXPECT_EQ(s, "15/03/2023 12:00:00");
  s.clear();
  // An ISO text whose time is 00:00:00 writes the date alone.
  EXPECT_TRUE(v.appendIsoDate(s, "2023-03-15 00:00:00"));
  EXPECT_EQ(s, "15/03/2023");
}

// Dates keep the order and separators of the locale's short date, with the
// whole year: a two-digit year would make 1931 and 2031 one text.
TEST(ExcelValueText, DatesHaveFourDigitYearsInTheLocalesOrder) {
  struct Format {
    const char* format;
    const char* full;
  };
  // withFullYear turns %y into %Y and expands %D to %m/%d/%Y. It folds %C%y and %Oy into %Y, and
  // leaves an escaped %%y and a lone % untouched.
  for (const Format& f : std::initializer_list<Format>{{"%m/%d/%y", "%m/%d/%Y"},
                                                      {"%d/%m/%Y", "%d/%m/%Y"},
                                                      {"%d.%m.%y", "%d.%m.%Y"},
                                                      {"%y-%m-%d", "%Y-%m-%d"},
                                                      {"%D", "%m/%d/%Y"},
                                                      {"%C%y/%m/%d", "%Y/%m/%d"},
                                                      {"%Oy/%m/%d", "%Y/%m/%d"},
                                                      {"%%y %d", "%%y %d"},
                                                      {"%e/%m/%y", "%e/%m/%Y"},
                                                      {"%", "%"}}) {
    EXPECT_EQ(qm::TExcelValueText::withFullYear(f.format), f.full) << f.format;
  }

  struct Case {
    const char* locale;
    const char* date;      // 2031-07-09
    const char* first;     // 1900-01-01
    const char* dateTime;  // 1900-03-01 06:00
  };
  qmtest::TempDir dir;
  // The serials are 48038 (2031-07-09), 1 (1900-01-01) and 61.25, which is 1900-03-01 at 06:00
  // since 0.25 × 24 = 6.
  const fs::path book = makeBook(dir.path(), "datas.xlsx",
                                 "<row r=\"1\"><c s=\"1\"><v>48038</v></c><c s=\"1\"><v>1</v></c>"
                                 "<c s=\"1\"><v>61.25</v></c></row>");
  // setlocale's returned pointer can be overwritten by the next call, so the name is copied into a
  // std::string before the locale changes.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  for (const Case& c : std::initializer_list<Case>{{"C.UTF-8", "07/09/2031", "01/01/1900", "03/01/1900 06:00:00"},
                                                   {"pt_BR.UTF-8", "09/07/2031", "01/01/1900", "01/03/1900 06:00:00"}}) {
    // A missing locale is reported as a failure, not skipped silently, and the loop goes on to the
    // next one.
    if (!std::setlocale(LC_ALL, c.locale)) {
      ADD_FAILURE() << "the locale " << c.locale << " is not on this machine";
      continue;
    }
    const std::string text = excelText(book);
    // The original locale is restored right after the read, so the checks and any later test run
    // under the saved locale.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(text, qmtest::crlfLines({"##S", "\"" + std::string(c.date) + "\";\"" + c.first + "\";\"" + c.dateTime + "\"",
                                       "##/"}))
        << c.locale;
  }
  // Restores once more after the loop, whichever way the last pass ended.
  std::setlocale(LC_ALL, saved.c_str());
}

// A field counts as a number only when it is exactly the text number() would write for it in that
// locale. That rules out "007", "1.50", "-0" (written "0") and 16 significant digits. Exponent
// forms such as "1E+15" are also refused, even though number(1e15) writes that text.
TEST(ExcelValueText, APlainNumberIsOneWhoseTextReadsBackTheSame) {
  qm::TExcelLocale br;
  br.decimal = ",";
  const qm::TExcelValueText dot, comma(br);
  struct Case {
    const char* field;
    bool dotNumber, commaNumber;
  };
  for (const Case& c : std::initializer_list<Case>{{"0", true, true},
                                                  {"42", true, true},
                                                  {"-12", true, true},
                                                  {"3.5", true, false},
                                                  {"3,5", false, true},
                                                  {"0.25", true, false},
                                                  {"123456789012345", true, true},
                                                  {"1234567890123456", false, false},
                                                  {"0.1234567890123456", false, false},
                                                  {"007", false, false},
                                                  {"00", false, false},
                                                  {"-0", false, false},
                                                  {"1.50", false, false},
                                                  {"1.", false, false},
                                                  {".5", false, false},
                                                  {"+5", false, false},
                                                  {"1e5", false, false},
                                                  {"1E+15", false, false},
                                                  {"1 000", false, false},
                                                  {"=1+1", false, false},
                                                  {"", false, false},
                                                  {"12abc", false, false},
                                                  {"0x10", false, false},
                                                  {"inf", false, false}}) {
    EXPECT_EQ(dot.plainNumber(c.field).has_value(), c.dotNumber) << c.field;
    EXPECT_EQ(comma.plainNumber(c.field).has_value(), c.commaNumber) << c.field;
  }
  // plainNumber returns the parsed value, read with the locale's decimal comma.
  EXPECT_EQ(comma.plainNumber("-1234,75").value(), -1234.75);
}

// What formulas left in an Excel 97-2003 workbook, in both its forms (Excel
// 97 and Excel 5/95), and booleans and error values: libfreexl gives none of
// it, so a book of formulas would come out empty. LibreOffice writes the
// Excel 97 workbook from a flat spreadsheet.
TEST(ExcelSource, FormulaResultsBooleansAndErrorsOfAnXlsAreRead) {
  // The OpenDocument namespaces a flat .fods spreadsheet needs for its office, table, text, style,
  // number and formula elements.
  const std::string ns =
      "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
      "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
      "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" "
      "xmlns:of=\"urn:oasis:names:tc:opendocument:xmlns:of:1.2\"";
  // A row is a label cell followed by the given cells.
  auto row = [](const std::string& label, const std::string& cell) {
    return "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>" + label +
           "</text:p></table:table-cell>" + cell + "</table:table-row>";
  };
  // The "erro" cell holds =1/0 with no cached value. The data cell takes the day/month/year style
  // D1, and the last row has one more cell, "fim", so the table is three columns wide.
  const std::string fods =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document " + ns +
      " office:version=\"1.2\" office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">"
      "<office:automatic-styles><number:date-style style:name=\"D1\"><number:day/><number:text>/</number:text>"
      "<number:month/><number:text>/</number:text><number:year/></number:date-style>"
      "<style:style style:name=\"ce1\" style:family=\"table-cell\" style:data-style-name=\"D1\"/>"
      "</office:automatic-styles><office:body><office:spreadsheet><table:table table:name=\"Contas\">" +
      row("texto", "<table:table-cell table:formula=\"of:=CONCATENATE(&quot;S\xC3\xA3o&quot;;&quot; "
                   "Paulo&quot;)\" office:value-type=\"string\"><text:p>S\xC3\xA3o Paulo</text:p></table:table-cell>") +
      row("numero", "<table:table-cell table:formula=\"of:=1/8\" office:value-type=\"float\" office:value=\"0.125\"/>") +
      row("data", "<table:table-cell table:style-name=\"ce1\" table:formula=\"of:=DATE(2024;1;2)\" "
                  "office:value-type=\"date\" office:date-value=\"2024-01-02\"/>") +
      row("logico", "<table:table-cell table:formula=\"of:=1=1\" office:value-type=\"boolean\" "
                    "office:boolean-value=\"true\"/>") +
      row("erro", "<table:table-cell table:formula=\"of:=1/0\"/>") +
      row("vazio", "<table:table-cell table:formula=\"of:=&quot;&quot;\" office:value-type=\"string\"/>"
                   "<table:table-cell office:value-type=\"string\"><text:p>fim</text:p></table:table-cell>") +
      "</table:table><table:table table:name=\"Outra\"><table:table-row><table:table-cell "
      "table:formula=\"of:=2*21\" office:value-type=\"float\" office:value=\"42\"/></table:table-row>"
      "</table:table></office:spreadsheet></office:body></office:document>";
  qmtest::TempDir dir;
  const fs::path source = dir / "contas.fods";
  qmtest::writeFile(source, fods);
  // Rows with two cells get a trailing ";" for the third column. The empty-string formula gives an
  // empty field. The date comes out as 01/02/2024 in the test's month/day/year, not in D1's order.
  const std::vector<std::string> expected = {
      "##Contas", "\"texto\";\"S\xC3\xA3o Paulo\";", "\"numero\";\"0.125\";", "\"data\";\"01/02/2024\";",
      "\"logico\";\"TRUE\";", "\"erro\";\"#DIV/0!\";", "\"vazio\";;\"fim\"", "##/", "##Outra", "\"42\"", "##/"};
  qmtest::TempDir out;
  // Writes the flat spreadsheet as an .xls with the "MS Excel 97" filter into out's folder and
  // returns the path of the book written.
  const fs::path book = qm::TLibreOffice::convert(source, "xls:MS Excel 97", out.path());
  EXPECT_EQ(excelText(book), qmtest::crlfLines(expected));

  // LibreOffice no longer writes Excel 5/95: a real one, whose costs are formulas.
  const std::string old = excelText(kFixtures / "xls/calamine_ptgexp-truncated-operand.xls");
  for (const char* line : {"\"Microsoft Corp\";\"100\";\"96.125\";\"9612.5\";\"41.75\";\"9654.25\";\"96.5425\";;;\r\n",
                           "\"December 1996\";\"200\";;;;;\"48.27125\";;;\r\n"})
    EXPECT_NE(old.find(line), std::string::npos) << line << "\n" << old;
}

}  // namespace
