#pragma once
#include <string>
#include <string_view>

#include "engine/readers/TSourceReader.h"

namespace qm {

class TMeuProgress;

// HTML pages: every table becomes a table block of the multi-table text,
// numbered from the last table of the page (block 1) toward the first, and
// the rest of the page stays as plain text lines between the blocks. The page
// is read as text with PCRE patterns; no document tree is built.
class THtmlReader : public TSourceReader {
 public:
  bool concurrent() const override { return false; }  // reports progress
  TNormalisedText read(const std::string& path, TReadContext& ctx) const override;

  // The converted text of a whole page; `progress` may be null.
  static std::string HTMLGetText(std::string_view aTexto, TMeuProgress* progress);

 private:
  static std::string HTMLTablesToCSV(std::string_view aTexto);
  static std::string HTMLTableToCSV(std::string_view aTabela);
  static std::string HTMLDecodeEntities(std::string_view aTexto);
};

}  // namespace qm
