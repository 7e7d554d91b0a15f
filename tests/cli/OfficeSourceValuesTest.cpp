// A value of a Word or Excel source reaches every output as one field, as
// the same value of a CSV source does, however many quotes and ";" it holds:
// the readers write it in the normal form, inner quotes doubled.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/TConvert.h"
#include "engine/WordTestUtil.h"
#include "outside/TLibreOffice.h"
#include "outside/TZipWriter.h"
#include "support/CliRunner.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// The table every source holds: a header and one record whose first value
// has quotes and semicolons.
const char* const kHeader[] = {"nome", "obs"};
const char* const kValue = "Bo\"b;x \"\"; \"fim\"";
const char* const kOther = "fim";

// The value as XML text.
std::string xmlText(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '"') out += "&quot;";
    else if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else out += c;
  }
  return out;
}

fs::path makeXlsx(const fs::path& file) {
  const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  auto cell = [](const char* ref, std::string_view v) {
    return "<c r=\"" + std::string(ref) + "\" t=\"inlineStr\"><is><t>" + xmlText(v) + "</t></is></c>";
  };
  qm::TZipWriter z(file);
  z.add("[Content_Types].xml",
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/></Types>");
  z.add("_rels/.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                       "<Relationship Id=\"rId1\" Type=\"" + rel + "/officeDocument\" Target=\"xl/workbook.xml\"/>"
                       "</Relationships>");
  z.add("xl/workbook.xml", "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel +
                               "\"><sheets><sheet name=\"Dados\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
  z.add("xl/_rels/workbook.xml.rels",
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"" + rel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>");
  z.add("xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + main + "\"><sheetData><row r=\"1\">" +
                                        cell("A1", kHeader[0]) + cell("B1", kHeader[1]) + "</row><row r=\"2\">" +
                                        cell("A2", kValue) + cell("B2", kOther) + "</row></sheetData></worksheet>");
  z.close();
  return file;
}

fs::path makeDocx(const fs::path& file) {
  using qmtest::cell;
  using qmtest::para;
  using qmtest::row;
  using qmtest::table;
  qmtest::writePackage(file, qmtest::wordDocument(table(row(cell(para(kHeader[0])) + cell(para(kHeader[1]))) +
                                                        row(cell(para(xmlText(kValue))) + cell(para(kOther)))) +
                                                  "<w:p/>"));
  return file;
}

// What an output holds: a text output as it is; a workbook or document as
// the rows of its first table read back from it, without the table's
// opening line (its name is the sheet's or the table's).
std::string contentOf(const fs::path& file) {
  const std::string ext = file.extension().string();
  if (ext != ".xlsx" && ext != ".docx") return qmtest::readFile(file);
  qm::TConvert conv;
  const std::string text = conv.GetFileContent(file.string());
  const std::size_t begin = text.find('\n'), end = text.find("##/");
  return begin == std::string::npos || end == std::string::npos ? text : text.substr(begin + 1, end - begin - 1);
}

// The output of the table among those a run wrote into `dir`: the one that
// holds its record. (The empty paragraph Word keeps after a table is text
// outside any table, which some writers give an output of its own.)
fs::path tableOutput(const fs::path& dir) {
  const std::vector<std::string> files = fs::is_directory(dir) ? qmtest::listFiles(dir) : std::vector<std::string>{};
  for (const std::string& name : files)
    if (contentOf(dir / name).find(kOther) != std::string::npos) return dir / name;
  ADD_FAILURE() << "no output holds the record: " << ::testing::PrintToString(files);
  return {};
}

TEST(OfficeSourceValues, AValueWithQuotesAndSemicolonsIsOneFieldInEveryOutputOfEveryOfficeSource) {
  qmtest::TempDir work;
  const fs::path in = work / "in";
  fs::create_directories(in);
  // The reference: a CSV source holding the same table.
  std::string csvValue = kValue;
  for (std::size_t at = 0; (at = csvValue.find('"', at)) != std::string::npos; at += 2) csvValue.insert(at, "\"");
  qmtest::writeFile(in / "ref.csv", std::string(kHeader[0]) + ";" + kHeader[1] + "\r\n\"" + csvValue + "\";" +
                                         kOther + "\r\n");
  std::map<std::string, fs::path> sources;
  sources[".xlsx"] = makeXlsx(in / "livro.xlsx");
  sources[".docx"] = makeDocx(in / "texto.docx");
  {
    qmtest::TempDir lo;
    const fs::path xls = qm::TLibreOffice::convert(sources[".xlsx"], "xls:MS Excel 97", lo.path());
    fs::copy_file(xls, in / "antigo.xls");
    sources[".xls"] = in / "antigo.xls";
  }
  {
    qmtest::TempDir lo;
    const fs::path doc = qm::TLibreOffice::convert(sources[".docx"], "doc:MS Word 97", lo.path());
    fs::copy_file(doc, in / "antigo.doc");
    sources[".doc"] = in / "antigo.doc";
  }

  int n = 0;
  auto run = [&](const fs::path& source, const std::string& to) {
    const fs::path out = work / ("out" + std::to_string(n++));
    const qmtest::CliResult r =
        qmtest::runCli({"convert", "--to", to, "--each", "--quiet", "--output-dir", out.string(), source.string()},
                       work / "home");
    EXPECT_EQ(r.exitCode, 0) << source << " " << to << "\n" << r.err;
    return tableOutput(out);
  };

  for (const std::string to : {".csv", ".json", ".xml", ".html", ".xlsx", ".docx"}) {
    const fs::path ref = run(in / "ref.csv", to);
    ASSERT_FALSE(ref.empty()) << to;
    const std::string expected = contentOf(ref);
    for (const auto& [kind, source] : sources) {
      SCOPED_TRACE(kind + " to " + to);
      const fs::path got = run(source, to);
      if (got.empty()) continue;
      EXPECT_EQ(contentOf(got), expected);
      // The CSV writer writes the reader's rows as they are: the value in
      // its normal form.
      if (to == ".csv") {
        EXPECT_NE(qmtest::readFile(got).find("\"" + csvValue + "\";\"" + kOther + "\"\r\n"), std::string::npos)
            << qmtest::readFile(got);
      }
    }
  }
}

}  // namespace
