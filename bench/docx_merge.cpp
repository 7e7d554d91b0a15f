// Drives the Word merge for bench/run-docx-merge.sh: "gen DIR COUNT MB"
// writes COUNT documents of about MB megabytes each (text, a list and
// pictures of bytes that do not compress), "merge OUT SOURCE..." merges
// them as a run does.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <random>
#include <string>

#include "core/TMemoLog.h"
#include "engine/TConvert.h"
#include "outside/TZipWriter.h"

namespace {

const std::string kRelTypes = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Writes one .docx package whose pictures, words and heading size all depend on `number`, so the
// documents differ from each other yet come out the same on every run. The parts go in this order:
// media, document relationships, styles, numbering, the streamed body, content types, package
// relationships, and then close.
void generate(const std::filesystem::path& file, int number, int mb) {
  // The seed comes from `number`: 1 gives 7920 and 2 gives 15839. The same number always draws the
  // same picture bytes and words.
  std::mt19937_64 random(static_cast<unsigned long long>(number) * 7919u + 1);
  qm::TZipWriter zip(file);
  const int pictures = 4;
  // Starts with rId1 and rId2 for styles and numbering. The loop below appends one relationship
  // per picture, and the closing tag is added only when the part is written.
  std::string rels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"" + kRelTypes + "styles\" Target=\"styles.xml\"/>"
      "<Relationship Id=\"rId2\" Type=\"" + kRelTypes + "numbering\" Target=\"numbering.xml\"/>";
  // Half of the requested size is split over the four pictures. For example, mb 8 gives
  // 8*1048576/2/4 = 1048576 bytes each, or 4 MiB together.
  const std::size_t pictureBytes = static_cast<std::size_t>(mb) * (1u << 20) / 2 / pictures;
  for (int i = 1; i <= pictures; ++i) {
    std::string bytes(pictureBytes, '\0');
    // Each 64-bit draw fills eight bytes, lowest byte first. Bytes this random leave the zip
    // nothing to compress. The loop stops when fewer than eight bytes remain, and any such tail
    // stays zero.
    for (std::size_t k = 0; k + 8 <= bytes.size(); k += 8) {
      const unsigned long long v = random();
      for (int b = 0; b < 8; ++b) bytes[k + b] = static_cast<char>(v >> (8 * b));
    }
    // The bytes are random, not an image. Only the ".png" extension ties them to the image/png
    // Default below.
    zip.add("word/media/image" + std::to_string(i) + ".png", bytes);
    // These ids, rIdImg1 to rIdImg4, are the ones the body's r:embed attributes point at.
    rels += "<Relationship Id=\"rIdImg" + std::to_string(i) + "\" Type=\"" + kRelTypes + "image\" Target=\"media/image" +
            std::to_string(i) + ".png\"/>";
  }
  zip.add("word/_rels/document.xml.rels", rels + "</Relationships>");
  // Declares the w and r prefixes. The styles, numbering and document parts all reuse it.
  const std::string ns = " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
  // The Heading1 size varies with the document: number % 3 of 0, 1 and 2 gives w:sz 28, 32 and 36.
  zip.add("word/styles.xml", "<?xml version=\"1.0\"?><w:styles" + ns +
                                 "><w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
                                 "</w:style><w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/>"
                                 "<w:basedOn w:val=\"Normal\"/><w:rPr><w:b/><w:sz w:val=\"" + std::to_string(28 + number % 3 * 4) +
                                 "\"/></w:rPr></w:style></w:styles>");
  // One abstract numbering with a decimal level 0, exposed as numId 1. Every fifth body paragraph
  // refers to it.
  zip.add("word/numbering.xml", "<?xml version=\"1.0\"?><w:numbering" + ns +
                                    "><w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/>"
                                    "<w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.\"/></w:lvl></w:abstractNum>"
                                    "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num></w:numbering>");
  // The body: about half the size asked for, as text.
  zip.beginPart("word/document.xml");
  // The body is streamed in pieces between beginPart and endPart rather than built as one string.
  // Its root also declares the wp, a and pic prefixes that the inline drawings use.
  zip.write("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document" + ns +
            " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
            "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
            "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><w:body>");
  zip.write("<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>Document " + std::to_string(number) +
            "</w:t></w:r></w:p>");
  // Text target in bytes, half the requested size. The pictures supply the other half.
  const std::size_t text = static_cast<std::size_t>(mb) * (1u << 20) / 2;
  std::size_t written = 0;
  // Only paragraph XML counts toward `written`, not the heading or the closing tags. The body
  // therefore ends slightly past `text`, at the first paragraph that reaches it.
  for (int p = 0; written < text; ++p) {
    // Paragraphs 0, 5, 10 and so on become items of the numbered list.
    std::string para = p % 5 == 0 ? "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr>"
                                   : "<w:p>";
    // Bookmark ids and names come from `p`, so each one appears once in the document.
    para += "<w:bookmarkStart w:id=\"" + std::to_string(p) + "\" w:name=\"p" + std::to_string(p) + "\"/><w:r><w:t>";
    // Forty words per paragraph, each "palavra" followed by a draw below 1000.
    for (int w = 0; w < 40; ++w) para += "palavra" + std::to_string(random() % 1000) + " ";
    para += "</w:t></w:r><w:bookmarkEnd w:id=\"" + std::to_string(p) + "\"/></w:p>";
    // A picture paragraph follows paragraphs 0, 500, 1000 and so on. The index cycles through 1 to
    // 4: p 500 gives 2, and p 2000 gives 1 again.
    if (p % 500 == 0) {
      const int i = p / 500 % pictures + 1;
      // docPr ids are p + 1, and p differs for each drawing, so the ids do not repeat.
      para += "<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"914400\" cy=\"914400\"/><wp:docPr id=\"" +
              std::to_string(p + 1) +
              "\" name=\"Picture\"/><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
              "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"0\" name=\"p.png\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill>"
              "<a:blip r:embed=\"rIdImg" + std::to_string(i) +
              "\"/></pic:blipFill><pic:spPr/></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>";
    }
    // The picture paragraph, when present, counts toward the text size too.
    written += para.size();
    zip.write(para);
  }
  zip.write("<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:body></w:document>");
  zip.endPart();
  // Default entries cover the rels, xml and png extensions. Overrides name the three word parts.
  zip.add("[Content_Types].xml",
          "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
          "<Default Extension=\"xml\" ContentType=\"application/xml\"/><Default Extension=\"png\" ContentType=\"image/png\"/>"
          "<Override PartName=\"/word/document.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
          "<Override PartName=\"/word/styles.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
          "<Override PartName=\"/word/numbering.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml\"/></Types>");
  // The package's root relationship, pointing at word/document.xml as the main part.
  zip.add("_rels/.rels",
          "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" Type=\"" + kRelTypes + "officeDocument\" Target=\"word/document.xml\"/></Relationships>");
  // Finishes the archive. Every part has already been added by this point.
  zip.close();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string verb = argc > 1 ? argv[1] : "";
    // "gen" needs exactly DIR, COUNT and MB, which are read with atoi. A non-number becomes 0, so
    // COUNT "x" writes no documents. The files are named doc1.docx up to docCOUNT.docx.
    if (verb == "gen" && argc == 5) {
      const std::filesystem::path dir = argv[2];
      std::filesystem::create_directories(dir);
      // atoi is evaluated again on each pass, with the same result each time.
      for (int i = 1; i <= std::atoi(argv[3]); ++i)
        generate(dir / ("doc" + std::to_string(i) + ".docx"), i, std::atoi(argv[4]));
      return 0;
    }
    // "merge" takes the output from argv[2] and the sources from argv[3] on. At least one source
    // is required.
    if (verb == "merge" && argc >= 4) {
      std::string list;
      // Joins the sources into one text, each followed by CRLF, which is the form MergeWordFiles
      // receives.
      for (int i = 3; i < argc; ++i) list += std::string(argv[i]) + "\r\n";
      qm::TConvert conv;
      conv.MergeWordFiles(list, argv[2]);
      return 0;
    }
    // Any other verb or argument count ends here with exit code 2.
    std::fprintf(stderr, "usage: %s gen DIR COUNT MB | merge OUT SOURCE...\n", argv[0]);
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    return 1;
  }
}
