#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "engine/formats/TFormat.h"

namespace qm {

class TFormatCatalogue;

// What "Fundir" does with a list of sources: the file merge that joins
// them, or why none does.
struct TMergeChoice {
  TMergeKind kind = TMergeKind::none;  // none: refused
  std::string message;                 // refused: the error window's text
  std::string logLine;                 // refused: the line logged as an error
};

// The merge-type rule both front ends apply before a file merge: all
// sources must share one extension, spelt alike, and the catalogue must
// name a file merge for it.
class TMergeRule {
 public:
  explicit TMergeRule(const TFormatCatalogue& formats) : FFormats(formats) {}
  // `paths` in list order; their extensions are compared as the names spell them.
  TMergeChoice choose(const std::vector<std::string>& paths) const;
  // The wizard's mode of a merge: "fundir_pdf", "fundir_excel", "fundir_word"; empty for none.
  static std::string_view mode(TMergeKind kind);

 private:
  const TFormatCatalogue& FFormats;
};

}  // namespace qm
