// Word documents read as Word gives their text with every table replaced by
// its block: bodies made for each case, the real documents of other
// projects, damaged packages, and the stop request.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "WordTestUtil.h"
#include "core/TMemoLog.h"
#include "core/TMeuProgress.h"
#include "engine/TConvert.h"
#include "engine/formats/document/TWordDocument.h"
#include "engine/readers/TReaderRegistry.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using qmtest::cell;
using qmtest::para;
using qmtest::row;
using qmtest::table;

class WordReader : public ::testing::Test {
 protected:
  void SetUp() override {
    log.bind(&view);
    log.setClock([] { return std::string("10:00"); });
    conv.gLog = &log;
  }
  std::string docx(const std::string& name, const std::string& body) {
    const fs::path p = dir / name;
    qmtest::writePackage(p, qmtest::wordDocument(body));
    return p.string();
  }
  std::vector<std::string> errors() const {
    std::vector<std::string> r;
    // The text of each error line, without its time stamp and symbol.
    for (const auto& l : view.lines)
      for (const auto& run : l)
        if (run.cor == qm::lcErro) {
          const std::size_t at = run.texto.find("Erro");
          r.push_back(at == std::string::npos ? run.texto : run.texto.substr(at));
        }
    return r;
  }

  qmtest::TempDir dir;
  qmtest::MemoryLogView view;
  qm::TMemoLog log;
  qm::TConvert conv;
};

struct BodyCase {
  const char* what;
  std::string body;
  std::string text;
};

TEST_F(WordReader, BodiesGiveParagraphLinesAndTableBlocksInPlace) {
  const std::string gridSpan2 = "<w:tcPr><w:gridSpan w:val=\"2\"/></w:tcPr>";
  const std::string restart = "<w:tcPr><w:vMerge w:val=\"restart\"/></w:tcPr>";
  const std::string continues = "<w:tcPr><w:vMerge/></w:tcPr>";
  const std::string continuesNamed = "<w:tcPr><w:vMerge w:val=\"continue\"/></w:tcPr>";
  const std::vector<BodyCase> cases = {
      {"paragraphs", para("Um") + para("Dois"), "Um\r\nDois\r\n"},
      {"empty body", "", ""},
      {"empty paragraph", "<w:p/>", "\r\n"},
      {"text around a table",
       para("Antes") + table(row(cell(para("a")) + cell(para("b"))) + row(cell(para("c")) + cell("<w:p/>"))) +
           para("Depois"),
       "Antes\r\n##table1\r\n\"a\";\"b\"\r\n\"c\";\r\n##/\r\nDepois\r\n"},
      {"tables numbered in document order",
       table(row(cell(para("1")))) + "<w:p/>" + table(row(cell(para("2")))) + "<w:p/>",
       "##table1\r\n\"1\"\r\n##/\r\n\r\n##table2\r\n\"2\"\r\n##/\r\n\r\n"},
      {"cell of two paragraphs joined without a blank", table(row(cell(para("Linha 1") + para("Linha 2")))) + "<w:p/>",
       "##table1\r\n\"Linha 1Linha 2\"\r\n##/\r\n\r\n"},
      {"a cell merged across columns keeps them, the spanned ones empty",
       table(row(cell(para("1")) + cell(para("2")) + cell(para("3")) + cell(para("4"))) +
             row(cell(gridSpan2 + para("5")) + cell(para("7")) + cell(para("8"))) +
             row(cell(para("9")) + cell("<w:tcPr><w:gridSpan w:val=\"3\"/></w:tcPr>" + para("10"))) +
             row(cell(para("a")) + cell(para("b")) + cell(gridSpan2 + "<w:p/>"))) +
           "<w:p/>",
       "##table1\r\n\"1\";\"2\";\"3\";\"4\"\r\n\"5\";;\"7\";\"8\"\r\n\"9\";\"10\";;\r\n\"a\";\"b\";;\r\n##/\r\n\r\n"},
      {"a span that is no number is one column, one beyond a Word table's 63 columns is cut to them",
       table(row(cell("<w:tcPr><w:gridSpan w:val=\"x2\"/></w:tcPr>" + para("a")) + cell(para("b"))) +
             row(cell("<w:tcPr><w:gridSpan w:val=\"0\"/></w:tcPr>" + para("c")) + cell(para("d"))) +
             row(cell("<w:tcPr><w:gridSpan w:val=\"99999999999999999999\"/></w:tcPr>" + para("e")))) +
           "<w:p/>",
       "##table1\r\n\"a\";\"b\"\r\n\"c\";\"d\"\r\n\"e\"" + std::string(62, ';') + "\r\n##/\r\n\r\n"},
      {"a cell merged down and across gives empty fields for all its columns",
       table(row(cell("<w:tcPr><w:gridSpan w:val=\"2\"/><w:vMerge w:val=\"restart\"/></w:tcPr>" + para("M")) +
                 cell(para("c1"))) +
             row(cell("<w:tcPr><w:gridSpan w:val=\"2\"/><w:vMerge/></w:tcPr><w:p/>") + cell(para("c2")))) +
           "<w:p/>",
       "##table1\r\n\"M\";;\"c1\"\r\n;;\"c2\"\r\n##/\r\n\r\n"},
      {"a span inside a nested table leaves the outer row alone",
       table(row(cell(table(row(cell(gridSpan2 + para("n")))) + para("fora")) + cell(para("z")))) + "<w:p/>",
       "##table1\r\n\"nfora\";\"z\"\r\n##/\r\n\r\n"},
      {"vertical merge: text in its first row, empty fields below",
       table(row(cell(restart + para("A")) + cell(para("b1"))) + row(cell(continues + "<w:p/>") + cell(para("b2"))) +
             row(cell(continuesNamed + para("ignorado")) + cell(para("b3"))) +
             row(cell(para("novo")) + cell(para("b4")))) +
           "<w:p/>",
       "##table1\r\n\"A\";\"b1\"\r\n;\"b2\"\r\n;\"b3\"\r\n\"novo\";\"b4\"\r\n##/\r\n\r\n"},
      {"nested table is part of its cell and takes no number",
       table(row(cell(para("Antes") + table(row(cell(para("N1")) + cell(para("N2"))) + row(cell(para("N3")))) +
                      para("Depois")) +
                 cell(restart + para("x")))) +
           para("meio") + table(row(cell(para("t2")))) + "<w:p/>",
       "##table1\r\n\"AntesN1N2N3Depois\";\"x\"\r\n##/\r\nmeio\r\n##table2\r\n\"t2\"\r\n##/\r\n\r\n"},
      {"vertical merge inside a nested table leaves the outer cell alone",
       table(row(cell(table(row(cell(continues + para("n")))) + para("fora")))) + "<w:p/>",
       "##table1\r\n\"nfora\"\r\n##/\r\n\r\n"},
      {"tabs and breaks as Word's text gives them",
       "<w:p><w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:br/><w:t>c</w:t><w:br w:type=\"page\"/><w:t>d</w:t>"
       "<w:br w:type=\"column\"/><w:cr/><w:t>e</w:t><w:noBreakHyphen/><w:softHyphen/><w:ptab/></w:r></w:p>",
       "a\tb\vc\fd\x0e\ve\x1e\x1f\t\r\n"},
      {"tab stops of a paragraph are no text",
       "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr><w:r><w:rPr><w:b/></w:rPr>"
       "<w:t>x</w:t></w:r></w:p>",
       "x\r\n"},
      {"inserted text kept, deleted and moved-away text left out",
       "<w:p><w:ins><w:r><w:t>novo</w:t></w:r></w:ins><w:del><w:r><w:delText>velho</w:delText></w:r></w:del>"
       "<w:moveFrom><w:r><w:t>de</w:t></w:r></w:moveFrom><w:moveTo><w:r><w:t> para</w:t></w:r></w:moveTo></w:p>",
       "novo para\r\n"},
      {"a field gives its result, not its code",
       "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> PAGE </w:instrText></w:r>"
       "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>3</w:t></w:r>"
       "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r><w:fldSimple w:instr=\"DATE\"><w:r><w:t>/hoje</w:t></w:r>"
       "</w:fldSimple></w:p>",
       "3/hoje\r\n"},
      {"hyperlinks, smart tags and content controls are read through",
       "<w:p><w:hyperlink><w:r><w:t>link</w:t></w:r></w:hyperlink><w:smartTag><w:r><w:t>-tag</w:t></w:r>"
       "</w:smartTag><w:sdt><w:sdtPr><w:alias w:val=\"x\"/></w:sdtPr><w:sdtContent><w:r><w:t>-sdt</w:t></w:r>"
       "</w:sdtContent></w:sdt></w:p>"
       "<w:sdt><w:sdtContent>" +
           table("<w:sdt><w:sdtContent>" + row(cell(para("em sdt"))) + "</w:sdtContent></w:sdt>") +
           "</w:sdtContent></w:sdt><w:p/>",
       "link-tag-sdt\r\n##table1\r\n\"em sdt\"\r\n##/\r\n\r\n"},
      {"text boxes and drawings belong to other stories",
       "<w:p><w:r><w:t>corpo</w:t></w:r><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing>"
       "<w:txbxContent><w:p><w:r><w:t>caixa</w:t></w:r></w:p></w:txbxContent></w:drawing></mc:Choice>"
       "<mc:Fallback><w:pict><w:txbxContent><w:p><w:r><w:t>caixa</w:t></w:r></w:p><w:tbl><w:tr><w:tc><w:p/></w:tc>"
       "</w:tr></w:tbl></w:txbxContent></w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>",
       "corpo\r\n"},
      {"a line break written inside a text element is a blank",
       table(row(cell(para("a&#10;b&#13;c")))) + para("x&#10;y"), "##table1\r\n\"a b c\"\r\n##/\r\nx y\r\n"},
      {"cells trimmed, quotes doubled so that a value with a semicolon stays one field",
       table(row(cell("<w:p><w:r><w:t xml:space=\"preserve\">  x  </w:t></w:r></w:p>") + cell(para("a;\"b\"")) +
                 cell("<w:p/>"))) +
           "<w:p/>",
       "##table1\r\n\"x\";\"a;\"\"b\"\"\";\r\n##/\r\n\r\n"},
      {"a table without rows, a row without cells",
       table("") + "<w:p/>" + table(row("") + row(cell(para("z")))) + "<w:p/>",
       "##table1\r\n##/\r\n\r\n##table2\r\n\r\n\"z\"\r\n##/\r\n\r\n"},
      {"symbols", "<w:p><w:r><w:sym w:font=\"Wingdings\" w:char=\"F04A\"/><w:sym w:font=\"Symbol\" w:char=\"03A9\"/>"
                  "<w:sym w:char=\"zz\"/><w:sym w:char=\"0007\"/></w:r></w:p>",
       "J\xCE\xA9\r\n"},
      {"the page background is no text",
       "<w:p/></w:body><w:background><w:p><w:r><w:t>fundo</w:t></w:r></w:p></w:background><w:body>" + para("x"),
       "\r\nx\r\n"},
  };
  for (const BodyCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(conv.GetFileContent(docx("caso.docx", c.body)), c.text);
  }
  EXPECT_TRUE(errors().empty());
}

TEST_F(WordReader, NamespacesAreKnownByTheirNameNotTheirPrefix) {
  struct Case {
    const char* what;
    std::string document;
  };
  const std::string body = "<p><r><t>um</t></r></p><tbl><tr><tc><p><r><t>c</t></r></p></tc></tr></tbl><p/>";
  auto prefixed = [&](const std::string& prefix, const std::string& ns) {
    std::string b = body;
    std::string out;
    for (std::size_t i = 0; i < b.size(); ++i) {
      out += b[i];
      if (b[i] == '<') {
        if (i + 1 < b.size() && b[i + 1] == '/') out += b[++i];
        out += prefix + ":";
      }
    }
    return "<" + prefix + ":document xmlns:" + prefix + "=\"" + ns + "\"><" + prefix + ":body>" + out + "</" +
           prefix + ":body></" + prefix + ":document>";
  };
  const std::vector<Case> cases = {
      {"another prefix", prefixed("ns0", qmtest::kWordNs)},
      {"strict", prefixed("w", "http://purl.oclc.org/ooxml/wordprocessingml/main")},
      {"default namespace", "<document xmlns=\"" + qmtest::kWordNs + "\"><body>" + body + "</body></document>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path p = dir / "ns.docx";
    qmtest::writePackage(p, c.document);
    EXPECT_EQ(conv.GetFileContent(p.string()), "um\r\n##table1\r\n\"c\"\r\n##/\r\n\r\n");
  }
  // The w: prefix bound to another namespace is not Word's.
  const fs::path other = dir / "other.docx";
  qmtest::writePackage(other, "<w:document xmlns:w=\"urn:x\" xmlns:v=\"" + qmtest::kWordNs +
                                  "\"><v:body><v:p><w:r><w:t>nada</w:t></w:r></v:p></v:body></w:document>");
  EXPECT_EQ(conv.GetFileContent(other.string()), "");
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_NE(errors()[0].find(other.string()), std::string::npos);
}

TEST_F(WordReader, TheMainPartIsFoundThroughThePackageRelationships) {
  const fs::path p = dir / "rels.docx";
  {
    qm::TZipWriter zip(p);
    zip.add("_rels/.rels", qmtest::packageRels("/word/document2.xml"));
    zip.add("word/document.xml", qmtest::wordDocument(para("errado")));
    zip.add("word/document2.xml", qmtest::wordDocument(para("certo")));
    zip.close();
  }
  EXPECT_EQ(conv.GetFileContent(p.string()), "certo\r\n");
  // Without relationships, the usual place.
  const fs::path q = dir / "semrels.docx";
  {
    qm::TZipWriter zip(q);
    zip.add("word/document.xml", qmtest::wordDocument(para("usual")));
    zip.close();
  }
  EXPECT_EQ(conv.GetFileContent(q.string()), "usual\r\n");
}

TEST_F(WordReader, DamagedDocumentsAreLoggedNamingTheFileAndGiveNothing) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
  };
  const std::vector<Case> cases = {
      {"no zip package", [](const fs::path& p) { qmtest::writeFile(p, "isto não é um docx"); }},
      {"empty file", [](const fs::path& p) { qmtest::writeFile(p, ""); }},
      {"zip without a document",
       [](const fs::path& p) {
         qm::TZipWriter zip(p);
         zip.add("outra/coisa.xml", "<a/>");
         zip.close();
       }},
      {"a workbook under a Word name",
       [](const fs::path& p) {
         qmtest::writePackage(p,
                              "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                              "<sheets/></workbook>",
                              "xl/workbook.xml");
       }},
      {"body that is no XML",
       [](const fs::path& p) { qmtest::writePackage(p, qmtest::wordDocument(para("a") + "<w:p><w:r>")); }},
      {"document type with entities",
       [](const fs::path& p) {
         qmtest::writePackage(p, "<!DOCTYPE w:document [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>" +
                                     qmtest::wordDocument(para("&b;")));
       }},
      {"a control character XML does not allow",
       [](const fs::path& p) { qmtest::writePackage(p, qmtest::wordDocument(para("a&#7;b"))); }},
      {"text before the failure is not given",
       [](const fs::path& p) { qmtest::writePackage(p, qmtest::wordDocument(para("lido") + "</w:x>")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view.lines.clear();
    const fs::path p = dir / "danificado.docx";
    fs::remove(p);
    c.make(p);
    EXPECT_EQ(conv.GetFileContent(p.string()), "");
    const auto e = errors();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].rfind("Erro: \"" + p.string() + "\": ", 0), 0u) << e[0];
    // With no log to tell it, the error reaches the caller.
    qm::TConvert semLog;
    try {
      semLog.GetFileContent(p.string());
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& ex) {
      EXPECT_NE(std::string(ex.what()).find(p.string()), std::string::npos) << ex.what();
    }
  }
}

// Sets the stop request when the reader reports that it reads a table.
class StopAtTable : public qm::TProgressView {
 public:
  explicit StopAtTable(std::atomic<bool>& stop) : FStop(stop) {}
  void progressChanged(const qm::TMeuProgress& p) override {
    if (p.Texto() == "Processando dados") FStop = true;
  }

 private:
  std::atomic<bool>& FStop;
};

TEST_F(WordReader, AStopGivesTheTextReadSoFarWithTheTableLeftOpen) {
  const std::string path =
      docx("parar.docx", para("Antes") + table(row(cell(para("a"))) + row(cell(para("b")))) + para("Depois"));
  conv.gParar = true;
  EXPECT_EQ(conv.WordGetText(path), "");

  conv.gParar = false;
  StopAtTable view2(conv.gParar);
  conv.gProgresso1.ConfigAll(&view2, 1, false);
  conv.gProgresso1.gInativo = false;
  EXPECT_EQ(conv.WordGetText(path), "Antes\r\n##table1\r\n");
  EXPECT_TRUE(errors().empty());
}

TEST_F(WordReader, ProgressTellsTheOpeningAndEndsWithoutMarquee) {
  struct Seen : qm::TProgressView {
    std::vector<std::string> texts;
    void progressChanged(const qm::TMeuProgress& p) override {
      if (!p.Texto().empty() && (texts.empty() || texts.back() != p.Texto())) texts.push_back(p.Texto());
    }
  } seen;
  conv.gProgresso1.ConfigAll(&seen, 1, true);
  conv.gProgresso1.gInativo = false;
  conv.WordGetText(docx("p.docx", para("x") + table(row(cell(para("a")))) + "<w:p/>"));
  ASSERT_GE(seen.texts.size(), 2u);
  EXPECT_EQ(seen.texts.front(), "Abrindo arquivo do Word...");
  EXPECT_EQ(seen.texts.back(), "Processando dados");
  EXPECT_FALSE(conv.gProgresso1.Marquee());
}

TEST_F(WordReader, ExtensionsInAnyLetterCaseAndNamedFirstToTheUser) {
  const fs::path upper = dir / "MAIUSC.DOCX";
  qmtest::writePackage(upper, qmtest::wordDocument(para("ok")));
  EXPECT_EQ(conv.GetFileContent(upper.string()), "ok\r\n");
  EXPECT_EQ(qm::TReaderRegistry::instance().validExtensions().rfind(".docx, ", 0), 0u);
  EXPECT_NE(qm::TReaderRegistry::instance().find(".doc"), nullptr);
  EXPECT_FALSE(conv.canReadConcurrently(upper.string()));
}

// ---- documents written by other projects ---------------------------------

struct FixtureCase {
  const char* file;
  const char* text;  // null: read without error, text not pinned
};

TEST_F(WordReader, RealDocumentsAreRead) {
  const std::vector<FixtureCase> cases = {
      {"python-docx_tbl-cell-access.docx",
       "##table1\r\n\"1\";\"2\";\"3\"\r\n\"4\";\"5\";\"6\"\r\n\"7\";\"8\";\"9\"\r\n##/\r\n\r\n"
       // Merged across columns, a cell keeps them: every row keeps the grid's three columns.
       "##table2\r\n\"1\";\"2\";\"3\"\r\n\"4\";;\"6\"\r\n\"7\";\"8\";\"9\"\r\n##/\r\n\r\n"
       "##table3\r\n\"1\";\"2\";\"3\"\r\n\"4\";\"5\";\"6\"\r\n\"7\";;\"9\"\r\n##/\r\n\r\n"
       "##table4\r\n\"1\";\"2\";\"3\"\r\n\"4\";;\"6\"\r\n;;\"9\"\r\n##/\r\n\r\n"},
      {"python-docx_blk-paras-and-tables.docx",
       "##table1\r\n;\r\n;\r\n##/\r\nLorem ipsum dolor sit amet, consectetur adipiscing elit.\r\n"
       "##table2\r\n\"Text beforeTableBetweenText after\"\r\n##/\r\n"
       "Donec semper facilisis metus finibus malesuada.\r\n##table3\r\n\r\n##/\r\n\r\n"},
      {"python-docx_par-hyperlinks.docx",
       "No hyperlinks\r\nOne awesome hyperlink.\r\n"
       "Three hyperlinks: the first one here, the second one, and the third.\r\n"},
      {"python-docx_tbl-having-tables.docx",
       "##table1\r\n;\r\n;\r\n##/\r\n\r\n##table2\r\n;;\r\n;;\r\n;;\r\n##/\r\n\r\n"
       "##table3\r\n;;;\r\n;;;\r\n##/\r\n\r\n"},
      {"python-docx_blk-containing-table.docx", nullptr},
      {"python-docx_doc-default.docx", nullptr},
      {"python-docx_having-images.docx", nullptr},
      {"python-docx_hdr-header-footer.docx", nullptr},
      {"python-docx_num-having-numbering-part.docx", nullptr},
      {"python-docx_par-known-paragraphs.docx", nullptr},
      {"python-docx_par-rendered-page-breaks.docx", nullptr},
      {"python-docx_sty-having-no-styles-part.docx", nullptr},
      {"python-docx_tbl-2x2-table.docx", nullptr},
      {"python-docx_test.docx", nullptr},
  };
  for (const FixtureCase& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = (fs::path(QM_FIXTURES_DIR) / "docx" / c.file).string();
    const std::string text = conv.GetFileContent(path);
    if (c.text) {
      EXPECT_EQ(text, c.text);
    }
  }
  EXPECT_TRUE(errors().empty()) << (errors().empty() ? "" : errors()[0]);
}

}  // namespace
