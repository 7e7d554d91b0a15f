/*
 * Answers which reader serves an extension, and which extensions to name, by asking the format
 * catalogue it holds.
 */
#include "engine/readers/TReaderRegistry.h"

#include "engine/formats/TFormatCatalogue.h"

namespace qm {

const TReaderRegistry& TReaderRegistry::instance() {
  // A function-local static: built once, on the first call, even when several threads call at
  // once.
  static const TReaderRegistry registry(TFormatCatalogue::standard());
  return registry;
}

const TSourceReader* TReaderRegistry::find(std::string_view extension) const { return FFormats.reader(extension); }

std::string TReaderRegistry::validExtensions() const { return TFormatCatalogue::joined(FFormats.namedSources()); }

}  // namespace qm
