// Word documents merged into one at the package level: built here as small
// packages, merged, then read back by the package itself, by the program's
// own Word reader and by LibreOffice.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/TMemoLog.h"
#include "engine/TConvert.h"
#include "outside/TChildProcess.h"
#include "outside/TLibreOffice.h"
#include "outside/TZipReader.h"
#include "outside/TZipWriter.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Namespace of WordprocessingML elements, declared as w: on the root of every part writeSource
// makes.
const std::string kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
// Namespace of relationship references, declared as r: so that r:id and r:embed attributes
// resolve.
const std::string kR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// Prefix of relationship types: writeSource appends a kind such as "styles", "header" or "image"
// to it, so the kind given to its part lambda must be a real type name.
const std::string kRelTypes = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// A source document: its body (without the last section), and the parts
// around it that the test gives it.
struct TSourceParts {
  // Paragraphs and tables placed in w:body before the section in sect.
  std::string body{};
  std::string styles{};     // w:style elements; no styles part when empty
  std::string numbering{};  // children of w:numbering; no list part when empty
  std::string footnotes{};  // w:footnote elements; no notes part when empty
  std::string header{};     // children of w:hdr; no header when empty
  std::map<std::string, std::string> media{};  // name in word/media -> bytes, related as rIdImg<n> in order
  // Last section of the body, written after body; when header is set, writeSource puts a header
  // reference inside it.
  std::string sect = "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr>";
};

// A body paragraph with one run holding text as given, so text may carry markup; an empty style
// leaves out w:pPr, and the paragraph then takes the source's default style.
std::string para(const std::string& text, const std::string& style = {}) {
  std::string p = "<w:p>";
  if (!style.empty()) p += "<w:pPr><w:pStyle w:val=\"" + style + "\"/></w:pPr>";
  return p + "<w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

// A paragraph on level 0 of list numId, which must match a w:num made by list.
std::string listItem(const std::string& text, int numId) {
  return "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"" + std::to_string(numId) +
         "\"/></w:numPr></w:pPr><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

// One inline picture whose blip refers to relationship rel and whose drawing id is id; the a: and
// pic: prefixes are declared inline, while r: and wp: come from the w:document root that
// writeSource writes.
std::string picture(const std::string& rel, int id) {
  return "<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"914400\" cy=\"914400\"/><wp:docPr id=\"" +
         std::to_string(id) +
         "\" name=\"Picture\"/><a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
         "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
         "<pic:pic xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:nvPicPr>"
         "<pic:cNvPr id=\"0\" name=\"image.png\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"" +
         rel +
         "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
         "<a:ext cx=\"914400\" cy=\"914400\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr>"
         "</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>";
}

// A PNG of one pixel of the given grey, made valid so that LibreOffice shows it.
std::string png(unsigned char grey) {
  // Fixed signature every PNG file begins with.
  static const unsigned char head[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // CRC-32 as PNG chunks carry it, computed bit by bit with the reflected polynomial and a final
  // inversion.
  auto crc = [](const std::string& s) {
    unsigned long c = 0xFFFFFFFFul;
    for (unsigned char b : s) {
      c ^= b;
      // 0ul - (c & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
      // XORed in only for a 1 bit, with no branch.
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320ul & (0ul - (c & 1)));
    }
    return c ^ 0xFFFFFFFFul;
  };
  // Big-endian 32-bit value, as PNG stores lengths and CRCs: 0x01020304 becomes the bytes 01 02 03
  // 04.
  auto be32 = [](unsigned long v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
    return s;
  };
  // A chunk is the data's length, the type, the data, then the CRC of type and data only, not of
  // the length; IEND's empty data gives length 0.
  auto chunk = [&](const std::string& type, const std::string& data) {
    return be32(data.size()) + type + data + be32(crc(type + data));
  };
  // Header of an image one pixel wide and one high, followed by fixed header bytes.
  const std::string ihdr = be32(1) + be32(1) + std::string("\x08\x00\x00\x00\x00", 5);
  // A stored zlib block of the one row: filter byte 0 and the grey.
  std::string raw = std::string("\x00", 1) + static_cast<char>(grey);
  // Adler-32 of the raw row, which a zlib stream must end with; both sums are kept modulo 65521.
  unsigned long a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  // The fixed bytes frame raw as one stored zlib block, so no compressor is needed; the checksum
  // follows big-endian, b in the high half.
  const std::string idat = std::string("\x78\x01\x01\x02\x00\xFD\xFF", 7) + raw + be32((b << 16) | a);
  return std::string(reinterpret_cast<const char*>(head), 8) + chunk("IHDR", ihdr) + chunk("IDAT", idat) +
         chunk("IEND", "");
}

// Writes a minimal Word package to file: content types and document relationships grow in types
// and rels as each optional part is added, and both are written only after every part is known,
// followed by the root relationships and close.
void writeSource(const fs::path& file, const TSourceParts& parts) {
  qm::TZipWriter zip(file);
  // Defaults cover every .rels, .xml and .png part; each optional part adds an Override to this
  // text.
  std::string types =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/><Default Extension=\"png\" ContentType=\"image/png\"/>"
      "<Override PartName=\"/word/document.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>";
  std::string rels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  // Adds word/name, its content type, and a relationship with id "rId" + kind; the header's id is
  // therefore rIdheader, which the section reference below relies on.
  auto part = [&](const std::string& name, const std::string& kind, const std::string& type, const std::string& xml) {
    zip.add("word/" + name, xml);
    types += "<Override PartName=\"/word/" + name + "\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml." + type + "+xml\"/>";
    rels += "<Relationship Id=\"rId" + kind + "\" Type=\"" + kRelTypes + kind + "\" Target=\"" + name + "\"/>";
  };
  // Each part's root declares w: and r:, so the fragments the tests pass can use both prefixes.
  const std::string ns = " xmlns:w=\"" + kW + "\" xmlns:r=\"" + kR + "\"";
  // Only parts given text are written, so a source with no styles has neither a styles part nor
  // its relationship.
  if (!parts.styles.empty()) part("styles.xml", "styles", "styles", "<w:styles" + ns + ">" + parts.styles + "</w:styles>");
  if (!parts.numbering.empty())
    part("numbering.xml", "numbering", "numbering", "<w:numbering" + ns + ">" + parts.numbering + "</w:numbering>");
  if (!parts.footnotes.empty())
    part("footnotes.xml", "footnotes", "footnotes", "<w:footnotes" + ns + ">" + parts.footnotes + "</w:footnotes>");
  if (!parts.header.empty()) part("header1.xml", "header", "header", "<w:hdr" + ns + ">" + parts.header + "</w:hdr>");
  // Media ids count from 1 in the map's key order: with files b.png and a.png, a.png gets rIdImg1.
  int n = 0;
  for (const auto& [name, bytes] : parts.media) {
    zip.add("word/media/" + name, bytes);
    rels += "<Relationship Id=\"rIdImg" + std::to_string(++n) + "\" Type=\"" + kRelTypes + "image\" Target=\"media/" +
            name + "\"/>";
  }
  std::string sect = parts.sect;
  // The header reference goes right after the first '>', so it becomes the first child of
  // w:sectPr: with the default sect, between <w:sectPr> and <w:pgSz.
  if (!parts.header.empty()) sect.replace(sect.find('>') + 1, 0, "<w:headerReference w:type=\"default\" r:id=\"rIdheader\"/>");
  // The body's last child is sect, the section of the whole document as Word reads it.
  zip.add("word/document.xml",
          "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document" + ns +
              " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\"><w:body>" +
              parts.body + sect + "</w:body></w:document>");
  zip.add("word/_rels/document.xml.rels", rels + "</Relationships>");
  zip.add("[Content_Types].xml", types + "</Types>");
  zip.add("_rels/.rels",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
          "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" +
              kRelTypes + "officeDocument\" Target=\"word/document.xml\"/></Relationships>");
  zip.close();
}

// A paragraph style whose name equals its id, with props as its run properties; isDefault marks it
// as the source's default paragraph style.
std::string style(const std::string& id, const std::string& props, bool isDefault = false) {
  return "<w:style w:type=\"paragraph\"" + std::string(isDefault ? " w:default=\"1\"" : "") + " w:styleId=\"" + id +
         "\"><w:name w:val=\"" + id + "\"/><w:rPr>" + props + "</w:rPr></w:style>";
}

// One list definition with a single level starting at 1 in format, plus a w:num instance numId
// pointing at it; every list made here has the same nsid, so two sources collide on it unless the
// merge changes one.
std::string list(int abstractId, int numId, const std::string& format) {
  return "<w:abstractNum w:abstractNumId=\"" + std::to_string(abstractId) +
         "\"><w:nsid w:val=\"1A2B3C4D\"/><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"" + format +
         "\"/><w:lvlText w:val=\"%1.\"/><w:lvlJc w:val=\"left\"/><w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr>"
         "</w:lvl></w:abstractNum><w:num w:numId=\"" +
         std::to_string(numId) + "\"><w:abstractNumId w:val=\"" + std::to_string(abstractId) + "\"/></w:num>";
}

// What a merged package holds, read back part by part.
struct TMerged {
  // Loads the document, its relationships and the content types; EXPECT rather than ASSERT lets a
  // test go on and report its own checks when a part fails to parse.
  explicit TMerged(const fs::path& file) : zip(file) {
    EXPECT_TRUE(document.load_string(zip.read("word/document.xml").c_str()));
    EXPECT_TRUE(rels.load_string(zip.read("word/_rels/document.xml.rels").c_str()));
    EXPECT_TRUE(types.load_string(zip.read("[Content_Types].xml").c_str()));
  }
  // pugixml's XPath compares names as written, prefix included, so the queries rely on the merged
  // XML using the w:, a: and wp: prefixes.
  pugi::xpath_node_set all(const char* xpath) const { return document.select_nodes(xpath); }
  // The part a relationship id of the document points at.
  std::string target(const std::string& id) const {
    // Relationship targets are relative to word/, hence the prefix; an unknown id gives an empty
    // name.
    for (const pugi::xml_node& r : rels.child("Relationships").children("Relationship"))
      if (id == r.attribute("Id").value()) return std::string("word/") + r.attribute("Target").value();
    return {};
  }
  // A missing part reads as empty, so a comparison fails instead of the reader throwing.
  std::string part(const std::string& name) const { return zip.has(name) ? zip.read(name) : std::string(); }
  qm::TZipReader zip;
  pugi::xml_document document, rels, types;
};

// Texts of the body's own paragraphs in order, each its w:t runs joined; paragraphs with no text,
// such as those only holding a section or a bookmark, are skipped.
std::vector<std::string> paragraphTexts(const TMerged& m) {
  std::vector<std::string> out;
  for (const auto& p : m.all("//w:body/w:p")) {
    std::string s;
    for (const auto& t : p.node().select_nodes(".//w:t")) s += t.node().text().get();
    if (!s.empty()) out.push_back(s);
  }
  return out;
}

// Each test gets its own folder, and the converter logs into a memory view with a fixed clock so
// that log lines can be compared.
class WordMerge : public ::testing::Test {
 protected:
  void SetUp() override {
    log.bind(&view);
    log.setClock([] { return std::string("10:00"); });
    conv.gLog = &log;
  }
  fs::path source(const std::string& name, const TSourceParts& parts) {
    const fs::path p = dir / name;
    writeSource(p, parts);
    return p;
  }
  // MergeWordFiles takes its sources as text, one CRLF-ended path per line; the path returned is
  // the one asked for, even where the merge lands under another name.
  fs::path merge(const std::vector<fs::path>& sources, const std::string& name = "merged.docx") {
    std::string listText;
    for (const fs::path& p : sources) listText += p.string() + "\r\n";
    const fs::path dest = dir / name;
    conv.MergeWordFiles(listText, dest);
    return dest;
  }
  // The merged document as LibreOffice prints it: its pages and their text.
  std::pair<int, std::string> rendered(const fs::path& doc) {
    qmtest::TempDir work;
    const fs::path pdf = qm::TLibreOffice::convert(doc, "pdf", work.path());
    qm::TChildProcess info({"pdfinfo", pdf.string()});
    EXPECT_EQ(info.run(), 0);
    int pages = 0;
    const std::string& o = info.output();
    // stoi skips the spaces after "Pages:" and stops at the line break.
    if (const std::size_t at = o.find("Pages:"); at != std::string::npos) pages = std::stoi(o.substr(at + 6));
    qm::TChildProcess text({"pdftotext", "-layout", pdf.string(), (work.path() / "text.txt").string()});
    EXPECT_EQ(text.run(), 0);
    return {pages, qmtest::readFile(work.path() / "text.txt")};
  }

  qmtest::TempDir dir;
  qmtest::MemoryLogView view;
  qm::TMemoLog log;
  qm::TConvert conv;
};

TEST_F(WordMerge, ThreeDocumentsInOrderEachFromANewPage) {
  const fs::path a = source("a.docx", {.body = para("Alpha one") + para("Alpha two")});
  TSourceParts landscape{.body = para("Beta")};
  // The second source is landscape and asks for a continuous section, which the merge must turn
  // into a new page.
  landscape.sect = "<w:sectPr><w:pgSz w:w=\"16838\" w:h=\"11906\" w:orient=\"landscape\"/><w:type w:val=\"continuous\"/></w:sectPr>";
  const fs::path b = source("b.docx", landscape);
  const fs::path c = source("c.docx", {.body = para("Gamma")});
  const fs::path out = merge({a, b, c});

  TMerged m(out);
  EXPECT_EQ(paragraphTexts(m), (std::vector<std::string>{"Alpha one", "Alpha two", "Beta", "Gamma"}));
  // Two breaks between the three: the first two sources end their last
  // paragraph with their own section, the last one's ends the document.
  const auto inner = m.all("//w:body/w:p/w:pPr/w:sectPr");
  // The inner sections are those of a and b, carried on their last paragraphs.
  ASSERT_EQ(inner.size(), 2u);
  EXPECT_STREQ(inner[1].node().child("w:pgSz").attribute("w:orient").value(), "landscape");
  // b's section keeps its orientation but its continuous type becomes nextPage.
  EXPECT_STREQ(inner[1].node().child("w:type").attribute("w:val").value(), "nextPage");
  // The body's own section is c's, and it too starts a new page.
  EXPECT_STREQ(m.all("//w:body/w:sectPr/w:type")[0].node().attribute("w:val").value(), "nextPage");
  EXPECT_EQ(m.all("//w:body/w:sectPr").size(), 1u);

  // The program's own reader reads it.
  EXPECT_EQ(conv.WordGetText(out.string()), "Alpha one\r\nAlpha two\r\nBeta\r\nGamma\r\n");
  // LibreOffice shows three pages, in order.
  const auto [pages, text] = rendered(out);
  // One page per source, since each starts a new page and each is short.
  EXPECT_EQ(pages, 3);
  const std::size_t alpha = text.find("Alpha two"), beta = text.find("Beta"), gamma = text.find("Gamma");
  EXPECT_NE(alpha, std::string::npos);
  EXPECT_LT(alpha, beta);
  EXPECT_LT(beta, gamma);
  EXPECT_NE(gamma, std::string::npos);

  const auto lines = view.texts();
  // The log names each source as it is taken in; here b's line is looked for.
  EXPECT_NE(std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find("Incluindo " + b.string()) != std::string::npos; }), lines.end());
}

TEST_F(WordMerge, PicturesOfTwoSourcesStayApart) {
  // Two different greys, so that swapped or shared pictures show as unequal bytes.
  const std::string grey = png(0x40), white = png(0xF0);
  // Both sources use the same relationship id and the same media name; the merge must keep their
  // pictures apart.
  const fs::path a = source("a.docx", {.body = para("One") + picture("rIdImg1", 1), .media = {{"image1.png", grey}}});
  const fs::path b = source("b.docx", {.body = para("Two") + picture("rIdImg1", 1), .media = {{"image1.png", white}}});
  TMerged m(merge({a, b}));

  const auto blips = m.all("//a:blip");
  ASSERT_EQ(blips.size(), 2u);
  const std::string first = m.target(blips[0].node().attribute("r:embed").value());
  const std::string second = m.target(blips[1].node().attribute("r:embed").value());
  EXPECT_NE(first, second);
  EXPECT_EQ(m.part(first), grey);
  EXPECT_EQ(m.part(second), white);
  // Drawing ids are the document's own, once each.
  std::set<std::string> ids;
  // Both sources give their drawing id 1; after the merge the ids must differ.
  for (const auto& d : m.all("//wp:docPr")) ids.insert(d.node().attribute("id").value());
  EXPECT_EQ(ids.size(), 2u);
  // Every relationship of the document points at a part it holds, and every
  // part has a content type.
  for (const pugi::xml_node& r : m.rels.child("Relationships").children("Relationship"))
    EXPECT_TRUE(m.zip.has(std::string("word/") + r.attribute("Target").value())) << r.attribute("Target").value();
  // local-name() matches the Default element whatever prefix it is written with.
  EXPECT_TRUE(m.types.select_node("//*[local-name()='Default'][@Extension='png'][@ContentType='image/png']"));
}

TEST_F(WordMerge, StylesOfTheSameIdKeepEachSourcesLook) {
  // a's defaults (Calibri) and a default Normal of size 22.
  const std::string normalA = "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Calibri\" w:hAnsi=\"Calibri\"/>"
                              "</w:rPr></w:rPrDefault></w:docDefaults>" +
                              style("Normal", "<w:sz w:val=\"22\"/>", true);
  // The third source's defaults are not the document's: its styles carry them.
  const std::string defaultsC = "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Courier New\" "
                                "w:hAnsi=\"Courier New\"/><w:sz w:val=\"30\"/></w:rPr></w:rPrDefault></w:docDefaults>";
  // a's Big is red; Same is italic in both a and b, so it can be shared.
  const fs::path a = source("a.docx", {.body = para("Red title", "Big") + para("Plain A") + para("Same A", "Same"),
                                       .styles = normalA + style("Big", "<w:color w:val=\"FF0000\"/>") +
                                                 style("Same", "<w:i/>")});
  const fs::path b = source("b.docx", {.body = para("Blue title", "Big") + para("Plain B") + para("Same B", "Same"),
                                       .styles = normalA.substr(0, normalA.find("<w:style")) +
                                                 style("Normal", "<w:sz w:val=\"40\"/>", true) +
                                                 style("Big", "<w:color w:val=\"0000FF\"/>") + style("Same", "<w:i/>")});
  // c's defaults differ from the document's and its Normal has no properties of its own.
  const fs::path c = source("c.docx", {.body = para("Plain C"), .styles = defaultsC + style("Normal", "", true)});
  TMerged m(merge({a, b, c}));
  pugi::xml_document styles;
  ASSERT_TRUE(styles.load_string(m.part("word/styles.xml").c_str()));
  auto colorOf = [&](const std::string& id) {
    return std::string(styles.select_node(("//w:style[@w:styleId='" + id + "']/w:rPr/w:color").c_str()).node().attribute("w:val").value());
  };
  const auto styled = m.all("//w:body/w:p/w:pPr/w:pStyle");
  std::vector<std::string> used;
  for (const auto& s : styled) used.emplace_back(s.node().attribute("w:val").value());
  // Red stays with the first, blue with the second; the same "Same" is shared.
  ASSERT_EQ(used.size(), 6u);
  EXPECT_EQ(used[0], "Big");
  EXPECT_EQ(colorOf(used[0]), "FF0000");
  EXPECT_EQ(used[1], "Same");
  // b's Big differs from a's, so it gets another id.
  EXPECT_NE(used[2], "Big");
  EXPECT_EQ(colorOf(used[2]), "0000FF");
  EXPECT_EQ(styles.select_nodes("//w:style[@w:styleId='Same']").size(), 1u);
  EXPECT_EQ(used[4], "Same");
  // The second source's plain paragraph keeps its own default style, not the first's.
  EXPECT_NE(used[3], "Normal");
  EXPECT_TRUE(styles.select_node(("//w:style[@w:styleId='" + used[3] + "']/w:rPr/w:sz[@w:val='40']").c_str()));
  // Only one default style remains, a's Normal.
  EXPECT_EQ(styles.select_nodes("//w:style[@w:default='1']").size(), 1u);
  // c's Normal is renamed, and c's defaults are folded into its run properties.
  EXPECT_EQ(used[5], "Normal-3");
  const pugi::xml_node folded = styles.select_node("//w:style[@w:styleId='Normal-3']/w:rPr").node();
  EXPECT_STREQ(folded.child("w:rFonts").attribute("w:ascii").value(), "Courier New");
  EXPECT_STREQ(folded.first_child().name(), "w:rFonts");  // in the order Word requires
  EXPECT_STREQ(folded.child("w:sz").attribute("w:val").value(), "30");
  // pugixml gives an empty name for a node that is absent, so this checks that Normal holds no
  // fonts.
  EXPECT_STREQ(styles.select_node("//w:style[@w:styleId='Normal']/w:rPr/w:rFonts").node().name(), "");
  EXPECT_EQ(styles.select_nodes("//w:docDefaults").size(), 1u);
  // The document keeps a's defaults.
  EXPECT_STREQ(styles.select_node("//w:docDefaults//w:rFonts").node().attribute("w:ascii").value(), "Calibri");
  // Names stay apart too, for Word takes a style by its name.
  std::set<std::string> names;
  for (const auto& n : styles.select_nodes("//w:style/w:name")) EXPECT_TRUE(names.insert(n.node().attribute("w:val").value()).second);
}

TEST_F(WordMerge, ListsOfTwoSourcesKeepTheirOwnNumbering) {
  // Both sources use numId 1 and abstractNum 0, with the same nsid.
  const fs::path a = source("a.docx", {.body = listItem("first A", 1) + listItem("second A", 1),
                                       .numbering = list(0, 1, "decimal")});
  const fs::path b = source("b.docx", {.body = listItem("first B", 1) + listItem("second B", 1) + listItem("third B", 1),
                                       .numbering = list(0, 1, "upperRoman")});
  const fs::path out = merge({a, b});
  TMerged m(out);
  pugi::xml_document numbering;
  ASSERT_TRUE(numbering.load_string(m.part("word/numbering.xml").c_str()));
  std::vector<std::string> numIds;
  for (const auto& n : m.all("//w:numPr/w:numId")) numIds.emplace_back(n.node().attribute("w:val").value());
  ASSERT_EQ(numIds.size(), 5u);
  // Within a source its items share one list; across sources they must not.
  EXPECT_EQ(numIds[0], numIds[1]);
  EXPECT_NE(numIds[1], numIds[2]);
  auto formatOf = [&](const std::string& numId) {
    const std::string abstractId =
        numbering.select_node(("//w:num[@w:numId='" + numId + "']/w:abstractNumId").c_str()).node().attribute("w:val").value();
    return std::string(numbering.select_node(("//w:abstractNum[@w:abstractNumId='" + abstractId + "']/w:lvl/w:numFmt").c_str())
                           .node().attribute("w:val").value());
  };
  EXPECT_EQ(formatOf(numIds[0]), "decimal");
  EXPECT_EQ(formatOf(numIds[2]), "upperRoman");
  std::set<std::string> nsids;
  for (const auto& n : numbering.select_nodes("//w:nsid")) nsids.insert(n.node().attribute("w:val").value());
  // Each list ends with its own nsid, or Word could join them.
  EXPECT_EQ(nsids.size(), 2u);
  // LibreOffice numbers each list from its own start.
  const std::string text = rendered(out).second;
  EXPECT_NE(text.find("1."), std::string::npos) << text;
  EXPECT_NE(text.find("III."), std::string::npos) << text;
  // Were the lists joined, the five items would be numbered 1 to 5 and "3." would appear.
  EXPECT_EQ(text.find("3."), std::string::npos) << text;
}

TEST_F(WordMerge, FootnotesAndHeadersComeAlong) {
  // Both sources carry the separators with ids -1 and 0 and a note of id 1, so the merge has to
  // renumber b's note.
  const std::string separators =
      "<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>"
      "<w:footnote w:type=\"continuationSeparator\" w:id=\"0\"><w:p><w:r><w:continuationSeparator/></w:r></w:p></w:footnote>";
  auto noted = [&](const std::string& text) {
    return "<w:p><w:r><w:t>" + text + "</w:t></w:r><w:r><w:footnoteReference w:id=\"1\"/></w:r></w:p>";
  };
  // Each source has a bookmark of id 0, so the merge must make their ids differ.
  const fs::path a = source("a.docx", {.body = noted("Noted A") + "<w:p><w:bookmarkStart w:id=\"0\" w:name=\"a\"/><w:bookmarkEnd w:id=\"0\"/></w:p>",
                                       .footnotes = separators + "<w:footnote w:id=\"1\">" + para("Note of A") + "</w:footnote>",
                                       .header = para("Header of A")});
  const fs::path b = source("b.docx", {.body = noted("Noted B") + "<w:p><w:bookmarkStart w:id=\"0\" w:name=\"b\"/><w:bookmarkEnd w:id=\"0\"/></w:p>",
                                       .footnotes = separators + "<w:footnote w:id=\"1\">" + para("Note of B") + "</w:footnote>"});
  const fs::path out = merge({a, b});
  TMerged m(out);
  pugi::xml_document notes;
  ASSERT_TRUE(notes.load_string(m.part("word/footnotes.xml").c_str()));
  // The separators appear once, not once per source.
  EXPECT_EQ(notes.select_nodes("//w:footnote[@w:type='separator']").size(), 1u);
  const auto refs = m.all("//w:footnoteReference");
  ASSERT_EQ(refs.size(), 2u);
  // Each reference must lead to its own source's note.
  for (const auto& [ref, text] : {std::pair{refs[0], "Note of A"}, std::pair{refs[1], "Note of B"}}) {
    const std::string id = ref.node().attribute("w:id").value();
    EXPECT_STREQ(notes.select_node(("//w:footnote[@w:id='" + id + "']//w:t").c_str()).node().text().get(), text);
  }
  std::set<std::string> bookmarks;
  for (const auto& s : m.all("//w:bookmarkStart")) bookmarks.insert(s.node().attribute("w:id").value());
  EXPECT_EQ(bookmarks.size(), 2u);
  // The first source's header is its own; the second's first section names an empty one.
  const auto headers = m.all("//w:sectPr/w:headerReference[@w:type='default']");
  // Two default headers: a's own, and an empty one on b's section that keeps b's page from taking
  // a's header.
  ASSERT_EQ(headers.size(), 2u);
  EXPECT_NE(m.part(m.target(headers[0].node().attribute("r:id").value())).find("Header of A"), std::string::npos);
  EXPECT_EQ(m.part(m.target(headers[1].node().attribute("r:id").value())).find("Header of A"), std::string::npos);
  const auto [pages, text] = rendered(out);
  EXPECT_EQ(pages, 2);
  EXPECT_NE(text.find("Note of B"), std::string::npos) << text;
  // find equals rfind when the text appears at most once, so a's header is not repeated on b's
  // page.
  EXPECT_EQ(text.find("Header of A"), text.rfind("Header of A")) << text;
}

// A second source that the merge must refuse.
struct TBadCase {
  const char* description;
  std::string bytes;  // the second source's bytes; empty: a well-formed package with a broken body
};

// Runs the refusals with the WordMerge fixture and one TBadCase each.
class WordMergeRefuses : public WordMerge, public ::testing::WithParamInterface<TBadCase> {};

TEST_P(WordMergeRefuses, ASourceThatIsNoDocumentAndLeavesNothing) {
  const fs::path a = source("a.docx", {.body = para("Alpha")});
  fs::path bad = dir / "bad.docx";
  if (GetParam().bytes.empty()) {
    // The w:t element is never closed, so document.xml is not well-formed XML.
    writeSource(bad, {.body = "<w:p><w:r><w:t>unclosed</w:r></w:p>"});
  } else {
    qmtest::writeFile(bad, GetParam().bytes);
  }
  const fs::path c = source("c.docx", {.body = para("Gamma")});
  try {
    // a and c are well-formed; the error must name bad, the source between them.
    merge({a, bad, c});
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(bad.string()), std::string::npos) << e.what();
  }
  // Neither the merged file nor anything temporary is left, only the three sources.
  EXPECT_EQ(qmtest::listFiles(dir.path()), (std::vector<std::string>{"a.docx", "bad.docx", "c.docx"}));
}

// First half of a real package, which loses the zip's central directory at the end of the file.
std::string truncatedPackage() {
  qmtest::TempDir d;
  writeSource(d / "x.docx", {.body = para("Some text that makes the package long enough")});
  const std::string whole = qmtest::readFile(d / "x.docx");
  return whole.substr(0, whole.size() / 2);
}

// A package that opens as a package, but whose main part is a workbook, with no word/document.xml.
std::string workbook() {
  qmtest::TempDir d;
  qm::TZipWriter zip(d / "x.xlsx");
  zip.add("[Content_Types].xml",
          "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Override PartName=\"/xl/workbook.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>");
  zip.add("_rels/.rels",
          "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" Type=\"" + kRelTypes + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
  zip.add("xl/workbook.xml", "<workbook/>");
  zip.close();
  return qmtest::readFile(d / "x.xlsx");
}

// caseName turns each description into the name of its test.
INSTANTIATE_TEST_SUITE_P(Cases, WordMergeRefuses,
                         ::testing::Values(TBadCase{"plain text", "just some text, no package"},
                                           TBadCase{"a package cut in half", truncatedPackage()},
                                           TBadCase{"a workbook", workbook()},
                                           TBadCase{"a body that is no well-formed XML", ""}),
                         [](const auto& info) { return qmtest::caseName(info.param.description); });

// A file already at the destination must survive, and the merge takes the next free name.
TEST_F(WordMerge, AFileAtTheDestinationIsKeptAndTheMergeTakesTheNextFreeName) {
  const fs::path a = source("a.docx", {.body = para("Alpha")});
  qmtest::writeFile(dir / "merged.docx", "mine");
  std::vector<fs::path> told;
  // The callback must hear of the landed name only, once.
  conv.gOnFileWritten = [&](const fs::path& p) { told.push_back(p); };
  merge({a});
  EXPECT_EQ(qmtest::readFile(dir / "merged.docx"), "mine");
  EXPECT_EQ(qmtest::listFiles(dir.path()), (std::vector<std::string>{"a.docx", "merged(2).docx", "merged.docx"}));
  EXPECT_EQ(told, std::vector<fs::path>{dir / "merged(2).docx"});
  EXPECT_NE(conv.WordGetText((dir / "merged(2).docx").string()).find("Alpha"), std::string::npos);
}

// Documents made by the program's own Word writer, each with a ## table block, merged in order.
TEST_F(WordMerge, DocumentsOfTheWordWriterMergeToo) {
  const fs::path one = conv.CSVToWord("##Clientes\r\n\"Nome\";\"Cidade\"\r\n\"Ana\";\"Rio\"\r\n##/\r\n", (dir / "one.docx").string());
  const fs::path two = conv.CSVToWord("##Vendas\r\n\"Item\"\r\n\"caneta\"\r\n##/\r\n", (dir / "two.docx").string());
  const fs::path out = merge({one, two});
  const std::string text = conv.WordGetText(out.string());
  EXPECT_NE(text.find("Clientes"), std::string::npos) << text;
  // The first table's row comes before the second's.
  EXPECT_LT(text.find("\"Ana\";\"Rio\""), text.find("\"caneta\"")) << text;
}

// Table numbers count across the document: they are left out to compare texts.
std::string withoutTableNumbers(const std::string& text) {
  // Replaces "##table<digits>" with "##table": for "##table12\r\n" the first '#' is copied,
  // "#table" appended, i moved past the seven marker bytes and the digits to '\r', then stepped
  // back one so the loop's ++i lands there, giving "##table\r\n".
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text.compare(i, 7, "##table") == 0) {
      out += "#table";
      i += 7;
      while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
      --i;
    }
  }
  return out;
}

TEST_F(WordMerge, RealDocumentsMergeIntoOneWholePackage) {
  // The fixture Word files, sorted so that the merged order, and so the expected text, does not
  // depend on directory order.
  std::vector<fs::path> sources;
  for (const auto& e : fs::directory_iterator(fs::path(QM_FIXTURES_DIR) / "docx")) sources.push_back(e.path());
  std::sort(sources.begin(), sources.end());
  ASSERT_GE(sources.size(), 10u);
  const fs::path out = merge(sources);

  // The program's own reader gives the sources' texts one after another.
  std::string expected;
  // Texts of the sources read one by one, then joined.
  for (const fs::path& p : sources) expected += conv.WordGetText(p.string());
  EXPECT_EQ(withoutTableNumbers(conv.WordGetText(out.string())), withoutTableNumbers(expected));

  // Every part is well-formed, has a type, and every relationship points at a part there.
  qm::TZipReader zip(out);
  pugi::xml_document types;
  ASSERT_TRUE(types.load_string(zip.read("[Content_Types].xml").c_str()));
  for (const std::string& name : zip.names()) {
    // A name with no dot gives rfind npos, npos + 1 is 0, and the whole name is taken as its
    // extension.
    const std::string ext = name.substr(name.rfind('.') + 1);
    if (ext == "xml" || ext == "rels") {
      pugi::xml_document part;
      EXPECT_TRUE(part.load_string(zip.read(name).c_str())) << name;
    }
    if (name == "[Content_Types].xml") continue;
    // A part is typed by an Override of its own name or by a Default for its extension.
    const bool typed = types.select_node(("//*[@PartName='/" + name + "']").c_str()) ||
                       types.select_node(("//*[@Extension='" + ext + "']").c_str());
    EXPECT_TRUE(typed) << name;
    if (ext != "rels") continue;
    // Targets are relative to the folder owning the .rels: "word/_rels/document.xml.rels" gives
    // "word/", and "_rels/.rels" gives "".
    const std::string owner = name.substr(0, name.find("_rels/"));
    pugi::xml_document rels;
    ASSERT_TRUE(rels.load_string(zip.read(name).c_str()));
    for (const pugi::xml_node& r : rels.first_child().children("Relationship")) {
      // External targets, such as links, are not parts of the package.
      if (std::string_view(r.attribute("TargetMode").value()) == "External") continue;
      EXPECT_TRUE(zip.has(owner + r.attribute("Target").value())) << name << " " << r.attribute("Target").value();
    }
  }
  // LibreOffice shows every page of every source: one each, two for the
  // document of two sections.
  EXPECT_EQ(rendered(out).first, static_cast<int>(sources.size()) + 1);
}

}  // namespace
