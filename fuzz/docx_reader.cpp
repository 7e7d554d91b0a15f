// The Word reader on arbitrary input. The first byte chooses what the rest
// is: an even byte, a whole package (zip) file; an odd one, the body part of
// an otherwise sound package, so that the XML itself is explored.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "engine/formats/document/TWordDocument.h"
#include "outside/TZipWriter.h"

namespace {

std::string scratch(const char* what) {
  static const std::string dir = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
  return dir + "/quillmar-fuzz-" + std::to_string(::getpid()) + "-" + what;
}

void writeBytes(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string path = scratch("input.docx");
  std::filesystem::remove(path);
  if (data[0] % 2 == 0) {
    writeBytes(path, data + 1, size - 1);
  } else {
    qm::TZipWriter zip(path);
    zip.add("[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>");
    zip.add("_rels/.rels",
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
            "Target=\"word/document.xml\"/></Relationships>");
    zip.add("word/document.xml", std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    zip.close();
  }
  try {
    qm::TWordDocument doc(path, "fuzz.docx");
    doc.text();
  } catch (const std::runtime_error&) {
    // Refused with an error: what a damaged document must give.
  }
  return 0;
}
