#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "engine/TTextLayout.h"

namespace qm {

// Turns delimited text of any delimiter (tab, "," or ";", detected on the
// first line) into one table of the multi-table CSV text: fields trimmed,
// non-empty ones quoted with inner quotes doubled, line breaks inside values
// marked "/#13", short rows padded to the widest row.
class CsvNormaliser {
 public:
  // `layout`, when given, is told where the header and records went.
  static std::string normalise(std::string_view aTexto, std::string_view aDelimiter, std::string_view nome,
                               TTextLayout* layout = nullptr);
  // The same for bytes not yet known to be UTF-8: they are checked just ahead
  // of the scan, while they are in the cache. Nothing when they are not UTF-8.
  static std::optional<std::string> normaliseUtf8(std::string_view aBytes, std::string_view aDelimiter,
                                                  std::string_view nome, TTextLayout* layout = nullptr);
  static char detectDelimiter(std::string_view aTexto, char fallback);

 private:
  static bool run(std::string_view aTexto, std::string_view aDelimiter, std::string_view nome, class TUtf8Check* check,
                  std::string& result, TTextLayout* layout);
};

}  // namespace qm
