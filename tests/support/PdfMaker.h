#pragma once
// Writes small PDF files of known text at known places (Helvetica, one
// page per list of words), so that tests know what pdftotext -layout
// gives back: words far apart stand in columns, words of one line share
// its height.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace qmtest {

struct PdfWord {
  int x, y;          // points from the page's lower left corner
  std::string text;  // ASCII
};

// A PDF file of these objects, numbered from 1 (the first is the catalog),
// with its cross-reference table and trailer.
inline std::string pdfOfObjects(const std::vector<std::string>& objects) {
  std::string out = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t off : offsets) {
    char line[24];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

inline std::string pdfBytes(const std::vector<std::vector<PdfWord>>& pages) {
  std::vector<std::string> objects;
  const std::size_t n = pages.size();
  // 1 catalog, 2 pages, 3 font, then a page and its content for each page.
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (std::size_t i = 0; i < n; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (std::size_t i = 0; i < n; ++i) {
    objects.push_back(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
        "/Contents " +
        std::to_string(5 + 2 * i) + " 0 R >>");
    std::string content;
    for (const PdfWord& w : pages[i]) {
      std::string s;
      for (char c : w.text) {
        if (c == '(' || c == ')' || c == '\\') s += '\\';
        s += c;
      }
      content += "BT /F1 10 Tf " + std::to_string(w.x) + " " + std::to_string(w.y) + " Td (" + s + ") Tj ET\n";
    }
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
  }
  return pdfOfObjects(objects);
}

inline void writePdf(const std::filesystem::path& p, const std::vector<std::vector<PdfWord>>& pages) {
  writeFile(p, pdfBytes(pages));
}

}  // namespace qmtest
