// The Excel writer: one workbook per table, named and filled as Excel's
// save of the table would be, every field a number only when it is one.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "EngineTestUtil.h"
#include "core/TMemoLog.h"
#include "core/TTestSeam.h"
#include "engine/TOutputNaming.h"
#include "engine/TConvert.h"
#include "engine/TOutputFile.h"
#include "engine/TViewsSource.h"
#include "engine/formats/workbook/TExcelWorkbook.h"
#include "engine/formats/workbook/TExcelWriter.h"
#include "outside/TLibreOffice.h"
#include "engine/formats/workbook/TXlsxReader.h"
#include "outside/TZipReader.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using qmtest::crlfLines;

namespace {

// Keeps only each path's file name, so expectations do not depend on the temporary folder the
// files were written to.
std::vector<std::string> names(const std::vector<fs::path>& v) {
  std::vector<std::string> r;
  for (const auto& p : v) r.push_back(p.filename().string());
  return r;
}

// Returns the only sheet's name, or "?" when the workbook does not hold exactly one sheet, so a
// name check also fails if the writer produced extra sheets.
std::string sheetNameOf(const fs::path& f) {
  qm::TExcelWorkbook book(f);
  return book.sheetCount() == 1 ? book.sheetName(0) : "?";
}

// Reads sheet 0 back, through a fresh converter, as the same marked table text the writer takes
// in, so round trips compare text with text.
std::string textOf(const fs::path& f) { return qm::TConvert().ExcelGetText(f.string(), 0); }

class ExcelWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    // The memo log writes into the in-memory view, and the converter logs through it, so tests
    // read the converter's messages from view.texts().
    log.bind(&view);
    conv.gLog = &log;
  }
  void TearDown() override {
    // Any entry in the test folder whose name contains ".quillmar-" is taken as a leftover
    // temporary file and fails the test, whatever the test itself checked.
    for (const auto& e : fs::directory_iterator(dir.path()))
      EXPECT_EQ(e.path().filename().string().find(".quillmar-"), std::string::npos) << "left behind: " << e.path();
  }
  std::string target(const std::string& name) const { return (dir.path() / name).string(); }

  qmtest::TempDir dir;
  qmtest::MemoryLogView view;
  qm::TMemoLog log;
  qm::TConvert conv;
};

// Two tables in one text give two workbooks, each named base_table and holding one sheet named
// after its table.
TEST_F(ExcelWriter, OneWorkbookPerTableNamedAfterItAndNeverOverAnother) {
  const std::string text = crlfLines({"##Clientes", "\"Nome\";\"Cidade\"", "\"Ana\";\"Rio\"", "##/", "##Vendas",
                                      "\"Item\";\"Qtd\"", "\"Caneta\";\"3\"", "##/"});
  const auto first = conv.CSVToExcel(text, target("saida.xlsx"));
  EXPECT_EQ(names(first), (std::vector<std::string>{"saida_Clientes.xlsx", "saida_Vendas.xlsx"}));
  EXPECT_EQ(sheetNameOf(first[0]), "Clientes");
  EXPECT_EQ(textOf(first[0]), crlfLines({"##Clientes", "\"Nome\";\"Cidade\"", "\"Ana\";\"Rio\"", "##/"}));
  EXPECT_EQ(textOf(first[1]), crlfLines({"##Vendas", "\"Item\";\"Qtd\"", "\"Caneta\";\"3\"", "##/"}));
  // Writing the same text to the same target again yields "saida_Clientes(2).xlsx" and
  // "saida_Vendas(2).xlsx" rather than replacing the first pair.
  const auto again = conv.CSVToExcel(text, target("saida.xlsx"));
  EXPECT_EQ(names(again), (std::vector<std::string>{"saida_Clientes(2).xlsx", "saida_Vendas(2).xlsx"}));
}

TEST_F(ExcelWriter, TheTableScanAtItsEdges) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::vector<std::string> files;
    std::vector<std::string> sheets;
  };
  // Cases where the file and sheet names show what the scan did: a missing name gives "Table" when
  // left open but "Tabela" when closed, "a/b: c" loses '/' and ':' to give "t_ab c.xlsx", and a
  // 40-letter name is cut to 30 in the file name.
  const std::vector<Case> cases = {
      {"no marker at all", {"\"a\";\"b\"", "\"1\";\"2\""}, {"t_Table.xlsx"}, {"Table"}},
      {"a table left open is still written", {"##Aberta", "\"a\""}, {"t_Aberta.xlsx"}, {"Aberta"}},
      {"two opening markers: the first table is dropped", {"##Um", "\"a\"", "##Dois", "\"b\"", "##/"},
       {"t_Dois.xlsx"}, {"Dois"}},
      {"a closed table without a name", {"##", "\"a\"", "##/"}, {"t_Tabela.xlsx"}, {"Tabela"}},
      {"a table without a name left open", {"##", "\"a\""}, {"t_Table.xlsx"}, {"Table"}},
      {"free text before the first table, and after it", {"\"solto\"", "##T", "\"x\"", "##/", "\"depois\""},
       {"t_T.xlsx"}, {"T"}},
      {"a table without rows gives no workbook", {"##Vazia", "##/", "##Cheia", "\"x\"", "##/"}, {"t_Cheia.xlsx"},
       {"Cheia"}},
      {"a name Excel refuses", {"##a/b: c", "\"x\"", "##/"}, {"t_ab c.xlsx"}, {"Planilha "}},
      {"a name too long for a sheet", {"##" + std::string(40, 'n'), "\"x\"", "##/"},
       {"t_" + std::string(30, 'n') + ".xlsx"}, {"Planilha "}},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets its own folder, so a name already written by an earlier case cannot push this
    // one to a "(2)" name.
    qmtest::TempDir d;
    const auto list = conv.CSVToExcel(crlfLines(c.lines), (d.path() / "t.xlsx").string());
    EXPECT_EQ(names(list), c.files) << c.what;
    for (std::size_t i = 0; i < list.size() && i < c.sheets.size(); ++i) {
      const std::string sheet = sheetNameOf(list[i]);
      // "Planilha " is a marker rather than a literal expected name: for these cases only the
      // sheet name's prefix is checked.
      if (c.sheets[i] == "Planilha ")
        EXPECT_EQ(sheet.rfind("Planilha ", 0), 0u) << c.what << ": " << sheet;
      else
        EXPECT_EQ(sheet, c.sheets[i]) << c.what;
    }
    ++n;
  }
}

TEST_F(ExcelWriter, AFieldIsANumberOnlyWhenItIsOneAndNeverAFormula) {
  const std::string text = crlfLines(
      {"##T", "\"Cod\";\"Valor\";\"Expr\";\"Fone\";\"Longo\";\"Texto\";\"Quebra\"",
       "\"007\";\"3.5\";\"=1+1\";\"+55 11 5555-0000\";\"12345678901234567890\";\"a;b\";\"l1/#13l2\"",
       "\"42\";\"1.50\";\"=HYPERLINK(\"\"http://x\"\")\";\"-0\";\"123456789012345\";\"x\"\"y\";",
       "\"-7\";\"1e3\";\"@SUM(A1)\";\"0\";\"0.1\""});
  // The last data row has five fields; read back, it gets two empty ones so that it spans the
  // seven header columns, and the "/#13" marker comes back as a real line break.
  const auto list = conv.CSVToExcel(text, target("v.xlsx"));
  ASSERT_EQ(list.size(), 1u);
  struct Kind {
    std::uint32_t row, col;
    bool number;
  };
  // Collects every cell's position, kind and raw value in reading order, keeping kinds and values
  // at the same index.
  struct Sink : qm::TXlsxCellSink {
    std::vector<Kind> kinds;
    std::vector<std::string> values;
    void cell(const qm::TXlsxCell& c) override {
      kinds.push_back({c.row, c.col, c.type == qm::TXlsxCellType::Number});
      values.emplace_back(c.value);
    }
  } sink;
  qm::TXlsxReader(list[0]).readSheet(0, sink);
  std::vector<std::string> numbers;
  for (std::size_t i = 0; i < sink.kinds.size(); ++i)
    if (sink.kinds[i].number) numbers.push_back(sink.values[i]);
  // Only plain decimals become numbers: "007" (leading zero), "1.50" (trailing zero), "-0", "1e3"
  // and the 20-digit string stay text, while the 15-digit "123456789012345" is a number.
  EXPECT_EQ(numbers, (std::vector<std::string>{"3.5", "42", "123456789012345", "-7", "0", "0.1"}));
  // No "<f>" element anywhere in the sheet XML, so neither "=1+1" nor "@SUM(A1)" nor the HYPERLINK
  // text is stored as a formula.
  EXPECT_EQ(qm::TZipReader(list[0]).read("xl/worksheets/sheet1.xml").find("<f>"), std::string::npos);
  // Read back, every field is the text it was: codes keep their zeros, long
  // digit strings their digits, formulas their text; a marked break is a break.
  EXPECT_EQ(textOf(list[0]),
            crlfLines({"##T", "\"Cod\";\"Valor\";\"Expr\";\"Fone\";\"Longo\";\"Texto\";\"Quebra\"",
                       "\"007\";\"3.5\";\"=1+1\";\"+55 11 5555-0000\";\"12345678901234567890\";\"a;b\";\"l1\nl2\"",
                       "\"42\";\"1.50\";\"=HYPERLINK(\"\"http://x\"\")\";\"-0\";\"123456789012345\";\"x\"\"y\";",
                       "\"-7\";\"1e3\";\"@SUM(A1)\";\"0\";\"0.1\";;", "##/"}));
}

TEST_F(ExcelWriter, NumbersFollowTheLocalesDecimalSeparator) {
  qm::TExcelLocale br;
  br.decimal = ",";
  // Writer and reader share the same comma-decimal value text, so a number written as "3,5" can
  // come back in that form.
  qm::TExcelWriter w({}, qm::TExcelValueText(br));
  const auto list = w.write(crlfLines({"##T", "\"3,5\";\"3.5\";\"1.234,5\""}), target("br.xlsx"));
  ASSERT_EQ(list.size(), 1u);
  qm::TExcelWorkbook book(list[0], qm::TExcelValueText(br));
  std::string out;
  // The sheet text fills out directly, without the "##" markers that textOf adds, so the expected
  // string is the single data row.
  qm::TExcelSheetText sheet(out);
  ASSERT_TRUE(book.readSheet(0, sheet, nullptr));
  EXPECT_EQ(out, "\"3,5\";\"3.5\";\"1.234,5\"\r\n");
  // The workbook stores the number with a dot, as "<v>3.5</v>", whatever the locale used to write
  // and read it.
  EXPECT_NE(qm::TZipReader(list[0]).read("xl/worksheets/sheet1.xml").find("<v>3.5</v>"), std::string::npos);
}

TEST_F(ExcelWriter, DotXlsIsTheSameWorkbookUnderTheNameAskedFor) {
  const std::string text = crlfLines({"##Dados", "\"a\";\"1\"", "##/"});
  // Asking for ".XLS" returns "origem.xls", though the file actually written is "origem_Dados.xls"
  // with the same text as an .xlsx would hold.
  const std::string saved = conv.SaveCsvToFile(text, ".XLS", "origem.csv", dir.path());
  EXPECT_EQ(fs::path(saved).filename(), "origem.xls");
  EXPECT_EQ(qmtest::listFiles(dir.path()), std::vector<std::string>{"origem_Dados.xls"});
  EXPECT_EQ(textOf(dir / "origem_Dados.xls"), text);
}

TEST_F(ExcelWriter, AFailureOrAStopLeavesNothingHalfWritten) {
  // A table wider than a sheet fails after its workbook was begun.
  std::string wide;
  // 16385 columns is one more than an Excel sheet's 16384, so the second table fails after
  // "w_Ok.xlsx" has landed; the call returns "" and the last log line names "Larga".
  for (int i = 0; i < 16385; ++i) wide += "\"c\";";
  const std::string text = crlfLines({"##Ok", "\"a\"", "##/", "##Larga", wide, "##/"});
  EXPECT_EQ(conv.SaveCsvToFile(text, ".xlsx", "w.csv", dir.path()), "");
  EXPECT_EQ(qmtest::listFiles(dir.path()), std::vector<std::string>{"w_Ok.xlsx"});
  EXPECT_NE(view.texts().back().find("Larga"), std::string::npos) << view.texts().back();

  // A workbook that cannot land leaves neither its temporary file nor its name.
  qmtest::TempDir other;
  // With the test seam set to fail a landing, the folder must end empty: neither the temporary
  // file nor the final name is left.
  qm::gTestSeam.failLandingAt = 1;
  EXPECT_EQ(conv.SaveCsvToFile(crlfLines({"##X", "\"a\"", "##/"}), ".xlsx", "x.csv", other.path()), "");
  EXPECT_TRUE(qmtest::listFiles(other.path()).empty());

  // A disk that fills while a sheet is written fails its workbook, named,
  // and leaves nothing behind.
  {
    qmtest::TempDir full;
    std::string rows = "##Cheia\r\n";
    // A fixed seed keeps the 40000 rows identical on every run, so the data meets the 100000-byte
    // cap the same way each time.
    std::mt19937 g(7);
    for (int i = 0; i < 40000; ++i) rows += "\"" + std::to_string(g()) + "-" + std::to_string(g()) + "\";\"x\"\r\n";
    rows += "##/\r\n";
    // Remembers how many messages exist, so the test can require a new one that names the failing
    // workbook.
    const std::size_t before = view.texts().size();
    {
      // The limit lives only in this inner block, so it ends before the folder is listed.
      const qmtest::FileSizeLimit cap(100000);
      EXPECT_EQ(conv.SaveCsvToFile(rows, ".xlsx", "f.csv", full.path()), "");
    }
    EXPECT_TRUE(qmtest::listFiles(full.path()).empty());
    ASSERT_GT(view.texts().size(), before);
    EXPECT_NE(view.texts().back().find("f_Cheia.xlsx"), std::string::npos) << view.texts().back();
  }

  // A stop keeps the workbooks already landed and drops the one being written.
  qmtest::TempDir stopped;
  // Feeds the text in three pieces and sets the converter's gParar just before handing out the
  // third, while table B, opened in piece 2, is still unclosed.
  struct StopAfter : qm::TTextSource {
    qm::TConvert& c;
    std::vector<std::string> pieces;
    std::size_t at = 0;
    StopAfter(qm::TConvert& c, std::vector<std::string> p) : c(c), pieces(std::move(p)) {}
    bool next(std::string_view& piece) override {
      if (at == 2) c.gParar = true;
      if (at >= pieces.size()) return false;
      piece = pieces[at++];
      return true;
    }
  } source(conv, {crlfLines({"##A", "\"1\"", "##/"}), crlfLines({"##B", "\"2\""}), crlfLines({"\"3\"", "##/"})});
  EXPECT_EQ(conv.SaveCsvToFile(source, ".xlsx", "s.csv", stopped.path()), "");
  EXPECT_EQ(qmtest::listFiles(stopped.path()), std::vector<std::string>{"s_A.xlsx"});
  // Clears the stop flag so the fixture's converter is left unstopped.
  conv.gParar = false;
}

TEST_F(ExcelWriter, AValueLongerThanACellHoldsIsCutAndTheLogSaysSo) {
  const std::string text = crlfLines({"##T", "\"" + std::string(40000, 'z') + "\""});
  const auto list = conv.CSVToExcel(text, target("l.xlsx"));
  ASSERT_EQ(list.size(), 1u);
  // 40000 characters are cut to 32767, Excel's limit for a cell's text.
  EXPECT_EQ(textOf(list[0]), crlfLines({"##T", "\"" + std::string(32767, 'z') + "\"", "##/"}));
  ASSERT_FALSE(view.texts().empty());
  // The log writes the limit as "32.767", with a dot as the thousands separator, and counts the
  // cut as one error.
  EXPECT_NE(view.texts().back().find("32.767"), std::string::npos) << view.texts().back();
  EXPECT_EQ(log.errorCount(), 1);
}

// LibreOffice for real opens the workbook the writer makes and finds in it
// what the table held: numbers as numbers, every other field as its text.
TEST_F(ExcelWriter, LibreOfficeReadsTheWorkbookAsTheTableWas) {
  // Fields that a spreadsheet would easily alter: a leading zero, a formula, 16 digits, blanks at
  // both ends, an "_x0041_" pattern, XML special characters, UTF-8 text and a break marker.
  const std::string text = crlfLines({"##Dados", "\"codigo\";\"valor\";\"nota\"",
                                      "\"007\";\"1.5\";\"=1+1\"",
                                      "\"1234567890123456\";\"-42\";\" blanks at both ends \"",
                                      "\"_x0041_ stays\";\"123456789012345\";\"a&<b>\"\"c\"",
                                      "\"S\xC3\xA3o Paulo\";\"0.25\";\"line/#13break\"", "##/"});
  const auto list = conv.CSVToExcel(text, target("lo.xlsx"));
  ASSERT_EQ(list.size(), 1u);
  qmtest::TempDir work;
  const fs::path csv = qm::TLibreOffice::convert(list[0], "csv:Text - txt - csv (StarCalc):44,34,76", work.path());
  // LibreOffice's CSV keeps every field's text as written, including "_x0041_" literally, while
  // the break marker becomes a quoted real newline.
  EXPECT_EQ(qmtest::readFile(csv),
            "codigo,valor,nota\n"
            "007,1.5,=1+1\n"
            "1234567890123456,-42, blanks at both ends \n"
            "_x0041_ stays,123456789012345,\"a&<b>\"\"c\"\n"
            "S\xC3\xA3o Paulo,0.25,\"line\nbreak\"\n");
}

}  // namespace
