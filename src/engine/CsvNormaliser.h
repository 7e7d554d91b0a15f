#pragma once
#include <string>
#include <string_view>

namespace qm {

// Turns delimited text of any delimiter (tab, "," or ";", detected on the
// first line) into one table of the multi-table CSV text: fields trimmed,
// non-empty ones quoted with inner quotes doubled, line breaks inside values
// marked "/#13", short rows padded to the widest row.
class CsvNormaliser {
 public:
  static std::string normalise(std::string_view aTexto, std::string_view aDelimiter, std::string_view nome);
  static char detectDelimiter(std::string_view aTexto, char fallback);
};

}  // namespace qm
