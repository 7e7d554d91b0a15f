// E-mail extraction on any text: it must not fail, and must find what the
// address pattern finds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "engine/PcreReference.h"
#include "engine/TEmailScanner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (qm::TEmailScanner::ExtractEmails(text) != qmtest::referenceExtractEmails(text)) {
    std::fprintf(stderr, "the extraction differs from the pattern\n");
    std::abort();
  }
  return 0;
}
