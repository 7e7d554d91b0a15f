#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/readers/TSourceReader.h"

namespace qm {

// The one table of source formats: which reader serves which extension.
// Everything that reads a source or names the formats the program reads
// asks it, so a new format is a reader and one line here.
class TReaderRegistry {
 public:
  static const TReaderRegistry& instance();
  // The reader of a lower-case extension with its dot; null when none.
  const TSourceReader* find(std::string_view extension) const;
  // ".csv, .txt, ...": the extensions named to the user, in table order.
  std::string validExtensions() const;

 private:
  TReaderRegistry();
  std::vector<std::unique_ptr<TSourceReader>> FReaders;
};

}  // namespace qm
