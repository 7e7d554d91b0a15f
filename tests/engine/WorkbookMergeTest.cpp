// The Excel workbook merge: every sheet of every workbook in order, with
// its values, formulas, styles, number formats, widths and merged ranges,
// the names sheets take, and what a failure leaves behind.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/TMemoLog.h"
#include "engine/TConvert.h"
#include "engine/formats/workbook/TWorkbookMerge.h"
#include "engine/formats/workbook/TXlsxReader.h"
#include "engine/formats/workbook/TXmlTagScanner.h"
#include "outside/TZipReader.h"
#include "outside/TZipWriter.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// The SpreadsheetML main namespace; makeBook writes it as the default namespace, or under
// BookSpec::prefix when one is given.
const std::string kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// The relationships namespace, which makeBook binds to "r" and also uses as the base of every
// relationship Type it writes.
const std::string kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A workbook package made by hand: its sheets (name, sheet XML body), its
// style sheet and string table, and anything else it is given.
struct BookSpec {
  // Each name is escaped into workbook.xml, and each body is placed as it stands inside the
  // worksheet element, so it already holds cols, sheetData and what follows them, in order.
  std::vector<std::pair<std::string, std::string>> sheets;  // name, sheetData and what follows it
  std::string styles;                                       // styleSheet body
  std::vector<std::string> strings;
  // Placed inside the workbook after the sheets list; the defined-name test puts definedNames
  // here.
  std::string workbookExtra;                                // after </sheets>
  // When set, makeBook writes a workbookPr with date1904="1" before the sheets list.
  bool date1904 = false;
  std::string prefix;  // a namespace prefix for the main vocabulary ("x"), none when empty
  // Keyed by the zero-based sheet index; key 1 becomes xl/worksheets/_rels/sheet2.xml.rels, and
  // each value is a run of Relationship elements.
  std::map<std::size_t, std::string> sheetRels;              // a sheet's relationships
  // Added to the package as given, before the workbook's own parts, with no relationship or
  // content type unless `types` or `sheetRels` supply them.
  std::vector<std::pair<std::string, std::string>> parts;    // more parts: name, bytes
  std::string types;                                         // more content types
};

// Writes in order the content types, any extra parts, the sheet relationships, the root
// relationships, then each sheet, the workbook relationships, the workbook and the style sheet.
// Sheet i is stored as sheet(i+1).xml with sheetId i+1 and relationship rId(i+1). A styles part is
// always written, with relationship rIdS; a shared string table is written only when `strings` is
// not empty.
void makeBook(const fs::path& path, const BookSpec& b) {
  // With prefix "x", p is "x:" and ns binds xmlns:x, so every element makeBook writes becomes
  // x:workbook, x:sheets and so on; with no prefix, the main namespace is the default.
  const std::string p = b.prefix.empty() ? "" : b.prefix + ":";
  const std::string ns = b.prefix.empty() ? "xmlns=\"" + kMain + "\"" : "xmlns:" + b.prefix + "=\"" + kMain + "\"";
  qm::TZipWriter zip(path);
  std::string types =
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>" + b.types + "</Types>";
  zip.add("[Content_Types].xml", types);
  for (const auto& [name, bytes] : b.parts) zip.add(name, bytes);
  for (const auto& [i, r] : b.sheetRels)
    zip.add("xl/worksheets/_rels/sheet" + std::to_string(i + 1) + ".xml.rels",
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + r +
                "</Relationships>");
  zip.add("_rels/.rels",
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" Type=\"" + kRel + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
  std::string wb = "<" + p + "workbook " + ns + " xmlns:r=\"" + kRel + "\">" +
                   (b.date1904 ? "<" + p + "workbookPr date1904=\"1\"/>" : "") + "<" + p + "sheets>";
  std::string rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (std::size_t i = 0; i < b.sheets.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    wb += "<" + p + "sheet name=\"" + qm::TXmlTagScanner::escape(b.sheets[i].first) + "\" sheetId=\"" + n +
          "\" r:id=\"rId" + n + "\"/>";
    rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + kRel + "/worksheet\" Target=\"worksheets/sheet" + n +
            ".xml\"/>";
    zip.add("xl/worksheets/sheet" + n + ".xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + p + "worksheet " + ns + " xmlns:r=\"" + kRel + "\">" +
                b.sheets[i].second + "</" + p + "worksheet>");
  }
  wb += "</" + p + "sheets>" + b.workbookExtra + "</" + p + "workbook>";
  rels += "<Relationship Id=\"rIdS\" Type=\"" + kRel + "/styles\" Target=\"styles.xml\"/>";
  if (!b.strings.empty()) {
    rels += "<Relationship Id=\"rIdT\" Type=\"" + kRel + "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
    std::string sst = "<" + p + "sst " + ns + " count=\"9\">";
    // Strings go into the table unescaped, in order, so a cell's value 0 names the first of them.
    for (const auto& s : b.strings) sst += "<" + p + "si><" + p + "t>" + s + "</" + p + "t></" + p + "si>";
    zip.add("xl/sharedStrings.xml", sst + "</" + p + "sst>");
  }
  zip.add("xl/_rels/workbook.xml.rels", rels + "</Relationships>");
  zip.add("xl/workbook.xml", wb);
  zip.add("xl/styles.xml", "<" + p + "styleSheet " + ns + ">" + b.styles + "</" + p + "styleSheet>");
  zip.close();
}

// Workbook A: two sheets; a bold shared string, a date, a formula, a merged
// range and a column width.
BookSpec bookA() {
  // The style sheet's cellXfs are used by index: xf 1 takes the bold Calibri font, xf 2 the custom
  // format 164 "dd/mm/yyyy", xf 0 neither.
  BookSpec b;
  b.styles =
      "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/></numFmts>"
      "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
      "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
      "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
      "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
      "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
      "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
      "<cellXfs count=\"3\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
      "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
      "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/></cellXfs>"
      "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
      "<dxfs count=\"1\"><dxf><font><i/></font></dxf></dxfs>";
  b.strings = {"alpha", "beta"};
  // Dados: A1 is the bold string "alpha", B1 the date 45000, C1 a formula with its value, A2 the
  // string "beta" inside the merged range A2:B2, column A 30.5 wide, and a conditional format on
  // B1 using the italic differential format. Resumo holds "beta" at A1.
  b.sheets = {
      {"Dados",
       "<cols><col min=\"1\" max=\"1\" width=\"30.5\" customWidth=\"1\"/></cols><sheetData>"
       "<row r=\"1\"><c r=\"A1\" s=\"1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"2\"><v>45000</v></c>"
       "<c r=\"C1\"><f>B1+1</f><v>45001</v></c></row>"
       "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c></row></sheetData>"
       "<mergeCells count=\"1\"><mergeCell ref=\"A2:B2\"/></mergeCells>"
       "<conditionalFormatting sqref=\"B1\"><cfRule type=\"cellIs\" dxfId=\"0\" priority=\"1\" operator=\"greaterThan\">"
       "<formula>0</formula></cfRule></conditionalFormatting>"},
      {"Resumo", "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c></row></sheetData>"}};
  return b;
}

// Workbook B: its styles in another order, its date format under another id,
// a sheet whose name A has in other letters.
BookSpec bookB() {
  // Format id 164 here is "0.000%", while in workbook A it is the date, and the date is 165, so a
  // merge that kept ids as they are would give a wrong format to one of the workbooks.
  BookSpec b;
  b.styles =
      "<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"0.000%\"/>"
      "<numFmt numFmtId=\"165\" formatCode=\"dd/mm/yyyy\"/></numFmts>"
      "<fonts count=\"3\"><font><sz val=\"10\"/><name val=\"Arial\"/></font>"
      "<font><i/><sz val=\"10\"/><name val=\"Arial\"/></font>"
      "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
      "<fills count=\"3\"><fill><patternFill patternType=\"none\"/></fill>"
      "<fill><patternFill patternType=\"gray125\"/></fill>"
      "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFFFF00\"/></patternFill></fill></fills>"
      "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
      "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
      "<cellXfs count=\"4\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
      "<xf numFmtId=\"165\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
      "<xf numFmtId=\"0\" fontId=\"2\" fillId=\"2\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
      "<xf numFmtId=\"164\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
      "<dxfs count=\"1\"><dxf><font><b/></font></dxf></dxfs>";
  // The cellXfs map to: xf 1 the date 165 in Arial, xf 2 bold Calibri on a yellow fill, xf 3 the
  // percentage in italic Arial; xf 0 is plain Arial 10, unlike A's Calibri.
  b.strings = {"gamma", "delta"};
  // "DADOS" differs from A's "Dados" only by case, and B3 of Extra has no style attribute, so it
  // falls back to B's xf 0.
  b.sheets = {{"DADOS",
               "<sheetData><row r=\"1\"><c r=\"A1\" s=\"2\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"1\"><v>45000</v></c>"
               "<c r=\"C1\" s=\"3\"><v>0.5</v></c></row></sheetData>"
               "<conditionalFormatting sqref=\"A1\"><cfRule type=\"cellIs\" dxfId=\"0\" priority=\"1\" "
               "operator=\"equal\"><formula>0</formula></cfRule></conditionalFormatting>"},
              {"Extra", "<sheetData><row r=\"3\"><c r=\"B3\" t=\"s\"><v>1</v></c></row></sheetData>"}};
  return b;
}

// One cell as the reader reports it: its text value and whether its style is a date style.
struct Cell {
  std::string value;
  bool date = false;
};

// Every cell of every sheet of a workbook as our reader gives it.
std::vector<std::pair<std::string, std::map<std::string, Cell>>> readBook(const fs::path& path) {
  struct Sink : qm::TXlsxCellSink {
    std::map<std::string, Cell> cells;
    void cell(const qm::TXlsxCell& c) override {
      // Keys are "row:col" with both numbers starting at 1, so A1 is "1:1" and B3 is "3:2".
      cells[std::to_string(c.row) + ":" + std::to_string(c.col)] = {std::string(c.value), c.dateStyle};
    }
  };
  qm::TXlsxReader reader(path);
  std::vector<std::pair<std::string, std::map<std::string, Cell>>> out;
  // Sheets are read in workbook order, each into its own sink, so the result keeps the order and
  // names the reader gives.
  for (std::size_t i = 0; i < reader.sheets().size(); ++i) {
    Sink s;
    reader.readSheet(i, s);
    out.emplace_back(reader.sheets()[i].name, std::move(s.cells));
  }
  return out;
}

// A failed parse is reported as a test failure naming the part, and an empty document is returned,
// so later lookups find nothing.
pugi::xml_document partXml(const fs::path& book, const std::string& part) {
  pugi::xml_document doc;
  const std::string bytes = qm::TZipReader(book).read(part);
  EXPECT_TRUE(doc.load_buffer(bytes.data(), bytes.size())) << part;
  return doc;
}

// The style of the cell `ref` of the merged sheet part: its font and its number format code.
struct CellStyle {
  std::string font, format;
  std::string dxf;  // the differential format of the sheet's first conditional format
};

// Looks up the cell's s attribute in the merged sheet; a missing cell or a missing s both give 0,
// the first xf. The xf's fontId picks a font element, printed raw so its children can be searched,
// and its numFmtId is turned into a format code.
CellStyle styleOf(const fs::path& book, const std::string& sheetPart, const std::string& ref) {
  const pugi::xml_document sheet = partXml(book, sheetPart);
  const pugi::xml_document styles = partXml(book, "xl/styles.xml");
  const auto root = styles.child("styleSheet");
  const int s = sheet.child("worksheet").child("sheetData").find_node([&](pugi::xml_node n) {
    return std::string(n.name()) == "c" && ref == n.attribute("r").value();
  }).attribute("s").as_int();
  std::vector<pugi::xml_node> xfs, fonts, dxfs;
  for (auto x : root.child("cellXfs").children("xf")) xfs.push_back(x);
  for (auto f : root.child("fonts").children("font")) fonts.push_back(f);
  for (auto d : root.child("dxfs").children("dxf")) dxfs.push_back(d);
  CellStyle cs;
  // An s past the end of cellXfs yields an empty CellStyle, which fails the font and format checks
  // instead of reading out of range.
  if (static_cast<std::size_t>(s) >= xfs.size()) return cs;
  const pugi::xml_node xf = xfs[static_cast<std::size_t>(s)];
  std::ostringstream fo;
  // at throws when fontId names no font, so a merge that points an xf at a missing font shows up
  // as an error.
  fonts.at(xf.attribute("fontId").as_uint()).print(fo, "", pugi::format_raw);
  cs.font = fo.str();
  const unsigned fmt = xf.attribute("numFmtId").as_uint();
  // Built-in format ids have no numFmt element, so the id itself stays as the result; a matching
  // numFmt replaces it with its formatCode.
  cs.format = std::to_string(fmt);
  for (auto n : root.child("numFmts").children("numFmt"))
    if (n.attribute("numFmtId").as_uint() == fmt) cs.format = n.attribute("formatCode").value();
  // Only the first cfRule of the first conditionalFormatting is looked at, and dxfs.at throws if
  // its dxfId names no dxf.
  const auto rule = sheet.child("worksheet").child("conditionalFormatting").child("cfRule");
  if (rule) {
    std::ostringstream d;
    dxfs.at(rule.attribute("dxfId").as_uint()).print(d, "", pugi::format_raw);
    cs.dxf = d.str();
  }
  return cs;
}

// Only the directory's own entries, not those of subfolders, so a test can check that nothing but
// the result was left beside it.
std::vector<std::string> leftovers(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  return out;
}

class WorkbookMerge : public ::testing::Test {
 protected:
  void SetUp() override {
    log.bind(&view);
    conv.gLog = &log;
    // Progress is switched on so the tests can read its maximum and its last text after a merge.
    conv.gProgresso1.gInativo = false;
  }
  // MergeExcelFiles takes its sources as one path per CRLF-ended line, so the list is built that
  // way.
  std::string merge(const std::vector<fs::path>& sources, const fs::path& dest) {
    std::string list;
    for (const auto& s : sources) list += s.string() + "\r\n";
    conv.MergeExcelFiles(list, dest);
    return {};
  }
  qmtest::TempDir dir;
  qmtest::MemoryLogView view;
  qm::TMemoLog log;
  qm::TConvert conv;
};

TEST_F(WorkbookMerge, TwoBooksOfTwoSheetsGiveFourSheetsInOrderWithTheirContent) {
  makeBook(dir / "a.xlsx", bookA());
  makeBook(dir / "b.xlsx", bookB());
  fs::create_directory(dir / "out");
  std::vector<fs::path> written;
  conv.gOnFileWritten = [&](const fs::path& p) { written.push_back(p); };
  // The output goes to its own folder so leftovers can show that only the merged workbook is
  // there.
  merge({dir / "a.xlsx", dir / "b.xlsx"}, dir / "out" / "m.xlsx");
  const fs::path out = dir / "out" / "m.xlsx";
  // The written-file callback fires once, with the final path, and not for any temporary file.
  ASSERT_EQ(written, std::vector<fs::path>{out});
  EXPECT_EQ(leftovers(dir / "out"), std::vector<std::string>{"m.xlsx"});

  const auto book = readBook(out);
  ASSERT_EQ(book.size(), 4u);
  // The third sheet's name is taken by the first in other letters: it takes "Sheet" and its number.
  EXPECT_EQ(book[0].first, "Dados");
  EXPECT_EQ(book[1].first, "Resumo");
  // DADOS clashes with Dados when case is ignored, so the third sheet takes "Sheet" followed by
  // its position, 3.
  EXPECT_EQ(book[2].first, "Sheet3");
  EXPECT_EQ(book[3].first, "Extra");
  // Shared strings of each workbook stay theirs.
  EXPECT_EQ(book[0].second.at("1:1").value, "alpha");
  EXPECT_EQ(book[0].second.at("2:1").value, "beta");
  EXPECT_EQ(book[1].second.at("1:1").value, "beta");
  // The value "gamma" shows that the merged sheet reads B's string 0 and not A's "alpha".
  EXPECT_EQ(book[2].second.at("1:1").value, "gamma");
  EXPECT_EQ(book[3].second.at("3:2").value, "delta");
  // Dates stay dates, numbers stay numbers.
  EXPECT_EQ(book[0].second.at("1:2").value, "45000");
  EXPECT_TRUE(book[0].second.at("1:2").date);
  // B's date under id 165 is still a date, and on the next line B's 0.5 under id 164 is not,
  // though 164 is the date in A.
  EXPECT_TRUE(book[2].second.at("1:2").date);
  EXPECT_FALSE(book[2].second.at("1:3").date);

  // Styles: bold stays bold, the date format and the percentage keep their codes.
  EXPECT_NE(styleOf(out, "xl/worksheets/sheet1.xml", "A1").font.find("<b"), std::string::npos);
  EXPECT_EQ(styleOf(out, "xl/worksheets/sheet1.xml", "A1").font.find("<i"), std::string::npos);
  // A's B1 uses xf 2, so its format comes through as the code "dd/mm/yyyy", not as an id.
  EXPECT_EQ(styleOf(out, "xl/worksheets/sheet1.xml", "B1").format, "dd/mm/yyyy");
  const CellStyle b1 = styleOf(out, "xl/worksheets/sheet3.xml", "B1");
  EXPECT_EQ(b1.format, "dd/mm/yyyy");
  // B's xf 1 uses B's font 0, so the merged cell keeps Arial rather than taking A's Calibri font
  // 0.
  EXPECT_NE(b1.font.find("Arial"), std::string::npos);
  const CellStyle a1 = styleOf(out, "xl/worksheets/sheet3.xml", "A1");
  EXPECT_NE(a1.font.find("<b"), std::string::npos);
  // B's xf 3 gives a percentage in italic; the next line checks the italic font came with it.
  EXPECT_EQ(styleOf(out, "xl/worksheets/sheet3.xml", "C1").format, "0.000%");
  EXPECT_NE(styleOf(out, "xl/worksheets/sheet3.xml", "C1").font.find("<i"), std::string::npos);
  // A cell without a format keeps its workbook's first one, not the merged workbook's.
  EXPECT_NE(styleOf(out, "xl/worksheets/sheet4.xml", "B3").font.find("Arial"), std::string::npos);
  EXPECT_NE(styleOf(out, "xl/worksheets/sheet2.xml", "A1").font.find("Calibri"), std::string::npos);
  // Conditional formats keep their own differential formats.
  EXPECT_NE(styleOf(out, "xl/worksheets/sheet1.xml", "A1").dxf.find("<i"), std::string::npos);
  EXPECT_NE(a1.dxf.find("<b"), std::string::npos);

  // Formulas, merged ranges and column widths come along.
  const std::string sheet1 = qm::TZipReader(out).read("xl/worksheets/sheet1.xml");
  EXPECT_NE(sheet1.find("<f>B1+1</f>"), std::string::npos);
  EXPECT_NE(sheet1.find("<mergeCell ref=\"A2:B2\"/>"), std::string::npos);
  EXPECT_NE(sheet1.find("width=\"30.5\""), std::string::npos);
  // One date format in the merged style sheet.
  const std::string styles = qm::TZipReader(out).read("xl/styles.xml");
  // The first and the last match are at the same place, so A's and B's "dd/mm/yyyy" formats were
  // written once between them.
  EXPECT_EQ(styles.find("dd/mm/yyyy"), styles.rfind("dd/mm/yyyy"));

  const std::vector<std::string> lines = view.texts();
  // The log gives one start line, one line for opening Excel, then an "Incluindo" and a "Salvando"
  // line for each source; each expected text only has to appear within its line.
  const std::vector<std::string> expected = {
      "Processando fusão de dados...", "Iniciando o Excel... ",
      "Incluindo " + (dir / "a.xlsx").string(), "Salvando o arquivo... " + out.string(),
      "Incluindo " + (dir / "b.xlsx").string(), "Salvando o arquivo... " + out.string()};
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_NE(lines[i].find(expected[i]), std::string::npos) << lines[i];
  // The progress maximum is the number of sources, 2 here, and the progress text ends on the final
  // save.
  EXPECT_EQ(conv.gProgresso1.MaxValue(), 2);
  EXPECT_EQ(conv.gProgresso1.Texto(), "Salvando o arquivo final...");
}

TEST_F(WorkbookMerge, AWorkbookWrittenWithAPrefixForItsVocabularyMergesLikeAnyOther) {
  BookSpec b = bookB();
  b.prefix = "x";
  for (auto& [name, body] : b.sheets) {
    std::string prefixed;
    // Every element of the sheet body in the prefix's form.
    for (std::size_t i = 0; i < body.size(); ++i) {
      prefixed += body[i];
      if (body[i] == '<') prefixed += body[i + 1] == '/' ? "" : "x:";
      if (body[i] == '/' && i > 0 && body[i - 1] == '<') prefixed += "x:";
    }
    body = prefixed;
  }
  makeBook(dir / "a.xlsx", bookA());
  makeBook(dir / "b.xlsx", b);
  merge({dir / "a.xlsx", dir / "b.xlsx"}, dir / "m.xlsx");
  const auto book = readBook(dir / "m.xlsx");
  ASSERT_EQ(book.size(), 4u);
  EXPECT_EQ(book[2].second.at("1:1").value, "gamma");
  EXPECT_TRUE(book[2].second.at("1:2").date);
  // A1 of B's first sheet uses xf 2, bold Calibri; styleOf looks for unprefixed elements, so this
  // also needs the merged parts to use the names without a prefix.
  EXPECT_NE(styleOf(dir / "m.xlsx", "xl/worksheets/sheet3.xml", "A1").font.find("Calibri"), std::string::npos);
}

TEST_F(WorkbookMerge, DatesOfAWorkbookOfTheOtherDateSystemShowTheSameDays) {
  BookSpec a = bookA();
  BookSpec b = bookB();
  b.date1904 = true;
  // A duration is no day of a calendar: it stays as it is.
  b.styles.replace(b.styles.find("</numFmts>"), 0, "<numFmt numFmtId=\"166\" formatCode=\"[h]:mm:ss\"/>");
  b.styles.replace(b.styles.find("</cellXfs>"), 0, "<xf numFmtId=\"166\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>");
  b.sheets[0].second.replace(b.sheets[0].second.find("</row>"), 0, "<c r=\"D1\" s=\"4\"><v>10.5</v></c>");
  makeBook(dir / "a.xlsx", a);
  makeBook(dir / "b.xlsx", b);
  merge({dir / "a.xlsx", dir / "b.xlsx"}, dir / "m.xlsx");
  auto book = readBook(dir / "m.xlsx");
  // B counts days from 1904 and the merge keeps A's 1900 system, so each B date moves forward by
  // 1462 days: 45000 + 1462 = 46462.
  EXPECT_EQ(book[2].second.at("1:2").value, "46462");  // 45000 days after 1904-01-01
  EXPECT_EQ(book[2].second.at("1:3").value, "0.5");    // a number that is no date stays
  // The duration's 10.5 and the percentage's 0.5 are not calendar days, so neither moves.
  EXPECT_EQ(book[2].second.at("1:4").value, "10.5");
  EXPECT_EQ(qm::TZipReader(dir / "m.xlsx").read("xl/workbook.xml").find("date1904"), std::string::npos);

  // The first workbook's system is the merged one's.
  merge({dir / "b.xlsx", dir / "a.xlsx"}, dir / "n.xlsx");
  book = readBook(dir / "n.xlsx");
  EXPECT_EQ(book[0].second.at("1:2").value, "45000");
  // With B first, the merge is in the 1904 system, so A's dates move back by 1462: 45000 - 1462 =
  // 43538, while B's date keeps 45000.
  EXPECT_EQ(book[2].second.at("1:2").value, "43538");
  EXPECT_NE(qm::TZipReader(dir / "n.xlsx").read("xl/workbook.xml").find("date1904=\"1\""), std::string::npos);
}

TEST_F(WorkbookMerge, DefinedNamesFollowTheirSheetsAndKeepTheirNamesFree) {
  BookSpec a = bookA();
  // A's Print_Area is local to sheet 1, Resumo; B's global TOTAL clashes with A's Total when case
  // is ignored.
  a.workbookExtra =
      "<definedNames><definedName name=\"Total\">Dados!$B$1</definedName>"
      "<definedName name=\"_xlnm.Print_Area\" localSheetId=\"1\">Resumo!$A$1</definedName></definedNames>";
  BookSpec b = bookB();
  b.workbookExtra =
      "<definedNames><definedName name=\"TOTAL\">Extra!$B$3</definedName>"
      "<definedName name=\"_xlnm.Print_Area\" localSheetId=\"1\">Extra!$B$3</definedName>"
      "<definedName name=\"Other\">DADOS!$A$1</definedName></definedNames>";
  makeBook(dir / "a.xlsx", a);
  makeBook(dir / "b.xlsx", b);
  merge({dir / "a.xlsx", dir / "b.xlsx"}, dir / "m.xlsx");
  const pugi::xml_document wb = partXml(dir / "m.xlsx", "xl/workbook.xml");
  std::vector<std::string> names;
  for (auto n : wb.child("workbook").child("definedNames").children("definedName"))
    names.push_back(std::string(n.attribute("name").value()) + "@" +
                    (n.attribute("localSheetId") ? n.attribute("localSheetId").value() : "-") + "=" + n.text().get());
  // A's names stay as they are; B's local sheet 1 becomes merged sheet 3, its two sheets coming
  // after A's two. B's clashing TOTAL is kept but made local to sheet 2, B's first sheet in the
  // merge, while Other stays global and its formula text is unchanged.
  const std::vector<std::string> expected = {"Total@-=Dados!$B$1", "_xlnm.Print_Area@1=Resumo!$A$1",
                                             "TOTAL@2=Extra!$B$3", "_xlnm.Print_Area@3=Extra!$B$3",
                                             "Other@-=DADOS!$A$1"};
  EXPECT_EQ(names, expected);
  // The merged workbook carries no calculation chain.
  EXPECT_FALSE(qm::TZipReader(dir / "m.xlsx").has("xl/calcChain.xml"));
}

// sheetName takes the names already used, the sheet's own name and its position counted from 1; a
// clash ignores case, and the fallback is "Sheet" plus the position, or the next number that is
// free.
TEST(WorkbookMergeNames, ASheetKeepsItsNameWhileFreeElseTakesTheFirstFreeSheetName) {
  struct Case {
    const char* description;
    std::vector<std::string> others;
    std::string own;
    std::size_t count;
    std::string expected;
  };
  const Case cases[] = {
      {"a free name is kept", {"Dados"}, "Resumo", 2, "Resumo"},
      {"the first sheet keeps its name", {}, "Sheet1", 1, "Sheet1"},
      {"a name taken in other letters gives Sheet and the count", {"dados"}, "DADOS", 3, "Sheet3"},
      {"a taken fallback gives the next free Sheet name", {"Dados", "Sheet3", "sheet4"}, "dados", 3, "Sheet5"},
      {"a name Excel refuses gives Sheet and the count", {"A"}, "a/b", 2, "Sheet2"},
      {"accented names compare without regard to case", {"AÇÃO"}, "ação", 2, "Sheet2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    EXPECT_EQ(qm::TWorkbookMerge::sheetName(c.others, c.own, c.count), c.expected);
  }
  // SheetExists ignores case: RESUMO finds Resumo, a longer name does not match, and an empty list
  // finds nothing.
  EXPECT_TRUE(qm::TConvert::SheetExists({"Plan1", "Resumo"}, "RESUMO"));
  EXPECT_FALSE(qm::TConvert::SheetExists({"Plan1", "Resumo"}, "Resumo2"));
  EXPECT_FALSE(qm::TConvert::SheetExists({}, "Plan1"));
}

TEST_F(WorkbookMerge, ADamagedSourceIsNamedAndLeavesNothingBehind) {
  struct Case {
    const char* description;
    std::function<void(const fs::path&)> make;
  };
  const Case cases[] = {
      {"bytes that are no package", [](const fs::path& p) { qmtest::writeFile(p, "not a workbook at all"); }},
      {"a package cut short",
       [](const fs::path& p) {
         makeBook(p, bookB());
         const std::string bytes = qmtest::readFile(p);
         qmtest::writeFile(p, bytes.substr(0, bytes.size() / 2));
       }},
      {"a sheet whose XML is not well formed",
       [](const fs::path& p) {
         BookSpec b = bookB();
         // The row is never closed, so the sheet's XML is not well formed.
         b.sheets[1].second = "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></sheetData>";
         makeBook(p, b);
       }},
      {"a cell naming a shared string the table does not have",
       [](const fs::path& p) {
         BookSpec b = bookB();
         // B's table holds two strings, 0 and 1, so index 7 names none.
         b.sheets[1].second = "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>7</v></c></row></sheetData>";
         makeBook(p, b);
       }},
      {"a package without a workbook",
       [](const fs::path& p) {
         qm::TZipWriter zip(p);
         zip.add("hello.txt", "hi");
         zip.close();
       }},
      {"a workbook without sheets",
       [](const fs::path& p) {
         BookSpec b = bookB();
         b.sheets.clear();
         makeBook(p, b);
       }},
  };
  // The first source is always good, so each case fails only on the second one.
  makeBook(dir / "a.xlsx", bookA());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    const fs::path bad = dir / "bad source.xlsx";
    c.make(bad);
    // create_directories does nothing when the folder already exists, so every case reuses the
    // same output folder.
    fs::create_directories(dir / "out");
    try {
      merge({dir / "a.xlsx", bad}, dir / "out" / "m.xlsx");
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      // The error's text has to contain the damaged file's full path, spaces included.
      EXPECT_NE(std::string(e.what()).find(bad.string()), std::string::npos) << e.what();
    }
    // Whether the merge fails at the second source's read or at its save, no finished or temporary
    // file is left in the output folder.
    EXPECT_TRUE(leftovers(dir / "out").empty());
    const std::vector<std::string> lines = view.texts();
    ASSERT_FALSE(lines.empty());
    // The log accumulates over the cases; its last line is a save line, so no line was logged
    // after it.
    EXPECT_NE(lines.back().find("Salvando o arquivo... "), std::string::npos);
    // Removed so the next case builds its damaged source from nothing.
    fs::remove(bad);
  }
}

TEST_F(WorkbookMerge, AnExistingFileKeepsItsNameAndTheMergeTakesTheNextFree) {
  makeBook(dir / "a.xlsx", bookA());
  qmtest::writeFile(dir / "m.xlsx", "mine");
  std::vector<fs::path> written;
  conv.gOnFileWritten = [&](const fs::path& p) { written.push_back(p); };
  merge({dir / "a.xlsx"}, dir / "m.xlsx");
  // The file already there keeps its bytes, and the merge is written under another name, which the
  // callback reports.
  EXPECT_EQ(qmtest::readFile(dir / "m.xlsx"), "mine");
  ASSERT_EQ(written.size(), 1u);
  EXPECT_NE(written[0], dir / "m.xlsx");
  EXPECT_EQ(readBook(written[0]).size(), 2u);
  // The save names the file written, and the last line says why it is not the name asked for.
  const auto texts = view.texts();
  ASSERT_GE(texts.size(), 2u);
  // The line before last is the save, with the name written; the last line names the file asked
  // for and the name used.
  EXPECT_NE(texts[texts.size() - 2].find(written[0].string()), std::string::npos);
  EXPECT_NE(texts.back().find("m.xlsx já existe; a fusão foi salva como " + written[0].filename().string()),
            std::string::npos)
      << texts.back();
}

TEST_F(WorkbookMerge, AnEmptyListIsRefused) {
  // A list of blank lines holds no source, so the merge throws before any file is made.
  EXPECT_THROW(conv.MergeExcelFiles("\r\n  \r\n", dir / "m.xlsx"), std::runtime_error);
  EXPECT_FALSE(fs::exists(dir / "m.xlsx"));
}

// Workbooks written by other programs: each sheet of the merge holds what
// the sheet of its workbook held, cell by cell.
TEST_F(WorkbookMerge, RealWorkbooksKeepEveryCellOfEverySheet) {
  const fs::path real = fs::path(QM_FIXTURES_DIR) / "xlsx";
  const std::vector<std::string> names = {
      "calamine_merged_range.xlsx",     "calamine_picture.xlsx",          "calamine_temperature-table.xlsx",
      "calamine_hyperlinks.xlsx",       "calamine_richtext-namespaced.xlsx", "calamine_nonstandard-xml-ns-prefix.xlsx",
      "calamine_issue_530.xlsx",        "calamine_minimal_package.xlsx",  "calamine_any_sheets.xlsx",
      "calamine_strict_iso_paths.xlsx", "calamine_rph.xlsx",              "calamine_errors.xlsx",
      "xlsx2csv_sheets.xlsx",           "xlsx2csv_empty_row.xlsx",        "xlsx2csv_input-weird.xlsx",
      "csvkit_ne_1033_data.xlsx",       "xlsx2csv_hyperlinks.xlsm",       "calamine_has_x000D_.xlsx"};
  std::vector<fs::path> sources;
  std::vector<std::pair<std::string, std::map<std::string, Cell>>> expected;
  for (const std::string& n : names) {
    const fs::path p = real / n;
    // A missing fixture is skipped, so the test merges whatever real workbooks are present and
    // skips itself when none are.
    if (!fs::exists(p)) continue;
    sources.push_back(p);
    // The expected sheets are the sources read one by one, in the order they are merged.
    for (auto& s : readBook(p)) expected.push_back(std::move(s));
  }
  if (sources.empty()) GTEST_SKIP() << "no real workbooks here";
  merge(sources, dir / "m.xlsx");
  const auto book = readBook(dir / "m.xlsx");
  ASSERT_EQ(book.size(), expected.size());
  for (std::size_t i = 0; i < book.size(); ++i) {
    SCOPED_TRACE(expected[i].first);
    // Sizes are compared first so that a merged sheet with extra cells fails as well as one
    // missing cells.
    ASSERT_EQ(book[i].second.size(), expected[i].second.size());
    for (const auto& [ref, cell] : expected[i].second) {
      ASSERT_TRUE(book[i].second.count(ref)) << ref;
      EXPECT_EQ(book[i].second.at(ref).value, cell.value) << ref;
      EXPECT_EQ(book[i].second.at(ref).date, cell.date) << ref;
    }
  }
  // Every part the relationships name is in the package, with a content type.
  qm::TZipReader zip(dir / "m.xlsx");
  const std::string types = zip.read("[Content_Types].xml");
  for (const std::string& name : zip.names()) {
    if (name.find("_rels/") == std::string::npos) continue;
    // The part a relationships file belongs to: its folder with "_rels/" and the trailing ".rels"
    // taken out, so "xl/_rels/workbook.xml.rels" gives "xl/workbook.xml".
    const std::string source = name.substr(0, name.find("_rels/")) +
                               name.substr(name.find("_rels/") + 6, name.size() - name.find("_rels/") - 6 - 5);
    pugi::xml_document rels;
    const std::string bytes = zip.read(name);
    ASSERT_TRUE(rels.load_buffer(bytes.data(), bytes.size()));
    for (auto r : rels.child("Relationships").children("Relationship")) {
      // External targets such as web links are not parts of the package, so they are not looked
      // for.
      if (std::string(r.attribute("TargetMode").value()) == "External") continue;
      // The root "_rels/.rels" resolves its targets from the package root, so it is given an empty
      // source.
      const std::string part = qm::TXlsxReader::resolveTarget(name.find("_rels/.rels") == 0 ? "" : source,
                                                              r.attribute("Target").value());
      EXPECT_TRUE(zip.has(part)) << name << " names " << part;
      // Every XML part needs an Override in the content types, docProps/app.xml being the only one
      // exempted here.
      if (part.ends_with(".xml") && part != "docProps/app.xml") {
        EXPECT_NE(types.find("/" + part + "\""), std::string::npos) << part;
      }
    }
  }
}

}  // namespace

namespace {

// Tables come along, each with a number and a name of its own in the merged workbook.
TEST_F(WorkbookMerge, TablesTakeNumbersAndNamesOfTheirOwn) {
  const fs::path book = fs::path(QM_FIXTURES_DIR) / "xlsx" / "calamine_temperature-table.xlsx";
  if (!fs::exists(book)) GTEST_SKIP() << "no workbook with tables here";
  // The same workbook twice, so each of its tables meets a copy of itself with the same id and
  // name.
  merge({book, book}, dir / "m.xlsx");
  qm::TZipReader zip(dir / "m.xlsx");
  std::vector<std::string> ids, names;
  for (const std::string& part : zip.names()) {
    if (!part.starts_with("xl/tables/") || !part.ends_with(".xml")) continue;
    pugi::xml_document doc;
    const std::string bytes = zip.read(part);
    ASSERT_TRUE(doc.load_buffer(bytes.data(), bytes.size()));
    // Ids must be 1 to 4 with no repeat, and the second copy of a name takes "_2".
    ids.push_back(doc.child("table").attribute("id").value());
    names.push_back(doc.child("table").attribute("displayName").value());
    // A table's name and displayName stay equal after renaming.
    EXPECT_STREQ(doc.child("table").attribute("name").value(), names.back().c_str());
  }
  std::sort(ids.begin(), ids.end());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(names, (std::vector<std::string>{"OtherTable", "OtherTable_2", "Temperature", "Temperature_2"}));
  // Each of the four merged sheets keeps its reference to its own table part.
  for (int i = 1; i <= 4; ++i) {
    const std::string sheet = zip.read("xl/worksheets/sheet" + std::to_string(i) + ".xml");
    EXPECT_NE(sheet.find("<tablePart r:id="), std::string::npos) << i;
  }
  EXPECT_EQ(readBook(dir / "m.xlsx").size(), 4u);
}

}  // namespace

namespace {

// What a sheet draws on comes along when it can; what cannot goes with the
// elements that name it, so that the package names no part it lacks.
TEST_F(WorkbookMerge, PartsASheetDrawsOnComeAlongOrGoWithWhatNamesThem) {
  BookSpec b = bookB();
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  // On Extra, B's second sheet: an external hyperlink, a pageSetup whose r:id names a pivot table
  // part, a drawing that exists, a legacyDrawing whose part is missing, and an OLE object.
  b.sheets[1].second =
      "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c></row></sheetData>"
      "<hyperlinks><hyperlink ref=\"A1\" r:id=\"rLink\"/></hyperlinks>"
      "<pageSetup orientation=\"landscape\" r:id=\"rPrinter\"/>"
      "<drawing r:id=\"rDrawing\"/><legacyDrawing r:id=\"rMissing\"/>"
      "<oleObjects><oleObject progId=\"Package\" shapeId=\"1025\" r:id=\"rOle\"/></oleObjects>";
  b.sheetRels[1] =
      "<Relationship Id=\"rLink\" Type=\"" + rel + "hyperlink\" Target=\"https://example.org/a?b=1&amp;c=2\" "
      "TargetMode=\"External\"/>"
      "<Relationship Id=\"rPrinter\" Type=\"" + rel + "pivotTable\" Target=\"../pivotTables/p1.xml\"/>"
      "<Relationship Id=\"rDrawing\" Type=\"" + rel + "drawing\" Target=\"../drawings/drawing1.xml\"/>"
      "<Relationship Id=\"rMissing\" Type=\"" + rel + "vmlDrawing\" Target=\"../drawings/none.vml\"/>"
      "<Relationship Id=\"rOle\" Type=\"" + rel + "oleObject\" Target=\"../embeddings/o.bin\"/>";
  // The drawing has its own relationships pointing to an image, so copying the drawing also means
  // copying the image and rewriting that link.
  b.parts = {{"xl/drawings/drawing1.xml", "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\"/>"},
             {"xl/drawings/_rels/drawing1.xml.rels",
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rImg\" Type=\"" + rel + "image\" Target=\"../media/image1.png\"/></Relationships>"},
             {"xl/media/image1.png", "\x89PNG not really"},
             {"xl/pivotTables/p1.xml", "<pivotTableDefinition/>"},
             {"xl/embeddings/o.bin", "ole"}};
  // The image gets its content type from a Default for its extension and the drawing from an
  // Override.
  b.types = "<Default Extension=\"png\" ContentType=\"image/png\"/>"
            "<Override PartName=\"/xl/drawings/drawing1.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.drawing+xml\"/>";
  makeBook(dir / "a.xlsx", bookA());
  makeBook(dir / "b.xlsx", b);
  // A and B give the merge sheets 1 to 4 and c.xlsx gives 5 and 6, so Extra lands as sheet4 and
  // again as sheet6, and the checks below cover both.
  makeBook(dir / "c.xlsx", b);  // the same parts again: copied under names of their own
  merge({dir / "a.xlsx", dir / "b.xlsx", dir / "c.xlsx"}, dir / "m.xlsx");
  qm::TZipReader zip(dir / "m.xlsx");
  for (const char* sheet : {"xl/worksheets/sheet4.xml", "xl/worksheets/sheet6.xml"}) {
    SCOPED_TRACE(sheet);
    const std::string xml = zip.read(sheet);
    EXPECT_NE(xml.find("<hyperlink ref=\"A1\" r:id=\"rLink\"/>"), std::string::npos);
    // The pageSetup is kept without its r:id, because the pivot table it names is not copied.
    EXPECT_NE(xml.find("<pageSetup orientation=\"landscape\"/>"), std::string::npos);
    EXPECT_NE(xml.find("<drawing r:id=\"rDrawing\"/>"), std::string::npos);
    // The legacyDrawing, whose target is missing, and the OLE object, whose part is not copied,
    // are dropped together with their elements.
    EXPECT_EQ(xml.find("legacyDrawing"), std::string::npos);
    EXPECT_EQ(xml.find("oleObject"), std::string::npos);
  }
  const std::string rels4 = zip.read("xl/worksheets/_rels/sheet4.xml.rels");
  EXPECT_NE(rels4.find("https://example.org/a?b=1&amp;c=2"), std::string::npos);
  EXPECT_NE(rels4.find("TargetMode=\"External\""), std::string::npos);
  // Relationships whose parts are not copied are dropped from the sheet's relationships as well.
  EXPECT_EQ(rels4.find("rPrinter"), std::string::npos);
  EXPECT_EQ(rels4.find("rOle"), std::string::npos);
  EXPECT_TRUE(zip.has("xl/drawings/drawing1.xml"));
  EXPECT_TRUE(zip.has("xl/drawings/drawing1_2.xml"));
  EXPECT_TRUE(zip.has("xl/media/image1.png"));
  EXPECT_TRUE(zip.has("xl/media/image1_2.png"));
  // The second copy of the drawing points to the second copy of the image, not to the first one.
  EXPECT_NE(zip.read("xl/drawings/_rels/drawing1_2.xml.rels").find("Target=\"../media/image1_2.png\""),
            std::string::npos);
  EXPECT_FALSE(zip.has("xl/pivotTables/p1.xml"));
  EXPECT_FALSE(zip.has("xl/embeddings/o.bin"));
  const std::string types = zip.read("[Content_Types].xml");
  // The renamed image gets an Override of its own with the image's content type.
  EXPECT_NE(types.find("PartName=\"/xl/media/image1_2.png\" ContentType=\"image/png\""), std::string::npos);
  // Dropping parts and elements leaves every sheet in place: two from each of the three workbooks.
  EXPECT_EQ(readBook(dir / "m.xlsx").size(), 6u);
}

}  // namespace
