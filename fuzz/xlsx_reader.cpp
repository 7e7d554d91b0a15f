// Fuzzes the .xlsx reader: a workbook is read, or refused with an error, and
// never crashes, hangs or takes memory out of proportion. Its fast XML
// scanner must also hand the same events as expat for every sheet part that
// expat reads, however the part is cut into pieces.
//
// An input that starts like a zip file is read as a package as it is. Any
// other input is the parts of a package, separated by lines "=====": the
// sheet, the shared strings, the styles, the workbook and its relationships,
// those not given taken from a plain workbook of one sheet. Mutations of the
// XML then reach the parsers instead of failing the zip's checksums.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/formats/workbook/TExcelSheetText.h"
#include "engine/formats/workbook/TExcelWorkbook.h"
#include "outside/TExpatStream.h"
#include "engine/formats/workbook/TXlsxXmlScanner.h"
#include "outside/TZipWriter.h"

namespace {

const std::filesystem::path& scratch() {
  static const std::filesystem::path dir = [] {
    const char* base = std::getenv("TMPDIR");
    std::filesystem::path d = std::filesystem::path(base && *base ? base : "/tmp") /
                              ("xlsx-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

const char* const kParts[] = {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml", "xl/workbook.xml",
                              "xl/_rels/workbook.xml.rels"};

const char* const kDefaults[] = {
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData/></worksheet>",
    "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>",
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>",
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
    "<sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>",
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
    "Target=\"sharedStrings.xml\"/>"
    "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/></Relationships>"};

struct Record : qm::TExpatStream::Handler {
  std::vector<std::string> events;
  void startElement(std::string_view name, const char** attrs) override {
    std::string e = "<" + std::string(name);
    for (; attrs[0]; attrs += 2) e += std::string(" ") + attrs[0] + "=" + attrs[1];
    events.push_back(e);
  }
  void endElement(std::string_view name) override { events.push_back("</" + std::string(name)); }
  void text(std::string_view s) override {
    if (!events.empty() && events.back().rfind("T:", 0) == 0) events.back().append(s);
    else events.push_back("T:" + std::string(s));
  }
};

// Where expat reads the part, the scanner reads the same from it.
void compareParsers(std::string_view xml) {
  Record byExpat;
  try {
    qm::TExpatStream x(byExpat, "expat");
    x.feed(xml);
    x.finish();
  } catch (const std::runtime_error&) {
    return;
  }
  if (!qm::TXlsxXmlScanner::reads(xml.substr(0, 65536))) return;
  Record byScanner;
  const std::size_t piece = 1 + (xml.empty() ? 0 : static_cast<unsigned char>(xml.back()) % 61);
  try {
    qm::TXlsxXmlScanner s(byScanner, "scanner");
    for (std::size_t at = 0; at < xml.size(); at += piece) s.feed(xml.substr(at, piece));
    s.finish();
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "the scanner refused what expat read: %s\n", e.what());
    std::abort();
  }
  if (byScanner.events != byExpat.events) {
    std::fprintf(stderr, "the scanner read otherwise than expat\n");
    std::abort();
  }
}

void writePackage(const std::filesystem::path& file, std::string_view data) {
  std::vector<std::string> parts;
  constexpr std::string_view kSeparator = "\n=====\n";
  while (parts.size() < 5) {
    const std::size_t at = data.find(kSeparator);
    parts.emplace_back(data.substr(0, at));
    if (at == std::string_view::npos) break;
    data.remove_prefix(at + kSeparator.size());
  }
  qm::TZipWriter z(file);
  for (std::size_t i = 0; i < 5; ++i) z.add(kParts[i], i < parts.size() ? parts[i] : std::string(kDefaults[i]));
  z.close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view data(reinterpret_cast<const char*>(bytes), size);
  const std::filesystem::path file = scratch() / "input.xlsx";
  std::filesystem::remove(file);
  try {
    if (data.substr(0, 4) == std::string_view("PK\x03\x04", 4)) {
      std::ofstream(file, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
    } else {
      compareParsers(data.substr(0, data.find("\n=====\n")));
      writePackage(file, data);
    }
    qm::TExcelWorkbook book(file);
    std::string text;
    for (std::size_t i = 0; i < book.sheetCount(); ++i) {
      text += book.sheetName(i);
      qm::TExcelSheetText sheet(text);
      book.readSheet(i, sheet, nullptr);
    }
  } catch (const std::runtime_error&) {
    // Refused, with a message: what a damaged workbook should give.
  }
  return 0;
}
