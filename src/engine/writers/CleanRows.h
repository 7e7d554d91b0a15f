#pragma once
#include <cstddef>
#include <string_view>
#include <vector>

#include "core/TextUtils.h"

namespace qm {

// The run of whole lines from `from` (a line start) that a file takes as
// they are: each ends with CR LF and has no other break, starts and ends
// with no blank, does not start a marker ("##") and holds no "/#". With
// `marks`, "/#13" marks are allowed too, their offsets (from `from`)
// appended in order. Found 64 bytes at a time; the line that ends the run,
// and a last line without its CR LF, are left to the caller. The run stops
// about `window` bytes in, so that the caller can copy it while it is still
// in the cache.
text::TSkippedLines cleanRows(std::string_view text, std::size_t from, std::vector<std::size_t>* marks = nullptr,
                             std::size_t window = static_cast<std::size_t>(-1));

}  // namespace qm
