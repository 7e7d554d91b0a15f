// The story rewriter of the Word merge: a source's body written again with
// the ids the merged document gives its styles, lists, notes, bookmarks and
// relationships, and its last section kept at its end.
#include <gtest/gtest.h>

#include <string>

#include "engine/formats/document/TDocxContentRewriter.h"
#include "outside/TZipReader.h"
#include "outside/TZipWriter.h"
#include "support/TestSupport.h"

namespace {

using qm::TDocxContentRewriter;

// One source body and the exact output body the rewriter must produce from it.
struct TCase {
  const char* description;
  std::string body;      // children of w:body in the source
  std::string expected;  // what the output's body gets
  bool last = true;      // the last source of the merge
};

class DocxContentRewriter : public ::testing::TestWithParam<TCase> {};

// Builds a document holding only its main part, with the body under test wrapped in the w and r
// namespaces.
TEST_P(DocxContentRewriter, WritesTheBodyWithTheOutputsIds) {
  qmtest::TempDir dir;
  {
    qm::TZipWriter zip(dir / "s.docx");
    zip.add("word/document.xml",
            "<?xml version=\"1.0\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>" +
                GetParam().body + "</w:body></w:document>");
    zip.close();
  }
  // Maps: relationship rId7 becomes rId1, style Big becomes Big-2, list 3 becomes 5, and footnote
  // 1 becomes 4. Ids missing from a map are handled case by case below.
  const TDocxContentRewriter::TMap rels{{"rId7", "rId1"}}, styles{{"Big", "Big-2"}}, nums{{"3", "5"}},
      footnotes{{"1", "4"}};
  long long annotations = 0, drawings = 0;
  TDocxContentRewriter::TMaps maps;
  maps.rels = &rels;
  maps.styles = &styles;
  maps.nums = &nums;
  maps.footnotes = &footnotes;
  // An offset of 10 moves bookmark id 0 to 10 and revision id 1 to 11, as the cases expect.
  maps.annotationOffset = 10;
  maps.annotationMax = &annotations;
  maps.drawingIds = &drawings;
  // Every paragraph with no w:pStyle gets this one as the first child of its w:pPr, and a w:pPr is
  // made if it is missing. Paragraphs with a style keep it.
  maps.paragraphStyle = "Normal-2";
  std::string out;
  // The rewriter hands its output to this sink in chunks, which are joined in `out`.
  TDocxContentRewriter rewriter(TDocxContentRewriter::TMode::Body, maps, [&](std::string_view b) { out.append(b); });
  TDocxContentRewriter::TPlace place;
  // With `last` false, the final w:sectPr moves into the last paragraph's properties, or into a
  // new paragraph when the body ends in a table.
  place.first = false;
  place.last = GetParam().last;
  rewriter.setPlace(place);
  qm::TZipReader zip(dir / "s.docx");
  rewriter.rewrite(zip, "word/document.xml");
  // The comparison is exact. The output writes every empty element as an open and close pair, even
  // where the source used the short form.
  EXPECT_EQ(out, GetParam().expected);
}

// The default style as the rewriter writes it.
const std::string kStyle = "<w:pStyle w:val=\"Normal-2\"></w:pStyle>";
// Every section in the expected outputs carries this type: it is added where there is none and
// replaces "continuous", after any header references.
const std::string kNewPage = "<w:type w:val=\"nextPage\"></w:type>";

// For ids the maps lack, list 9 becomes 0 and relationship rId9 becomes "rIdNone". The reference
// to footnote 2 is dropped, while the style "Other" is kept as it stands.
INSTANTIATE_TEST_SUITE_P(
    Cases, DocxContentRewriter,
    ::testing::Values(
        TCase{"a paragraph without properties gets the default style",
              "<w:p><w:r><w:t>a</w:t></w:r></w:p><w:sectPr/>",
              "<w:p><w:pPr>" + kStyle + "</w:pPr><w:r><w:t>a</w:t></w:r></w:p><w:sectPr>" + kNewPage + "</w:sectPr>"},
        TCase{"properties without a style get it first", "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr></w:p>",
              "<w:p><w:pPr>" + kStyle + "<w:jc w:val=\"center\"></w:jc></w:pPr></w:p><w:sectPr>" + kNewPage +
                  "</w:sectPr>"},
        TCase{"an empty paragraph and empty properties", "<w:p/><w:p><w:pPr/></w:p>",
              "<w:p><w:pPr>" + kStyle + "</w:pPr></w:p><w:p><w:pPr>" + kStyle + "</w:pPr></w:p><w:sectPr>" + kNewPage +
                  "</w:sectPr>"},
        TCase{"a style, a list and a picture's relationship take the output's ids",
              "<w:p><w:pPr><w:pStyle w:val=\"Big\"/><w:numPr><w:numId w:val=\"3\"/></w:numPr></w:pPr>"
              "<w:r><w:pict><v:imagedata xmlns:v=\"urn:schemas-microsoft-com:vml\" r:id=\"rId7\"/></w:pict></w:r></w:p>",
              "<w:p><w:pPr><w:pStyle w:val=\"Big-2\"></w:pStyle><w:numPr><w:numId w:val=\"5\"></w:numId></w:numPr></w:pPr>"
              "<w:r><w:pict><v:imagedata xmlns:v=\"urn:schemas-microsoft-com:vml\" r:id=\"rId1\"></v:imagedata></w:pict>"
              "</w:r></w:p><w:sectPr>" + kNewPage + "</w:sectPr>"},
        TCase{"a list, a relationship and a note the source does not define point at nothing",
              "<w:p><w:pPr><w:pStyle w:val=\"Other\"/><w:numPr><w:numId w:val=\"9\"/></w:numPr></w:pPr>"
              "<w:r><w:footnoteReference w:id=\"2\"/><w:footnoteReference w:id=\"1\"/></w:r>"
              "<w:hyperlink r:id=\"rId9\"/></w:p>",
              "<w:p><w:pPr><w:pStyle w:val=\"Other\"></w:pStyle><w:numPr><w:numId w:val=\"0\"></w:numId></w:numPr>"
              "</w:pPr><w:r><w:footnoteReference w:id=\"4\"></w:footnoteReference></w:r>"
              "<w:hyperlink r:id=\"rIdNone\"></w:hyperlink></w:p><w:sectPr>" + kNewPage + "</w:sectPr>"},
        TCase{"bookmark ids move past those before",
              "<w:p><w:pPr><w:pStyle w:val=\"x\"/></w:pPr><w:bookmarkStart w:id=\"0\" w:name=\"a\"/><w:bookmarkEnd w:id=\"0\"/></w:p>",
              "<w:p><w:pPr><w:pStyle w:val=\"x\"></w:pStyle></w:pPr><w:bookmarkStart w:id=\"10\" w:name=\"a\"></w:bookmarkStart>"
              "<w:bookmarkEnd w:id=\"10\"></w:bookmarkEnd></w:p><w:sectPr>" + kNewPage + "</w:sectPr>"},
        TCase{"a continuous start becomes a new page, after the header references",
              "<w:p><w:pPr><w:pStyle w:val=\"x\"/></w:pPr></w:p><w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId7\"/>"
              "<w:type w:val=\"continuous\"/><w:pgSz w:w=\"100\"/></w:sectPr>",
              "<w:p><w:pPr><w:pStyle w:val=\"x\"></w:pStyle></w:pPr></w:p><w:sectPr><w:headerReference w:type=\"default\" "
              "r:id=\"rId1\"></w:headerReference>" + kNewPage + "<w:pgSz w:w=\"100\"></w:pgSz></w:sectPr>"},
        TCase{"a source before the last ends its last paragraph with its section",
              "<w:p><w:pPr><w:pStyle w:val=\"x\"/><w:pPrChange w:id=\"1\"><w:pPr/></w:pPrChange></w:pPr></w:p>"
              "<w:sectPr><w:pgSz w:w=\"100\"/></w:sectPr>",
              "<w:p><w:pPr><w:pStyle w:val=\"x\"></w:pStyle><w:sectPr>" + kNewPage +
                  "<w:pgSz w:w=\"100\"></w:pgSz></w:sectPr><w:pPrChange w:id=\"11\"><w:pPr></w:pPr></w:pPrChange></w:pPr></w:p>",
              false},
        TCase{"a source before the last that ends with a table gets a paragraph for its section",
              "<w:tbl><w:tr><w:tc><w:p><w:pPr><w:pStyle w:val=\"x\"/></w:pPr></w:p></w:tc></w:tr></w:tbl><w:sectPr/>",
              "<w:tbl><w:tr><w:tc><w:p><w:pPr><w:pStyle w:val=\"x\"></w:pStyle></w:pPr></w:p></w:tc></w:tr></w:tbl>"
              "<w:p><w:pPr><w:sectPr>" + kNewPage + "</w:sectPr></w:pPr></w:p>",
              false}),
    [](const auto& info) { return qmtest::caseName(info.param.description); });

// A body that relies on an entity declared in a document type is refused with a runtime_error
// before anything is written, even with empty maps.
TEST(DocxContentRewriterRefuses, ADocumentType) {
  qmtest::TempDir dir;
  {
    qm::TZipWriter zip(dir / "s.docx");
    zip.add("word/document.xml",
            "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY a \"aaaa\">]><w:document "
            "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>&a;</w:body></w:document>");
    zip.close();
  }
  TDocxContentRewriter rewriter(TDocxContentRewriter::TMode::Body, {}, [](std::string_view) {});
  qm::TZipReader zip(dir / "s.docx");
  EXPECT_THROW(rewriter.rewrite(zip, "word/document.xml"), std::runtime_error);
}

}  // namespace
