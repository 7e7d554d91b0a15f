// Feeds any bytes to the JSON reader as a file's content would reach it.
// Besides crashes, it checks the reader against the parser's own full
// validation: a text the parser takes must not be refused (but for an
// array of arrays with a later element that is no array), and a text the
// reader takes must be one the parser takes (numbers out of the parser's
// range apart, which are JSON all the same).
#include <simdjson.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "core/TFileText.h"
#include "engine/readers/TJsonReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  const qm::TTextEncoding enc = qm::TFileText::DetectEncoding(bytes);
  const std::string text = qm::TFileText::ToUtf8(std::move(bytes), enc);

  bool read = false;
  std::string out;
  try {
    out = qm::TJsonReader::textoDe(text);
    read = true;
  } catch (const std::runtime_error&) {
  }

  simdjson::dom::parser parser;
  simdjson::dom::element root;
  const simdjson::error_code dom = parser.parse(simdjson::padded_string(text)).get(root);
  bool mixedRows = false;
  if (dom == simdjson::SUCCESS && root.is_array()) {
    const simdjson::dom::array top = root.get_array().value_unsafe();
    const bool rows = top.size() > 0 && top.at(0).is_array();
    for (simdjson::dom::element e : top) mixedRows = mixedRows || (rows && !e.is_array());
  }
  const bool numberRange = dom == simdjson::NUMBER_ERROR || dom == simdjson::NUMBER_OUT_OF_RANGE;
  if (dom == simdjson::SUCCESS && !read && !mixedRows) std::abort();
  if (mixedRows && read) std::abort();
  if (dom != simdjson::SUCCESS && read && !numberRange) std::abort();
  if (read && (out.empty() || out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0)) std::abort();
  return 0;
}
