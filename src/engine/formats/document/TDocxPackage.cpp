/*
 * Streams a minimal Word package. The constructor adds the content types and the package
 * relationships, opens the body part for deflating and starts the document element. addParagraph,
 * beginTable, addRow and endTable append WordprocessingML to FBody, and handOver() passes that
 * buffer to the zip writer whenever it grows past kHandOver, so the buffer stays bounded. close()
 * ends the body and its part, and then adds the document's relationships and the styles part.
 */
#include "engine/formats/document/TDocxPackage.h"

#include <algorithm>

#include "outside/TZipWriter.h"

namespace qm {

namespace {

constexpr std::string_view kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
constexpr std::string_view kWmlNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
// This is 65536 bytes. The size is checked only after a whole paragraph, grid column or cell, so
// FBody can pass the limit by that much before it is handed over.
constexpr std::size_t kHandOver = 1 << 16;  // body text handed to the package in pieces of about this size

// Only the main document and the styles need overrides. The relationship parts match the rels
// default, and the package holds no other part.
std::string contentTypes() {
  return std::string(kHead) +
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/word/document.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
         "<Override PartName=\"/word/styles.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
         "</Types>";
}

std::string packageRels() {
  return std::string(kHead) +
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
         "Target=\"word/document.xml\"/>"
         "</Relationships>";
}

std::string documentRels() {
  return std::string(kHead) +
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
         "Target=\"styles.xml\"/>"
         "</Relationships>";
}

// Paragraphs without space after them, so a table's heading stands close to
// it; the table style every table of Word starts from.
std::string styles() {
  return std::string(kHead) + "<w:styles xmlns:w=\"" + std::string(kWmlNs) +
         "\">"
         "<w:docDefaults><w:rPrDefault><w:rPr>"
         "<w:rFonts w:ascii=\"Calibri\" w:hAnsi=\"Calibri\" w:eastAsia=\"Calibri\" w:cs=\"Calibri\"/>"
         "<w:sz w:val=\"22\"/><w:szCs w:val=\"22\"/>"
         "</w:rPr></w:rPrDefault>"
         "<w:pPrDefault><w:pPr><w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault>"
         "</w:docDefaults>"
         "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/><w:qFormat/>"
         "</w:style>"
         "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"TableNormal\"><w:name w:val=\"Normal Table\"/>"
         "<w:uiPriority w:val=\"99\"/><w:semiHidden/><w:unhideWhenUsed/>"
         "<w:tblPr><w:tblInd w:w=\"0\" w:type=\"dxa\"/><w:tblCellMar>"
         "<w:top w:w=\"0\" w:type=\"dxa\"/><w:left w:w=\"108\" w:type=\"dxa\"/>"
         "<w:bottom w:w=\"0\" w:type=\"dxa\"/><w:right w:w=\"108\" w:type=\"dxa\"/>"
         "</w:tblCellMar></w:tblPr></w:style>"
         "</w:styles>";
}

// Bytes of one well-formed UTF-8 sequence starting at s[i] (no overlong
// form, no surrogate, nothing above U+10FFFF); 0 when there is none.
std::size_t utf8Sequence(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  std::size_t n;
  unsigned char lo = 0x80, hi = 0xBF;
  // Lead bytes C2..DF open two-byte forms, since C0 and C1 could only start overlong ones; E0..EF
  // open three-byte forms and F0..F4 four-byte forms. The narrowed second-byte ranges rule out
  // overlong E0 and F0 forms, surrogates after ED, and values above U+10FFFF after F4. For
  // example, ED A0 80 fails because A0 is above 9F.
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the string is not valid.
  if (i + n > s.size()) return 0;
  if (b(i + 1) < lo || b(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
  return n;
}

}  // namespace

TDocxPackage::TDocxPackage(std::function<void(std::string_view)> sink, std::string what)
    : FZip(std::make_unique<TZipWriter>(std::move(sink), std::move(what))) {
  FZip->add("[Content_Types].xml", contentTypes());
  FZip->add("_rels/.rels", packageRels());
  // The body is deflated as it is made, on a second thread once it is
  // large; a fast level keeps the deflater up with it.
  FZip->beginPart("word/document.xml", TZipWriter::kFast);
  // Room for one hand-over's worth, plus the overshoot of one last element before the size check
  // runs.
  FBody.reserve(kHandOver + 4096);
  FBody += kHead;
  FBody += "<w:document xmlns:w=\"";
  FBody += kWmlNs;
  FBody += "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>";
}

TDocxPackage::~TDocxPackage() = default;

// Passes the buffered text to the open body part and empties the buffer. Callers therefore check
// the size after each element.
void TDocxPackage::handOver() {
  FZip->write(FBody);
  FBody.clear();
}

// Text goes into <w:t> elements, opened only when needed and closed before each tab or break. For
// example, "a\tb" gives <w:t>a</w:t><w:tab/><w:t>b</w:t>, with xml:space="preserve" so spaces at
// the edges survive. Input that yields no characters writes no <w:t> at all.
void TDocxPackage::appendRunContent(std::string& xml, std::string_view v) {
  bool inText = false;
  auto openText = [&] {
    if (!inText) xml += "<w:t xml:space=\"preserve\">";
    inText = true;
  };
  auto closeText = [&] {
    if (inText) xml += "</w:t>";
    inText = false;
  };
  for (std::size_t i = 0; i < v.size(); ++i) {
    const char c = v[i];
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x80) {
      switch (c) {
        case '\t':
          closeText();
          xml += "<w:tab/>";
          continue;
        case '\v':
          closeText();
          xml += "<w:br/>";
          continue;
        case '/':
          // The four bytes "/#13" make one break: i += 3 plus the loop's ++i moves past all four.
          // A lone '/' falls through as text.
          if (v.compare(i, 4, "/#13") == 0) {
            closeText();
            xml += "<w:br/>";
            i += 3;
            continue;
          }
          break;
        default: break;
      }
      // XML allows no other control character.
      if (u < 0x20 || u == 0x7F) continue;
      openText();
      if (c == '&') xml += "&amp;";
      else if (c == '<') xml += "&lt;";
      else if (c == '>') xml += "&gt;";
      else xml += c;
      continue;
    }
    const std::size_t n = utf8Sequence(v, i);
    openText();
    // Each invalid byte is replaced by U+FFFD on its own, and the next byte is examined afresh.
    if (n == 0) {
      xml += "\xEF\xBF\xBD";  // a byte that is no UTF-8 would make the whole part unreadable
      continue;
    }
    // U+FFFE and U+FFFF are no XML characters either.
    const bool noChar = n == 3 && u == 0xEF && static_cast<unsigned char>(v[i + 1]) == 0xBF &&
                        (static_cast<unsigned char>(v[i + 2]) & 0xFE) == 0xBE;
    if (!noChar) xml.append(v.substr(i, n));
    // Skips the sequence's continuation bytes. A U+FFFE or U+FFFF sequence is skipped without
    // writing anything.
    i += n - 1;
  }
  closeText();
}

void TDocxPackage::addParagraph(std::string_view texto) {
  FEmpty = false;
  // An empty value still makes a paragraph, an empty one.
  if (texto.empty()) {
    FBody += "<w:p/>";
    return;
  }
  FBody += "<w:p><w:r>";
  appendRunContent(FBody, texto);
  FBody += "</w:r></w:p>";
  if (FBody.size() >= kHandOver) handOver();
}

void TDocxPackage::beginTable(std::size_t colunas) {
  FEmpty = false;
  // Zero columns are taken as one.
  FColunas = std::max<std::size_t>(colunas, 1);
  // Columns are equal in twips over the text width: 3 columns give 8502 / 3 = 2834 each and a
  // table width of 8502. Capping the divisor at kTextWidth keeps each column at least 1 wide, so
  // 10000 columns give width 1 and a table 10000 wide.
  const int largura = std::max(1, kTextWidth / static_cast<int>(std::min<std::size_t>(FColunas, kTextWidth)));
  const std::string w = std::to_string(largura);
  FBody += "<w:tbl><w:tblPr><w:tblW w:w=\"" + std::to_string(largura * static_cast<long long>(FColunas)) +
           "\" w:type=\"dxa\"/><w:tblBorders>"
           "<w:top w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
           "<w:left w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
           "<w:bottom w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
           "<w:right w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
           "<w:insideH w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
           "<w:insideV w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
           "</w:tblBorders><w:tblLayout w:type=\"fixed\"/>"
           "<w:tblLook w:val=\"04A0\" w:firstRow=\"1\" w:lastRow=\"0\" w:firstColumn=\"1\" w:lastColumn=\"0\" "
           "w:noHBand=\"0\" w:noVBand=\"1\"/></w:tblPr><w:tblGrid>";
  for (std::size_t c = 0; c < FColunas; ++c) {
    FBody += "<w:gridCol w:w=\"";
    FBody += w;
    FBody += "\"/>";
    if (FBody.size() >= kHandOver) handOver();
  }
  FBody += "</w:tblGrid>";
}

void TDocxPackage::addRow(const std::vector<std::string_view>& cells) {
  FBody += "<w:tr>";
  for (std::size_t c = 0; c < FColunas; ++c) {
    const std::string_view v = c < cells.size() ? cells[c] : std::string_view{};
    // An empty cell still holds a paragraph, since a table cell must contain one.
    if (v.empty()) {
      FBody += "<w:tc><w:p/></w:tc>";
      if (FBody.size() >= kHandOver) handOver();
      continue;
    }
    FBody += "<w:tc><w:p><w:r>";
    appendRunContent(FBody, v);
    FBody += "</w:r></w:p></w:tc>";
    if (FBody.size() >= kHandOver) handOver();
  }
  FBody += "</w:tr>";
}

void TDocxPackage::endTable() {
  // A paragraph must follow a table: two tables side by side would join.
  FBody += "</w:tbl><w:p/>";
}

void TDocxPackage::close() {
  // The body ends with a paragraph before its section, as Word requires.
  if (FEmpty) FBody += "<w:p/>";
  // An A4 page with the same margins kTextWidth is computed from.
  FBody +=
      "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
      "<w:pgMar w:top=\"1417\" w:right=\"1701\" w:bottom=\"1417\" w:left=\"1701\" w:header=\"708\" "
      "w:footer=\"708\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>";
  // Hands over the rest, closing tags included, before the body part ends.
  handOver();
  FZip->endPart();
  FZip->add("word/_rels/document.xml.rels", documentRels());
  FZip->add("word/styles.xml", styles());
  FZip->close();
}

}  // namespace qm
