/*
 * Builds Word packages for the tests: a body written as WordprocessingML goes into a document
 * part, and writePackage zips that part with the content types and package relationships that
 * point to it. The body helpers nest as strings: para makes one run of text, cell wraps
 * paragraphs, row wraps cells, table wraps rows, and wordDocument wraps the result in w:document
 * and w:body. None of the helpers escapes its text, so callers pass markup that is already
 * escaped.
 */
#pragma once
// Word packages made for the tests: a body written as WordprocessingML,
// packed the way Word packs it.
#include <filesystem>
#include <string>
#include <string_view>

#include "outside/TZipWriter.h"

namespace qmtest {

inline const std::string kWordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// The package relationships with one officeDocument relationship, rId1, aimed at `target`;
// writePackage passes its `part` here so the relationship and the part name match.
inline std::string packageRels(std::string_view target = "word/document.xml") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"" +
         std::string(target) + "\"/></Relationships>";
}

// A whole document part around `body` (the children of w:body).
inline std::string wordDocument(std::string_view body) {
  // An empty w:sectPr is always appended after the body, so the body's last child is never the
  // section properties.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document xmlns:w=\"" + kWordNs +
         "\" xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"><w:body>" + std::string(body) +
         "<w:sectPr/></w:body></w:document>";
}

// A package holding `document` as its main part under `part`.
inline void writePackage(const std::filesystem::path& file, const std::string& document,
                         const std::string& part = "word/document.xml") {
  qm::TZipWriter zip(file);
  // The Override part name is "/" plus `part`, so `part` is given without a leading slash, as the
  // zip entry names are.
  zip.add("[Content_Types].xml",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
          "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
          "<Default Extension=\"xml\" ContentType=\"application/xml\"/><Override PartName=\"/" +
              part +
              "\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
              "</Types>");
  zip.add("_rels/.rels", packageRels(part));
  zip.add(part, document);
  // The archive is finished here; the file is only a complete package after this call.
  zip.close();
}

// Body pieces.
inline std::string para(std::string_view text) { return "<w:p><w:r><w:t>" + std::string(text) + "</w:t></w:r></w:p>"; }
inline std::string cell(std::string_view inner) { return "<w:tc>" + std::string(inner) + "</w:tc>"; }
inline std::string row(std::string_view cells) { return "<w:tr>" + std::string(cells) + "</w:tr>"; }
// An empty w:tblPr comes before the rows, so a table made here always carries table properties.
inline std::string table(std::string_view rows) { return "<w:tbl><w:tblPr/>" + std::string(rows) + "</w:tbl>"; }

}  // namespace qmtest
