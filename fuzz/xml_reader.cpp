// Feeds any bytes to both XML readers as a file's content would reach
// them: the pattern reader of the structured-data path and the row/cell
// reader. Refusals are fine; crashes, hangs and sanitizer reports are not.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "core/TFileText.h"
#include "engine/readers/TXMLParser.h"
#include "engine/readers/TXmlRowCellReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  const qm::TTextEncoding enc = qm::TFileText::DetectEncoding(bytes);
  const std::string text = qm::TFileText::ToUtf8(std::string(bytes), enc);
  try {
    qm::TXMLParser parser;
    const std::string out = parser.gerarCSVFromText(text);
    // The output is a header and records, each line ended by CR LF.
    if (!out.empty() && (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0)) std::abort();
  } catch (const std::runtime_error&) {
  }
  qm::TXmlRowCellReader::textoDe(bytes, nullptr);
  return 0;
}
