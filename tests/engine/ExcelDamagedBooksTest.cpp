// Workbooks that are damaged, crafted to take more than they hold, or valid
// in a form libfreexl does not read: each is read, or refused with an error
// naming it; none passes for a workbook with nothing in it.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "XlsTestUtil.h"
#include "engine/TConvert.h"
#include "engine/formats/workbook/TExcelSheetText.h"
#include "engine/formats/workbook/TExcelWorkbook.h"
#include "outside/TLibreOffice.h"
#include "engine/formats/workbook/TXlsxReader.h"
#include "outside/TZipWriter.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = QM_FIXTURES_DIR;

qm::TExcelReadOptions withoutConversion() {
  qm::TExcelReadOptions o;
  o.convertRefused = false;
  return o;
}

// Reads every sheet of a workbook; a refusal must name the file.
enum class TOutcome { Read, Refused };
TOutcome readOrRefuse(const fs::path& file, const qm::TExcelReadOptions& options) {
  try {
    qm::TExcelWorkbook book(file, qm::TExcelValueText(), options);
    EXPECT_GT(book.sheetCount(), 0u) << file;
    for (std::size_t i = 0; i < book.sheetCount(); ++i) {
      std::string text;
      qm::TExcelSheetText sheet(text);
      EXPECT_TRUE(book.readSheet(i, sheet, nullptr)) << file;
    }
    return TOutcome::Read;
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
    return TOutcome::Refused;
  }
}

TEST(ExcelDamagedBooks, AWorkbookWithoutSheetsIsRefusedAsDamaged) {
  qmtest::TempDir dir;
  const fs::path looped = dir / "laco.xls";
  qmtest::writeFile(looped, qmtest::withWorkbookChainLooped(qmtest::readFile(kFixtures / "xls/calamine_merge_cells.xls")));
  qm::TConvert conv;
  try {
    conv.GetFileContent(looped.string());
    ADD_FAILURE() << "a book with its chain looped was read";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(looped.string()), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("danificado"), std::string::npos) << e.what();
  }

  // An .xlsx whose workbook lists no sheet, and one that lists a chart sheet only.
  const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  for (const std::string& sheets : {std::string(), std::string("<sheet name=\"Grafico\" sheetId=\"1\" r:id=\"rId1\"/>")}) {
    const fs::path file = dir / (sheets.empty() ? "nenhuma.xlsx" : "grafico.xlsx");
    qm::TZipWriter z(file);
    z.add("xl/workbook.xml", "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel + "\"><sheets>" + sheets +
                                 "</sheets></workbook>");
    z.add("xl/_rels/workbook.xml.rels",
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
          "Id=\"rId1\" Type=\"" + rel + "/chartsheet\" Target=\"chartsheets/sheet1.xml\"/></Relationships>");
    z.close();
    EXPECT_EQ(readOrRefuse(file, {}), TOutcome::Refused) << file;
  }
}

// Bytes of a real book changed at random: every one of them is read, or
// refused naming the file; none opens as a workbook without sheets.
TEST(ExcelDamagedBooks, RandomCorruptionsAreReadOrRefusedNeverEmpty) {
  qmtest::TempDir dir;
  int refused = 0, read = 0;
  for (const char* name : {"xls/calamine_merge_cells.xls", "xls/calamine_sst_continue.xls"}) {
    const std::string real = qmtest::readFile(kFixtures / name);
    for (unsigned seed = 0; seed < 40; ++seed) {
      std::mt19937 random(seed);
      std::string bytes = real;
      const unsigned changes = 1 + seed % 16;
      for (unsigned k = 0; k < changes; ++k) {
        // Half of them in the header and the sector table, where one byte moves whole streams.
        const std::size_t limit = k % 2 ? bytes.size() : std::min<std::size_t>(bytes.size(), 2048);
        bytes[std::uniform_int_distribution<std::size_t>(0, limit - 1)(random)] =
            static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random));
      }
      const fs::path file = dir / ("dano" + std::to_string(seed) + ".xls");
      qmtest::writeFile(file, bytes);
      // Without LibreOffice, which would take seconds for each.
      (readOrRefuse(file, withoutConversion()) == TOutcome::Read ? read : refused)++;
    }
  }
  EXPECT_GT(read, 0);
  EXPECT_GT(refused, 0);
}

// A package that holds far more strings than its size is refused before
// they are all held: the shared strings and any one string are held to the
// text budget of the package's size.
TEST(ExcelDamagedBooks, StringsPastTheTextBudgetAreRefusedNamingTheFile) {
  qmtest::TempDir dir;
  const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  auto book = [&](const std::string& name, const std::string& strings, const std::string& data) {
    const fs::path file = dir / name;
    qm::TZipWriter z(file);
    z.add("xl/workbook.xml", "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel +
                                 "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    z.add("xl/_rels/workbook.xml.rels",
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" Type=\"" + rel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>");
    if (!strings.empty()) z.add("xl/sharedStrings.xml", "<sst xmlns=\"" + main + "\">" + strings + "</sst>");
    z.add("xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + main + "\"><sheetData>" + data +
                                          "</sheetData></worksheet>");
    z.close();
    return file;
  };
  std::string empties;
  for (int i = 0; i < 200000; ++i) empties += "<si/>";
  const std::string oneCell = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>";
  const std::string big(3u << 20, 'x');
  qm::TExcelReadOptions small;
  small.budget.floor = 1u << 20;  // 1 MB and 16 times the package's size
  struct Case {
    const char* what;
    fs::path file;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"many empty shared strings", book("vazias.xlsx", empties, oneCell), true},
      {"one long shared string", book("longa.xlsx", "<si><t>" + big + "</t></si>", oneCell), true},
      {"one long inline string",
       book("inline.xlsx", "", "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + big + "</t></is></c></row>"),
       true},
      {"one long value", book("valor.xlsx", "", "<row r=\"1\"><c r=\"A1\" t=\"str\"><v>" + big + "</v></c></row>"),
       true},
      {"strings within the budget",
       book("cabe.xlsx", "<si><t>" + std::string(100000, 'y') + "</t></si>" + empties.substr(0, 50000), oneCell),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      qm::TExcelWorkbook wb(c.file, qm::TExcelValueText(), small);
      std::string text;
      qm::TExcelSheetText sheet(text);
      EXPECT_TRUE(wb.readSheet(0, sheet, nullptr));
      EXPECT_FALSE(c.refused) << "read";
    } catch (const std::runtime_error& e) {
      EXPECT_TRUE(c.refused) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.file.string()), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("fora de proporção"), std::string::npos) << e.what();
    }
  }
  // The package reader alone, with its budget given.
  for (const char* name : {"vazias.xlsx", "longa.xlsx"})
    EXPECT_THROW(qm::TXlsxReader(dir / name, 512u << 10), std::runtime_error) << name;
  EXPECT_NO_THROW(qm::TXlsxReader(dir / "vazias.xlsx", 4u << 20));
}

// Valid workbooks libfreexl does not open go through LibreOffice and are
// read from the .xlsx it writes; a file neither reads is refused, naming it.
TEST(ExcelDamagedBooks, BooksLibfreexlRefusesAreReadThroughLibreOffice) {
  qmtest::TempDir dir;
  // Excel 4.0: a bare BIFF4 worksheet stream, no compound file around it.
  std::string biff4;
  auto record = [&](std::uint16_t type, const std::string& data) {
    biff4 += static_cast<char>(type & 0xFF);
    biff4 += static_cast<char>(type >> 8);
    biff4 += static_cast<char>(data.size() & 0xFF);
    biff4 += static_cast<char>(data.size() >> 8);
    biff4 += data;
  };
  auto u16 = [](unsigned v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; };
  auto label = [&](unsigned r, unsigned c, const std::string& s) {
    record(0x0204, u16(r) + u16(c) + u16(0) + u16(static_cast<unsigned>(s.size())) + s);
  };
  record(0x0409, u16(0) + u16(0x0010) + u16(0));
  record(0x0200, u16(0) + u16(2) + u16(0) + u16(2));
  label(0, 0, "nome");
  label(0, 1, "valor");
  label(1, 0, "Jo\xE3o");  // Windows-1252
  const double number = 2.5;
  std::string bits(reinterpret_cast<const char*>(&number), sizeof number);
  record(0x0203, u16(1) + u16(1) + u16(0) + bits);
  record(0x000A, "");
  qmtest::writeFile(dir / "excel4.xls", biff4);

  struct Case {
    const char* what;
    fs::path file;
    std::string text;  // empty: refused
  };
  const std::vector<Case> cases = {
      {"Excel 4.0 worksheet", dir / "excel4.xls", "##Sheet1\r\n\"nome\";\"valor\"\r\n\"Jo\xC3\xA3o\";\"2.5\"\r\n##/\r\n"},
      {"Excel 5/95 written by SheetJS", kFixtures / "xls/calamine_biff5_write.xls",
       "##SheetJS\r\n\"1\";\"2\";\"3\";\r\n\"TRUE\";\"FALSE\";;\"sheetjs\"\r\n"
       "\"foo\";\"bar\";\"02/19/2014 14:30:00\";\"0.3\"\r\n\"baz\";;\"qux\";\r\n##/\r\n"},
      // One empty sheet, as Excel shows it.
      {"a stream named BOOK", kFixtures / "xls/calamine_capitalized_wbook_stream.xls", "##Sheet1\r\n\r\n##/\r\n"},
      {"an Excel 97 book with an empty shared string", kFixtures / "xls/calamine_empty-string.xls",
       "##Sheet1\r\n\"TRUE\"\r\n##/\r\n"},
      {"a damaged compound file", kFixtures / "xls/calamine_OOM_alloc3.xls", ""},
  };
  qm::TConvert conv;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      const std::string text = conv.ExcelGetText(c.file.string(), 0);
      EXPECT_FALSE(c.text.empty()) << "read: " << text;
      EXPECT_EQ(text, c.text);
    } catch (const std::runtime_error& e) {
      EXPECT_TRUE(c.text.empty()) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.file.string()), std::string::npos) << e.what();
    }
    // Without the conversion each of them is refused.
    EXPECT_EQ(readOrRefuse(c.file, withoutConversion()), TOutcome::Refused);
  }
}

}  // namespace
