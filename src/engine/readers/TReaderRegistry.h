#pragma once
#include <string>
#include <string_view>

#include "engine/readers/TSourceReader.h"

namespace qm {

class TFormatCatalogue;

// The readers of runs as a format catalogue holds them: which reader serves
// which extension, and the extensions named to the user.
class TReaderRegistry {
 public:
  explicit TReaderRegistry(const TFormatCatalogue& formats) : FFormats(formats) {}
  // The readers of the program's catalogue.
  static const TReaderRegistry& instance();
  // The reader of a lower-case extension with its dot; null when none.
  const TSourceReader* find(std::string_view extension) const;
  // ".docx, .xlsx, ...": the extensions named to the user, in catalogue order.
  std::string validExtensions() const;

 private:
  const TFormatCatalogue& FFormats;
};

}  // namespace qm
