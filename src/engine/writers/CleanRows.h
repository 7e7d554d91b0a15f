#pragma once
#include <cstddef>
#include <string_view>

#include "core/TextUtils.h"

namespace qm {

// The run of whole lines from `from` (a line start) that a file takes as
// they are: each ends with CR LF and has no other break, starts and ends
// with no blank, does not start a marker ("##") and holds no "/#" (where a
// "/#13" mark might begin). Found 64 bytes at a time; the line that ends
// the run, and a last line without its CR LF, are left to the caller.
text::TSkippedLines cleanRows(std::string_view text, std::size_t from);

}  // namespace qm
