// Any bytes as an HTML page: the reader must neither crash nor hang, its text
// must come out trimmed, and on small pages it must give exactly what the
// step-by-step reading of the page gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/TextUtils.h"
#include "engine/HtmlReference.h"
#include "engine/readers/THtmlEntityDecoder.h"
#include "engine/readers/THtmlReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view page(reinterpret_cast<const char*>(data), size);
  const std::string text = qm::THtmlReader::HTMLGetText(page, nullptr);
  if (qm::text::trim(text) != text) std::abort();
  (void)qm::THtmlEntityDecoder::decode(page);
  // A page holding a block's own closing marker can make the one-by-one
  // replacement find table texts the page does not hold; the reader replaces
  // what the page holds.
  if (size <= 4096 && page.find("##/") == std::string_view::npos &&
      text != qmtest::htmlref::getText(std::string(page)))
    std::abort();
  return 0;
}
