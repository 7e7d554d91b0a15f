// The table step of the PDF reader on any layout text: it must not fail,
// and must give what the "\s{2,}" pattern gives.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "engine/PcreReference.h"
#include "engine/formats/pdf/TPdfReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view layout(reinterpret_cast<const char*>(data), size);
  const std::string got = qm::TPdfReader::LayoutToCsv(layout);
  if (got != qmtest::referenceLayoutToCsv(layout)) {
    std::fprintf(stderr, "the table step differs from the pattern\n");
    std::abort();
  }
  return 0;
}
