// The scanner that reads worksheets and shared strings hands the same events
// as expat for every well-formed part, however the part is cut into pieces.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "outside/TExpatStream.h"
#include "engine/formats/workbook/TXlsxXmlScanner.h"

namespace {

// Turns every parser callback into one string, so the events of two parsers compare with a single
// ==: a start tag as "<name" followed by each attribute as " key=[value]" in the order given, an
// end tag as "</name", text as "T:" followed by the text.
struct Record : qm::TExpatStream::Handler {
  std::vector<std::string> events;
  void startElement(std::string_view name, const char** attrs) override {
    std::string e = "<" + std::string(name);
    // The attributes come as a flat array of key and value pointers ended by a null key, so the
    // loop steps two at a time; an element without attributes gives just "<name".
    for (; attrs[0]; attrs += 2) e += std::string(" ") + attrs[0] + "=[" + attrs[1] + "]";
    events.push_back(e);
  }
  void endElement(std::string_view name) override { events.push_back("</" + std::string(name)); }
  // Text joins the previous entry only when that entry is itself text, so "te" then "xt" give one
  // "T:text", while text after a tag starts a new entry.
  void text(std::string_view s) override {
    // Either parser may hand one text in several calls.
    if (!events.empty() && events.back().rfind("T:", 0) == 0) events.back().append(s);
    else events.push_back("T:" + std::string(s));
  }
};

std::vector<std::string> withExpat(const std::string& xml) {
  Record r;
  qm::TExpatStream x(r, "expat");
  x.feed(xml);
  x.finish();
  return r.events;
}

// Cuts the part into consecutive slices of `piece` bytes, the last one shorter when the size is no
// multiple: 10 bytes with piece 4 feed 4, 4 and 2. finish comes only after the last slice.
std::vector<std::string> withScanner(const std::string& xml, std::size_t piece) {
  Record r;
  qm::TXlsxXmlScanner s(r, "scanner");
  for (std::size_t at = 0; at < xml.size(); at += piece) s.feed(std::string_view(xml).substr(at, piece));
  s.finish();
  return r.events;
}

TEST(XlsxXmlScanner, GivesWhatExpatGivesWhereverThePartIsCut) {
  const std::vector<std::string> parts = {
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<a><b x=\"1\" y='2'/>text</a>",
      "\xEF\xBB\xBF<x:worksheet xmlns:x=\"u\"><x:sheetData><x:row r=\"1\"><x:c r=\"A1\" t=\"s\"><x:v>0</x:v>"
      "</x:c></x:row></x:sheetData></x:worksheet>",
      "<a t=\"&lt;&amp;&gt;&quot;&apos;&#65;&#x42;&#x20AC;&#x1F600;\">&lt;tag&gt; &amp; &#233;&#xE9;</a>",
      "<a v=\"a&#10;b\tc\r\nd\ne\">line1\r\nline2\rline3\nline4&#13;&#10;end</a>",
      "<a><![CDATA[<not> &amp; markup]]>after<![CDATA[x\r\ny]]></a>",
      "<a>one<!-- a comment with <tags> -->two<?pi stuff?>three</a>",
      "<a gt=\"a>b\" sq='say \"hi\"'  spaced = \"v\" >t</a >",
      "<si><r><rPr><b/></rPr><t xml:space=\"preserve\"> rich </t></r><rPh sb=\"0\"><t>ph</t></rPh></si>",
      "  <a/>  ",
      "<a>\xE6\x97\xA5\xE6\x9C\xAC \xC3\xA7\xC3\xA3o</a>",
      "<a><b/><b></b><c>x</c></a>\r\n<!-- trailing -->",
  };
  for (const std::string& xml : parts) {
    const std::vector<std::string> expected = withExpat(xml);
    // Every slice size from 1 to the whole part is tried, so cuts fall at every offset: inside
    // entity references, CDATA markers, multi-byte characters and line ends. ASSERT stops at the
    // first size that differs.
    for (std::size_t piece = 1; piece <= xml.size(); ++piece)
      ASSERT_EQ(withScanner(xml, piece), expected) << "pieces of " << piece << " bytes: " << xml;
  }
}

// Feed and finish share one expected throw, since some of these, such as an unclosed element or an
// empty part, can only be known bad once the end is reached.
TEST(XlsxXmlScanner, RefusesWhatNoPartMayHold) {
  for (const char* xml : {"<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", "<a>&undefined;</a>", "<a>&amp</a>",
                          "<a>&#0;</a>", "<a>&#xD800;</a>", "<a>&#x110000;</a>", "<a><b></a>", "<a>", "</a>", "",
                          "<a></a>junk", "<a x=1/>", "<a x/>", "<a v=\"<\"/>", "<a><!-- open</a>", "<a/><b/>x"}) {
    Record r;
    qm::TXlsxXmlScanner s(r, "part");
    EXPECT_THROW(
        {
          s.feed(xml);
          s.finish();
        },
        std::runtime_error)
        << xml;
  }
}

TEST(XlsxXmlScanner, ReadsUtf8PartsAndLeavesOthersToExpat) {
  struct Case {
    std::string head;
    bool reads;
  };
  // reads judges from the head alone. The std::string(pointer, length) form keeps the zero bytes
  // of the last two heads, which the const char* form would cut at the first zero.
  for (const Case& c : std::initializer_list<Case>{{"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>", true},
                                                  {"<?xml version='1.0' encoding='utf-8'?><a/>", true},
                                                  {"<?xml version=\"1.0\"?><a/>", true},
                                                  {"\xEF\xBB\xBF<a/>", true},
                                                  {"<a/>", true},
                                                  {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>", false},
                                                  {"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>", false},
                                                  {std::string("\xFF\xFE<\0a\0", 6), false},
                                                  {std::string("\0<\0a", 4), false}}) {
    EXPECT_EQ(qm::TXlsxXmlScanner::reads(c.head), c.reads) << c.head;
  }
}

// 8 << 20 is 8,388,608 bytes of x. At 64 bytes a feed, the open tag alone spans over 131,000
// feeds, and only three events may come out: the start tag, "T:t" and the end tag.
TEST(XlsxXmlScanner, LongMarkupInManyPiecesIsScannedOnceNotOverAndOver) {
  // A tag of 8 MB arriving 64 bytes at a time: rescanning its start for
  // every piece would take minutes.
  std::string xml = "<a v=\"" + std::string(8 << 20, 'x') + "\">t</a>";
  Record r;
  qm::TXlsxXmlScanner s(r, "part");
  for (std::size_t at = 0; at < xml.size(); at += 64) s.feed(std::string_view(xml).substr(at, 64));
  s.finish();
  ASSERT_EQ(r.events.size(), 3u);
  EXPECT_EQ(r.events[1], "T:t");
}

}  // namespace
