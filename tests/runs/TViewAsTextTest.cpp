// "Exibir como texto": which reader serves which source.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/TConvert.h"
#include "runs/TViewAsText.h"
#include "support/PdfMaker.h"
#include "support/TestSupport.h"

namespace {

// The exact message for any refused source; it is compared with EXPECT_STREQ, so any wording
// change breaks the Unsupported cases.
const char* kUnsupported =
    "O arquivo selecionado não é de um tipo suportado. Preste atenção na extensão do arquivo. Precisa ser .docx, "
    ".xlsx, .pdf, .csv, .txt, .html, .json, .xml";

// show builds a fresh TViewAsText on the fixture's TConvert for each call and returns its text for
// the path.
class ViewAsText : public ::testing::Test {
 protected:
  std::string show(const std::filesystem::path& p) { return qm::TViewAsText(engine).texto(p.string()); }
  qmtest::TempDir dir;
  qm::TConvert engine;
};

// The comma-separated input comes back as quoted, semicolon-separated cells. The blank lines and
// the header's leading space go, and "Recife; PE" stays one cell inside its quotes.
TEST_F(ViewAsText, ACsvSourceIsOneTableNamedAfterTheMoment) {
  qmtest::writeFile(dir / "clientes.csv", "\n nome,cidade\r\nAna,\"Recife; PE\"\n\n");
  const std::string text = show(dir / "clientes.csv");
  // ##yyyy-mm-dd_hh-nn-ss
  ASSERT_GE(text.size(), 23u) << text;
  // Skips the leading "##". In `want`, '9' stands for any digit, with '-' at positions 4, 7, 13
  // and 16 and '_' at 10.
  const std::string name = text.substr(2, 19);
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char want = i == 10 ? '_' : (i == 4 || i == 7 || i == 13 || i == 16) ? '-' : '9';
    if (want == '9')
      EXPECT_TRUE(name[i] >= '0' && name[i] <= '9') << name;
    else
      EXPECT_EQ(name[i], want) << name;
  }
  // Everything after the 19-character name: a line break, the rows, then the closing marker.
  EXPECT_EQ(text.substr(21), "\r\n\"nome\";\"cidade\"\r\n\"Ana\";\"Recife; PE\"\r\n##/\r\n");
}

TEST_F(ViewAsText, APdfSourceGivesItsTablesAndFreeText) {
  // "Titulo" sits alone on its line and comes out as free text first. "x" and "y" share a baseline
  // and become a table.
  qmtest::writePdf(dir / "a.pdf", {{{72, 720, "Titulo"}, {72, 690, "x"}, {250, 690, "y"}}});
  const std::string text = show(dir / "a.pdf");
  EXPECT_EQ(text.rfind("Titulo\r\n", 0), 0u) << text;
  EXPECT_NE(text.find("##table1\r\n\"x\";\"y\"\r\n##/\r\n"), std::string::npos) << text;
}

struct SourceCase {
  const char* name;
  std::string content;
  std::string shown;
};

class Sources : public ViewAsText, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(Sources, AreReadByTheReaderOfTheirType) {
  qmtest::writeFile(dir / GetParam().name, GetParam().content);
  EXPECT_EQ(show(dir / GetParam().name), GetParam().shown);
}

// The HTML block ends at "##/" with no trailing break and is named "table1". The JSON and XML
// blocks are named "Table1" and end with "\r\n"; the upper-case ".HTM" is still read as a page.
INSTANTIATE_TEST_SUITE_P(
    Types, Sources,
    ::testing::Values(
        // The page's table as a block, the rest as plain lines.
        SourceCase{"pagina.HTM", "<p>antes</p>\n<table><tr><td>a</td><td>b</td></tr></table>",
                   "antes\r\n##table1\r\n\"a\";\"b\"\r\n##/"},
        SourceCase{"dados.json", "[[\"a\",\"b\"],[1,2]]", "##Table1\r\n\"a\";\"b\"\r\n\"1\";\"2\"\r\n##/\r\n"},
        // Rows of cells, not the records a run's XML reading looks for.
        SourceCase{"linhas.xml", "<root><row><cell>a</cell><cell>b</cell></row></root>",
                   "##Table1\r\n\"a\";\"b\"\r\n##/\r\n"}),
    [](const auto& info) { return qmtest::caseName(info.param.name); });

TEST_F(ViewAsText, OfficeSourcesAreReadAsTheirTables) {
  const std::filesystem::path real = QM_FIXTURES_DIR;
  // The extension is compared in lower case.
  std::filesystem::copy_file(real / "xlsx" / "calamine_any_sheets.xlsx", dir / "PASTA.XLSX");
  // Only the start is checked: the workbook's text begins with its "##Visible" block. The Word
  // file is read straight from the fixtures folder.
  EXPECT_EQ(show(dir / "PASTA.XLSX").rfind("##Visible\r\n\"1\";\"2\"\r\n", 0), 0u);
  const std::string word = show(real / "docx" / "python-docx_tbl-2x2-table.docx");
  EXPECT_EQ(word.rfind("##table1\r\n", 0), 0u) << word;
}

class Unsupported : public ViewAsText, public ::testing::WithParamInterface<const char*> {};

TEST_P(Unsupported, GivesTheMessageThatNamesTheTypes) {
  const auto p = dir / GetParam();
  // missing.csv is never written, so a supported extension on an absent file gets the same message
  // as an unsupported type. A name without an extension is refused as well.
  if (std::string(GetParam()) != "missing.csv") qmtest::writeFile(p, "x");
  try {
    show(p);
    FAIL() << "shown";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), kUnsupported);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, Unsupported, ::testing::Values("missing.csv", "arquivo.zip", "carta.odt", "sem-extensao"),
                         [](const auto& info) { return qmtest::caseName(info.param); });

}  // namespace
