// XML sources: the pattern reader of the structured-data path, its log and
// progress, the row/cell reader, and the real files of other projects.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "EngineTestUtil.h"
#include "core/TLogColor.h"
#include "core/TMemoLog.h"
#include "engine/TConvert.h"
#include "engine/readers/TXMLParser.h"
#include "engine/readers/TXmlRowCellReader.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using qm::TXMLParser;
using qmtest::crlfLines;

// One pattern-path case: the document and the lines expected from it, header first and then one
// line per record, compared after crlfLines joins them.
struct XmlCase {
  const char* what;
  std::string xml;
  std::vector<std::string> lines;  // header and records
};

// A new parser for each call, with no node set, so the records come from the repeated path the
// parser finds and not from a named element.
std::string fromText(std::string_view xml) {
  TXMLParser p;
  return p.gerarCSVFromText(xml);
}

// The expected lines show the output form: column names joined by ';', every found value in double
// quotes, a member the record lacks as nothing between separators, and a quote inside a value
// written as it is, so q";"r comes out as "q";"r". A CR LF written as &#13;&#10; survives, while a
// literal CR LF is removed. &amp;lt; decodes once to &lt;, and references the parser does not
// take, such as &#X41; with a capital X, &#0; or &unknown;, stay as written.
TEST(XmlParser, RecordsColumnsAndValues) {
  const std::vector<XmlCase> cases = {
      {"the engine's own XML writer reads back",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<dataset>\r\n  <table name=\"Table1\">\r\n"
       "    <row>\r\n      <Nome>Ana &amp; &lt;Bia&gt;</Nome>\r\n      <Valor>10</Valor>\r\n      <Obs></Obs>\r\n    </row>\r\n"
       "    <row>\r\n      <Nome>x</Nome>\r\n      <Valor>1&#13;&#10;2</Valor>\r\n      <Obs>q\";\"r</Obs>\r\n    </row>\r\n"
       "  </table>\r\n</dataset>\r\n",
       {"Nome;Valor;Obs", "\"Ana & <Bia>\";\"10\";\"\"", "\"x\";\"1\r\n2\";\"q\";\"r\""}},
      {"self-closing records with attributes", "<rows><row id=\"1\" name=\"a\"/><row id=\"2\" name=\"b\" /></rows>",
       {"id;name", "\"1\";\"a\"", "\"2\";\"b\""}},
      {"a flat document is one record", "<r><a>1</a><b>2</b><c/></r>", {"a;b;c", "\"1\";\"2\";\"\""}},
      {"of two tables the one with more lines is read",
       "<d><t1><r><a>1</a></r><r><a>2</a></r></t1><t2><r><x>1</x><y>2</y></r><r><x>3</x><y>4</y></r></t2></d>",
       {"x;y", "\"1\";\"2\"", "\"3\";\"4\""}},
      {"with equal counts the longer prefix wins", "<d><aa><b>1</b><b>2</b></aa><c><e><f>1</f><f>2</f></e></c></d>",
       {"f", "\"1\"", "\"2\""}},
      {"missing members are empty; a repeated one starts a record",
       "<l><i><a>1</a><b>2</b></i><i><b>3</b></i><i><b>4</b><b>5</b></i></l>",
       {"a;b", "\"1\";\"2\"", ";\"3\"", ";\"4\"", ";\"5\""}},
      {"names compare without case; the first spelling heads the column", "<l><i><A>1</A></i><i><a>2</a></i></l>",
       {"A", "\"1\"", "\"2\""}},
      {"the first closing tag of a name ends the outer element; the second ends its level",
       "<l><i><a><a>x</a></a><b>1</b></i><i><b>2</b></i><i><b>3</b></i></l>", {"b", "\"2\"", "\"3\""}},
      {"the first attribute of an element is a path step; xmlns is no attribute",
       "<d xmlns=\"urn:x\" xmlns:k=\"urn:k\"><t name=\"T\" other=\"o\"><r><a>1</a></r><r><a>2</a></r></t></d>",
       {"a", "\"1\"", "\"2\""}},
      {"a comment before the root and inside records is skipped",
       "<?xml version=\"1.0\"?>\n<!-- made by <tool> -->\n<l><!-- <i><a>no</a></i> --><i><a>1<!-- c --></a></i><i><a>2</a></i></l>",
       {"a", "\"1\"", "\"2\""}},
      {"a document type with an internal subset is skipped",
       "<!DOCTYPE l [\n  <!ENTITY e \"a > b\">\n  <!-- ] > -->\n  <!ELEMENT l (i*)>\n]>\n<l><i><a>1</a></i><i><a>2</a></i></l>",
       {"a", "\"1\"", "\"2\""}},
      {"processing instructions anywhere are skipped", "<l><?pi x?><i><a>1<?q?></a></i><?pi </i> ?><i><a>2</a></i></l>",
       {"a", "\"1\"", "\"2\""}},
      {"a CDATA section is text, markup in it included",
       "<l><i><a><![CDATA[<b>x</b> </a> & &amp;]]></a></i><i><a> y <![CDATA[z]]> </a></i></l>",
       {"a", "\"<b>x</b> </a> & &amp;\"", "\"y z\""}},
      {"entities and character references are decoded once",
       "<l><i><a>&amp;lt; &#233;&#xE9;&#X41; &unknown; &#0; &#xD800; &amp</a></i><i><a>&quot;&apos;&gt;</a></i></l>",
       {"a", "\"&lt; éé&#X41; &unknown; &#0; &#xD800; &amp\"", "\"\"'>\""}},
      {"attribute values are decoded", "<l><r v=\"a&amp;b &#x263A;\"/><r v=\"&lt;\"/></l>",
       {"v", "\"a&b \xE2\x98\xBA\"", "\"<\""}},
      {"a CR LF inside a value joins its lines, a lone LF stays", "<l><i><a>ab\r\ncd</a></i><i><a>e\nf</a></i></l>",
       {"a", "\"abcd\"", "\"e\nf\""}},
  };
  // EXPECT rather than ASSERT, so every case runs and each failure is labelled by its description.
  for (const auto& c : cases) EXPECT_EQ(fromText(c.xml), crlfLines(c.lines)) << c.what;
}

// A '<' that opens no tag is kept as text of the value around it, and the elements after it still
// land in their columns. Between two members, as in the seventh case, it belongs to no value and
// disappears.
TEST(XmlParser, ABareLessThanSignIsTextAndTheRecordKeepsItsFields) {
  const std::vector<XmlCase> cases = {
      {"followed by a blank", "<l><i><a>1 < 2</a><b>x</b></i><i><a>3</a><b>y</b></i></l>",
       {"a;b", "\"1 < 2\";\"x\"", "\"3\";\"y\""}},
      {"followed by a name that another \"<\" cuts short",
       "<l><i><a>a <b</a><b>x</b></i><i><a>c</a><b>y</b></i></l>", {"a;b", "\"a <b\";\"x\"", "\"c\";\"y\""}},
      {"followed by an equals sign or a digit", "<l><i><a>x <= y, 3<4</a><b>1</b></i><i><a>z</a><b>2</b></i></l>",
       {"a;b", "\"x <= y, 3<4\";\"1\"", "\"z\";\"2\""}},
      {"right before the closing tag", "<l><i><a><</a><b>1</b></i><i><a>a<</a><b>2</b></i></l>",
       {"a;b", "\"<\";\"1\"", "\"a<\";\"2\""}},
      {"in the last record", "<l><i><a>1</a><b>2</b></i><i><a>3 <</a><b>4</b></i></l>",
       {"a;b", "\"1\";\"2\"", "\"3 <\";\"4\""}},
      {"before a slash and a blank", "<l><i><a>a </ b</a><b>1</b></i><i><a>c</a><b>2</b></i></l>",
       {"a;b", "\"a </ b\";\"1\"", "\"c\";\"2\""}},
      {"between the elements of a record", "<l><i><a>1</a> < <b>2</b></i><i><a>3</a><b>4</b></i></l>",
       {"a;b", "\"1\";\"2\"", "\"3\";\"4\""}},
      {"inside a quoted attribute value, as \">\" is", "<l><r v=\"a>b\" w=\"1\"/><r v=\"c<d\" w=\"2\"/></l>",
       {"v;w", "\"a>b\";\"1\"", "\"c<d\";\"2\""}},
  };
  for (const auto& c : cases) EXPECT_EQ(fromText(c.xml), crlfLines(c.lines)) << c.what;
}

TEST(XmlParser, TheTableIsTheSameWhereverItIsWritten) {
  // The table is written over the text read while it stays behind the
  // values still to be copied, and apart from there on when it would not:
  // records whose members come in another order, wide sparse records,
  // values shortened by decoding, values that fill their element.
  const std::vector<XmlCase> cases = {
      {"members in another order in a later record", "<l><i><a>1</a><b>2</b></i><i><b>3</b><a>4</a></i><i><a>5</a></i></l>",
       {"a;b", "\"1\";\"2\"", "\"4\";\"3\"", "\"5\";"}},
      {"a wide header before short markup", "<l><i><aaaaaaaaaa>1</aaaaaaaaaa><bbbbbbbbbb>2</bbbbbbbbbb></i><i><b>x</b></i></l>",
       {"aaaaaaaaaa;bbbbbbbbbb;b", "\"1\";\"2\";\"x\""}},
      {"records that lack most columns",
       "<l><i><a>1</a><b>2</b><c>3</c><d>4</d><e>5</e></i><i><e>6</e></i><i><a>7</a></i><i><e>8</e></i></l>",
       {"a;b;c;d;e", "\"1\";\"2\";\"3\";\"4\";\"5\"", "\"7\";;;;\"6\"", ";;;;\"8\""}},
      {"decoded values next to each other",
       "<l><i><a>&amp;&amp;&amp;</a><b>&#x1F600;&lt;</b></i><i><a><![CDATA[x]]>y</a><b>  z  </b></i></l>",
       {"a;b", "\"&&&\";\"\xF0\x9F\x98\x80<\"", "\"xy\";\"z\""}},
      {"empty values and attributes", "<l><r a=\"\" b=\"&quot;\"/><r a=\"1\" b=\"\"/><r/></l>",
       {"a;b", "\"\";\"\"\"", "\"1\";\"\""}},
  };
  // Leading and trailing blanks of a value are dropped, as "  z  " giving "z" shows. An empty
  // attribute still counts as a found value, printed as "" rather than nothing, while <r> with
  // neither attributes nor children yields no record at all.
  for (const auto& c : cases) EXPECT_EQ(fromText(c.xml), crlfLines(c.lines)) << c.what;

  // A value that fills the document, read from a file with the markers the
  // dispatcher puts around it.
  qmtest::TempDir dir;
  // The value is 20,000 lines of the form "linha &amp; i", each ended by CR LF: 368,890 bytes, so
  // this one value is nearly the whole file.
  std::string big = "<d><v>";
  std::string valor;
  for (int i = 0; i < 20000; ++i) valor += "linha &amp; " + std::to_string(i) + "\r\n";
  big += valor + "</v></d>";
  qmtest::writeFile(dir / "grande.xml", big);
  TXMLParser p;
  std::string esperado;
  for (int i = 0; i < 20000; ++i) esperado += "linha & " + std::to_string(i);
  // The header "v" and the quoted value make the table, which ends with CR LF. The end marker adds
  // its own CR LF, hence the blank line before "##/".
  EXPECT_EQ(p.gerarCSVFromFile((dir / "grande.xml").string(), "##XML\r\n", "\r\n##/"),
            "##XML\r\nv\r\n\"" + esperado + "\"\r\n\r\n##/");
}

// Inputs in which no element path repeats: nothing, bare text, a single leaf, a single empty
// element, only a comment, and one record cut short. Each must fail with this exact message.
TEST(XmlParser, NoRepeatedPrefixIsAnError) {
  for (const std::string xml : {"", "just text", "<r>1</r>", "<a/>", "<!-- only a comment -->", "<r><a>1</a>"}) {
    SCOPED_TRACE(xml);
    // ADD_FAILURE runs only when no exception is thrown. An exception of another type is not
    // caught here and fails the test on its own.
    try {
      fromText(xml);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Prefixo repetido não identificado.");
    }
  }
}

// 200,000 open tags, so a reader that recursed once per level would need as many nested calls. The
// names cycle through seven spellings, e0x to e6x, so each name opens again every seven levels.
TEST(XmlParser, DeepNestingNeitherOverflowsTheStackNorLosesTheLeaf) {
  std::string xml;
  const int depth = 200000;
  for (int i = 0; i < depth; ++i) xml += "<e" + std::to_string(i % 7) + "x>";
  xml += "v";
  for (int i = depth - 1; i >= 0; --i) xml += "</e" + std::to_string(i % 7) + "x>";
  // The first closing tag of each name ends its outermost element: the
  // innermost value is never reached, but the reading ends cleanly.
  EXPECT_THROW(fromText(xml), std::runtime_error);

  std::string distinct;
  for (int i = 0; i < 20000; ++i) distinct += "<n" + std::to_string(i) + ">";
  distinct += "<v>1</v>";
  for (int i = 19999; i >= 0; --i) distinct += "</n" + std::to_string(i) + ">";
  // With 20,000 distinct names, each closing tag meets only its own element, the single leaf v is
  // reached, and it gives one column with one record.
  const std::string out = fromText(distinct);
  EXPECT_EQ(out, "v\r\n\"1\"\r\n");
}

TEST(XmlParser, PathsThatGrowWithTheSquareOfTheDocumentAreRefused) {
  // A leaf at every level of a deep document: each line repeats the whole
  // path above it, some gigabytes of lines for a few hundred kilobytes.
  std::string xml;
  // Level i holds an <s/> whose path has i + 2 steps, so the paths together come to about 450
  // million steps for an input of about 608 KB.
  const int depth = 30000;
  for (int i = 0; i < depth; ++i) xml += "<e" + std::to_string(i) + "><s/>";
  for (int i = depth - 1; i >= 0; --i) xml += "</e" + std::to_string(i) + ">";
  try {
    fromText(xml);
    ADD_FAILURE() << "read";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Documento XML aninhado fundo demais para ser lido.");
  }
}

// Same as fromText but with gXmlNode set first. An empty or blank node leaves the reader on the
// pattern path, as the next test checks.
std::string fromNode(std::string_view xml, const std::string& node) {
  TXMLParser p;
  p.gXmlNode = node;
  return p.gerarCSVFromText(xml);
}

TEST(XmlNode, EachElementOfTheNodeIsOneRecord) {
  struct NodeCase {
    const char* what;
    std::string node;
    std::string xml;
    std::vector<std::string> lines;
  };
  // The cases show the node rules. Columns appear in the order first met, an attribute before the
  // text of its element. A repeated child is numbered from _2, and inner elements are named by
  // their path below the record, joined with '.'. An unprefixed node matches any prefix but only
  // the whole local name, so other:customerx is skipped. Broken markup ends a record where the
  // enclosing element closes, keeping what was read.
  const std::vector<NodeCase> cases = {
      {"attribute values do not split records", "customer",
       "<customers><customer id=\"1\"><name>Ana</name></customer><customer id=\"2\"><name>Bia</name></customer>"
       "</customers>",
       {"id;name", "\"1\";\"Ana\"", "\"2\";\"Bia\""}},
      {"self-closing records with their attributes", "row",
       "<rows><row id=\"1\" name=\"a\"/><row id=\"2\" /></rows>", {"id;name", "\"1\";\"a\"", "\"2\";"}},
      {"a child a record lacks is an empty cell; an empty child an empty value", "c",
       "<l><c><a>1</a><b>2</b></c><c><b>3</b></c><c><a></a><b/></c></l>",
       {"a;b", "\"1\";\"2\"", ";\"3\"", "\"\";\"\""}},
      {"a name met again in a record goes to a numbered column", "c",
       "<l><c><phone>1</phone><phone>2</phone><phone>3</phone></c><c><phone>4</phone></c></l>",
       {"phone;phone_2;phone_3", "\"1\";\"2\";\"3\"", "\"4\";;"}},
      {"elements inside children are named by their path below the record", "c",
       "<l><c><name>A</name><address><city>X</city><zip>1</zip></address></c>"
       "<c><address><city>Y</city></address><name>B</name></c></l>",
       {"name;address.city;address.zip", "\"A\";\"X\";\"1\"", "\"B\";\"Y\";"}},
      {"the same leaf name under two parents stays two columns", "o",
       "<l><o><bill><city>P</city></bill><ship><city>Q</city></ship></o></l>", {"bill.city;ship.city", "\"P\";\"Q\""}},
      {"attributes of inner elements are columns of their own", "c",
       "<l><c><price currency=\"EUR\">10</price></c><c><price currency=\"USD\">7</price></c></l>",
       {"price.currency;price", "\"EUR\";\"10\"", "\"USD\";\"7\""}},
      {"the node at different depths", "c",
       "<root><c><a>1</a></c><group><c><a>2</a></c><sub><c><a>3</a></c></sub></group></root>",
       {"a", "\"1\"", "\"2\"", "\"3\""}},
      {"an element of the node inside a record is part of that record", "c",
       "<l><c><a>1</a><c><a>2</a></c></c><c><a>3</a></c></l>", {"a;c.a", "\"1\";\"2\"", "\"3\";"}},
      {"a record that holds only text is one column named after the node", "tag",
       "<l><tag>x</tag><tag id=\"9\">y &amp; z</tag><tag/></l>", {"tag;id", "\"x\";", "\"y & z\";\"9\"", "\"\";"}},
      {"what stands outside the records is not data", "c",
       "<l><title>T</title><c><a>1</a></c><meta><a>no</a></meta><c><a>2</a></c><footer>f</footer></l>",
       {"a", "\"1\"", "\"2\""}},
      {"names compare without case; a node without a prefix finds prefixed elements", "customer",
       "<r xmlns:k=\"urn:k\"><k:Customer k:id=\"1\" xmlns:z=\"urn:z\"><k:name>A</k:name></k:Customer>"
       "<CUSTOMER><K:NAME>B</K:NAME></CUSTOMER><other:customerx><k:name>C</k:name></other:customerx></r>",
       {"k:id;k:name", "\"1\";\"A\"", ";\"B\""}},
      {"a node with a prefix finds only that spelling", "k:customer",
       "<r><k:customer><a>1</a></k:customer><customer><a>2</a></customer></r>", {"a", "\"1\""}},
      {"attributes in either quotes, blanks of any kind around them", "c",
       "<l><c\tid='1'\r\n name = \"x &lt; y\" flag data-x='a\"b'/></l>", {"id;name;data-x", "\"1\";\"x < y\";\"a\"b\""}},
      {"comments, CDATA and processing instructions inside records", "c",
       "<l><c><!-- <a>no</a> --><a><![CDATA[<b>]]> &amp; <!-- x --></a><?pi <a>?><b>2</b></c></l>",
       {"a;b", "\"<b> &\";\"2\""}},
      {"a record whose closing tag is missing ends with the element around it", "c",
       "<l><g><c><a>1</a><b>2</b></g><c><a>3</a></c></l>", {"a;b", "\"1\";\"2\"", "\"3\";"}},
      {"a closing tag that ends nothing open is left alone", "c", "<l><c><a>1</x></a><b>2</b></c></l>",
       {"a;b", "\"1\";\"2\""}},
      {"an inner element left open ends with its parent", "c", "<l><c><a>1<b>2</c><c><a>3</a></c></l>",
       {"a.b;a", "\"2\";", ";\"3\""}},
      {"a document cut short keeps the records read", "c", "<l><c><a>1</a></c><c><a>2</a><b>3</b",
       {"a", "\"1\"", "\"2\""}},
      {"the name of the node is trimmed", " c ", "<l><c><a>1</a></c></l>", {"a", "\"1\""}},
  };
  for (const auto& c : cases) EXPECT_EQ(fromNode(c.xml, c.node), crlfLines(c.lines)) << c.what;
}

TEST(XmlNode, WithoutANodeTheReaderWorksAsBefore) {
  const std::vector<std::string> docs = {
      "<customers><customer id=\"1\"><name>Ana</name></customer><customer id=\"2\"><name>Bia</name></customer>"
      "</customers>",
      "<l><i><a>1</a><b>2</b></i><i><b>3</b></i><i><b>4</b><b>5</b></i></l>",
      "<rows><row id=\"1\" name=\"a\"/><row id=\"2\" name=\"b\" /></rows>",
  };
  // A node of only blanks is trimmed to nothing, so both forms must match the pattern path byte
  // for byte.
  for (const auto& d : docs) {
    EXPECT_EQ(fromNode(d, ""), fromText(d)) << d;
    EXPECT_EQ(fromNode(d, " \t"), fromText(d)) << d;
  }
  // Attribute values as path steps: of two customers, only the first.
  EXPECT_EQ(fromText(docs[0]), crlfLines({"name", "\"Ana\""}));
}

// Look-alikes do not count: a <c> inside a comment or CDATA is no element, and c-x or xc are other
// names. The message ends with the node asked for.
TEST(XmlNode, ANodeTheDocumentLacksIsAnError) {
  for (const std::string xml : {"<l><i><a>1</a></i></l>", "", "<l><!-- <c>1</c> --><![CDATA[<c>2</c>]]></l>",
                                "<l><c-x>1</c-x><xc>2</xc></l>"}) {
    SCOPED_TRACE(xml);
    try {
      fromNode(xml, "c");
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Nó não encontrado no arquivo XML: c");
    }
  }
}

TEST(XmlNode, DeepDocumentsNeitherOverflowNorTakeMemoryOutOfProportion) {
  // Deep inside one record, one leaf: a long column name.
  std::string deep = "<c>";
  const int depth = 100000;
  for (int i = 0; i < depth; ++i) deep += "<e>";
  deep += "v";
  for (int i = 0; i < depth; ++i) deep += "</e>";
  deep += "</c>";
  // One column whose name is the 100,000 path steps below the record joined by '.', 199,999
  // characters long, and one record.
  const std::string out = fromNode(deep, "c");
  std::string name = "e";
  for (int i = 1; i < depth; ++i) name += ".e";
  EXPECT_EQ(out, name + "\r\n\"v\"\r\n");

  // A value at every level: names that grow with the square of the document.
  std::string square = "<c>";
  for (int i = 0; i < 30000; ++i) square += "<e" + std::to_string(i) + "><s/>";
  for (int i = 29999; i >= 0; --i) square += "</e" + std::to_string(i) + ">";
  square += "</c>";
  // The same square shape of 30,000 levels inside a record must be refused with the pattern path's
  // message rather than built.
  try {
    fromNode(square, "c");
    ADD_FAILURE() << "read";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Documento XML aninhado fundo demais para ser lido.");
  }
}

// view is declared before log, so it is built first. log takes its address, and the lines it
// writes land in view for the tests to read.
class XmlFiles : public ::testing::Test {
 protected:
  fs::path write(const std::string& name, const std::string& bytes) {
    qmtest::writeFile(dir / name, bytes);
    return dir / name;
  }
  qmtest::TempDir dir;
  qmtest::MemoryLogView view;
  qm::TMemoLog log{&view};
  qm::TConvert conv;
};

TEST_F(XmlFiles, TheDispatcherWrapsTheTableLogsEveryStepAndReportsProgress) {
  // A fixed clock text makes each expected line independent of when the test runs. With gInativo
  // false, the progress is expected to move.
  log.setClock([] { return std::string("hh:nn"); });
  conv.gLog = &log;
  conv.gProgresso1.gInativo = false;
  const std::string texto = conv.GetFileContent(write("a.XML", "<l><i><a>1</a></i><i><a>2</a></i></l>").string());
  EXPECT_EQ(texto, "##XML\r\na\r\n\"1\"\r\n\"2\"\r\n\r\n##/");
  // Maximum and current value are both 4, as many as the steps logged with [OK], and the progress
  // text is empty at the end. The upper-case .XML extension is still read as XML.
  EXPECT_EQ(conv.gProgresso1.MaxValue(), 4);
  EXPECT_EQ(conv.gProgresso1.CurrentValue(), 4);
  EXPECT_EQ(conv.gProgresso1.Texto(), "");
  const std::vector<std::string> want = {
      qm::TMemoLog::formatLine("hh:nn", qm::lcTeal, "Processando o arquivo XML... [OK]"),
      qm::TMemoLog::formatLine("hh:nn", qm::lcTeal, "Identificando padrões de dados estruturados... [OK]"),
      qm::TMemoLog::formatLine("hh:nn", qm::lcTeal, "Agrupando dados... [OK]"),
      qm::TMemoLog::formatLine("hh:nn", qm::lcTeal, "Montando a saída de dados... [OK]"),
      qm::TMemoLog::formatLine("hh:nn", qm::lcTeal, "Memória liberada. Seguindo para converter o arquivo..."),
  };
  EXPECT_EQ(view.texts(), want);
}

TEST_F(XmlFiles, TheRunsNodeReachesTheReaderAndALargeFileIsReadWhole) {
  log.setClock([] { return std::string("hh:nn"); });
  conv.gLog = &log;
  std::string xml = "<?xml version=\"1.0\"?>\r\n<export><meta><count>n</count></meta>\r\n";
  const int n = 100000;
  for (int i = 0; i < n; ++i)
    xml += "  <customer id=\"" + std::to_string(i) + "\">\r\n    <name>Nome &amp; " + std::to_string(i) +
           "</name>\r\n" + (i % 2 ? "    <phone>1</phone><phone>2</phone>\r\n" : "") + "  </customer>\r\n";
  xml += "</export>\r\n";
  const std::string path = write("big.xml", xml).string();
  // The node given to readSources reaches the reader: the records are the customer elements, and
  // <meta> outside them is no data. The phone columns first met in record 1 leave record 0 with
  // two empty cells.
  auto fontes = conv.readSources({path}, qm::TReadUse::EachOutput, "customer");
  fontes->readNext();
  const std::string texto = fontes->takeText(0);
  ASSERT_EQ(texto.rfind("##XML\r\nid;name;phone;phone_2\r\n\"0\";\"Nome & 0\";;\r\n\"1\";\"Nome & 1\";\"1\";\"2\"\r\n", 0),
            0u)
      << texto.substr(0, 200);
  // Lines: the opening marker, the header, the n records, the blank line from the table's final CR
  // LF and the end marker, hence n + 4.
  EXPECT_EQ(qm::text::countLines(texto), static_cast<std::size_t>(n) + 4);
  EXPECT_NE(texto.find("\r\n\"99999\";\"Nome & 99999\";\"1\";\"2\"\r\n\r\n##/"), std::string::npos);
  const std::vector<std::string> want = {
      qm::TMemoLog::formatLine("hh:nn", qm::lcTeal, "Processando o arquivo XML... [OK]"),
      qm::TMemoLog::formatLine("hh:nn", qm::lcTeal, "Montando a saída de dados... [OK]"),
      qm::TMemoLog::formatLine("hh:nn", qm::lcTeal, "Memória liberada. Seguindo para converter o arquivo..."),
  };
  // On the node path only three lines are logged. The two middle lines of the pattern path in the
  // previous test do not appear.
  EXPECT_EQ(view.texts(), want);
}

TEST_F(XmlFiles, ANodeTheFileLacksNamesTheFileAndTheNode) {
  const std::string path = write("sem.xml", "<l><i><a>1</a></i><i><a>2</a></i></l>").string();
  auto fontes = conv.readSources({path}, qm::TReadUse::Merge, "customer");
  try {
    fontes->readNext();
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    // Through readSources, the reader's message gets the file path appended in parentheses.
    EXPECT_EQ(std::string(e.what()), "Nó não encontrado no arquivo XML: customer (" + path + ")");
  }
}

TEST_F(XmlFiles, ErrorsNameTheFile) {
  const std::string flat = write("flat.xml", "<r>1</r>").string();
  try {
    conv.GetFileContent(flat);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Prefixo repetido não identificado. (" + flat + ")");
  }
  TXMLParser p;
  const std::string missing = (dir / "nada.xml").string();
  try {
    // Called directly, a missing file gives the parser's own message, which already ends with the
    // path.
    p.gerarCSVFromFile(missing);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Arquivo não encontrado: " + missing);
  }
}

TEST_F(XmlFiles, TheFileIsReadInItsEncoding) {
  const std::string expected = "a\r\n\"é\"\r\n\"1\"\r\n";
  TXMLParser p;
  static const char raw[] = "\xFF\xFE<\0l\0>\0<\0i\0>\0<\0a\0>\0\xE9\0<\0/\0a\0>\0<\0/\0i\0>\0<\0i\0>\0<\0a\0>\0"
                            "1\0<\0/\0a\0>\0<\0/\0i\0>\0<\0/\0l\0>\0";
  // sizeof counts the zero the literal adds at its end, hence the - 1. The pointer-and-length form
  // keeps every zero byte inside.
  const std::string utf16(raw, sizeof raw - 1);
  EXPECT_EQ(p.gerarCSVFromFile(write("le.xml", utf16).string()), expected);
  // The same table stored in two encodings must come out as the same UTF-8 text.
  EXPECT_EQ(p.gerarCSVFromFile(write("cp.xml", "<l><i><a>\xE9</a></i><i><a>1</a></i></l>").string()), expected);
}

TEST_F(XmlFiles, TheRowCellReaderReadsRowsOfCells) {
  struct Case {
    const char* what;
    std::string xml;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"cells, an empty one between", "<t><row><cell> a </cell><cell/><cell>b</cell></row></t>",
       qmtest::tableText("Table1", {"\"a\";;\"b\""})},
      {"names in any case; other children of the root skipped",
       "<t><head>h</head><Row><CELL>1</CELL></Row><ROW><cell>x &amp; <![CDATA[y]]></cell></ROW></t>",
       qmtest::tableText("Table1", {"\"1\"", "\"x & y\""})},
      {"a child that is no cell still takes its place", "<t><row><cell>1</cell><note>n</note><cell>2</cell></row></t>",
       qmtest::tableText("Table1", {"\"1\";;\"2\""})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(conv.XMLGetText(write("rc.xml", c.xml).string()), c.expected) << c.what;
    // The reader called directly with no log must give the same text as through TConvert. Values
    // are trimmed, " a " giving "a".
    EXPECT_EQ(qm::TXmlRowCellReader::textoDe(c.xml, nullptr), c.expected) << c.what;
  }
  // Documents read without trouble log nothing.
  EXPECT_TRUE(view.lines.empty());
}

TEST_F(XmlFiles, TheRowCellReaderLogsWhatItCannotRead) {
  conv.gLog = &log;
  // A cell left open and a missing file each give empty text and one error-coloured line
  // containing "Erro: ". The first line names its file.
  const std::string bad = write("bad.xml", "<t><row><cell>1</row></t>").string();
  EXPECT_EQ(conv.XMLGetText(bad), "");
  EXPECT_EQ(conv.XMLGetText((dir / "nada.xml").string()), "");
  ASSERT_EQ(view.lines.size(), 2u);
  for (const auto& l : view.lines) {
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].cor, qm::lcErro);
    EXPECT_NE(l[0].texto.find("Erro: "), std::string::npos) << l[0].texto;
  }
  EXPECT_NE(view.lines[0][0].texto.find(bad), std::string::npos) << view.lines[0][0].texto;
}

struct FixtureCase {
  const char* file;
  std::string header;  // empty: refused
  // The number of records expected; 0 leaves the line count unchecked.
  std::size_t records;
};

TEST(XmlFixtures, EachIsReadOrRefusedNamingIt) {
  const fs::path root = fs::path(QM_FIXTURES_DIR) / "xml";
  const std::vector<FixtureCase> cases = {
      // Books are told apart by their category: the web books are the most lines.
      {"bookstore_books.xml", "title.en;author;year;price", 6},
      {"historyse_Tags.xml", "Id;TagName;Count;IsRequired;IsModeratorOnly;ExcerptPostId;WikiPostId", 0},
      {"pandas_cta_rail_lines.kml", "", 0},  // not an extension the program reads
      // The comment before the root no longer hides the feed.
      {"rss_rss092.xml", "url;length;type", 15},
      {"rss_rss2sample.xml", "title;link;description;pubDate;guid", 4},
  };
  qm::TConvert conv;
  std::size_t seen = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(root)) ++seen;
  // The fixture directory must hold exactly the listed files, so a file added there fails here
  // until it gets a case.
  EXPECT_EQ(seen, cases.size());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = (root / c.file).string();
    if (c.header.empty()) {
      EXPECT_THROW(conv.GetFileContent(path), std::runtime_error);
      continue;
    }
    const std::string texto = conv.GetFileContent(path);
    ASSERT_EQ(texto.rfind("##XML\r\n" + c.header + "\r\n", 0), 0u) << texto.substr(0, 300);
    // The last seven bytes: the table's final CR LF, the blank line's CR LF and "##/".
    ASSERT_EQ(texto.substr(texto.size() - 7), "\r\n\r\n##/");
    if (c.records) {
      EXPECT_EQ(qm::text::countLines(texto), c.records + 4) << texto;
    }
  }
  // The tag dump: one record per row element, each with its attributes only.
  const std::string tags = qmtest::readFile(root / "historyse_Tags.xml");
  std::size_t rows = 0;
  // Counts "<row " with its blank, so a tag such as <rows> is not counted. Each such row must be
  // one record.
  for (std::size_t at = tags.find("<row "); at != std::string::npos; at = tags.find("<row ", at + 1)) ++rows;
  EXPECT_EQ(qm::text::countLines(conv.GetFileContent((root / "historyse_Tags.xml").string())), rows + 4);
}

}  // namespace
