/*
 * Answers questions about output types by asking the standard format catalogue. It says whether a
 * type is known, whether it has a writer, and whether that writer names its columns from the first
 * line, and it builds the writer itself.
 */
#include "engine/writers/TWriterFactory.h"

#include "engine/formats/TFormatCatalogue.h"

namespace qm {

const std::vector<std::string>& TWriterFactory::knownTypes() {
  // The list is taken from the catalogue once, on the first call, and the same vector is returned
  // afterwards.
  static const std::vector<std::string> tipos = TFormatCatalogue::standard().outputTypes();
  return tipos;
}

bool TWriterFactory::known(std::string_view tipo) { return TFormatCatalogue::standard().isOutput(tipo); }

bool TWriterFactory::writes(std::string_view tipo) {
  const TFormat* f = TFormatCatalogue::standard().findType(tipo);
  return f && f->writer;
}

bool TWriterFactory::namesColumnsFromFirstLine(std::string_view tipo) {
  const TFormat* f = TFormatCatalogue::standard().findType(tipo);
  return f && f->writer && f->namesColumns;
}

std::unique_ptr<TTableWriter> TWriterFactory::make(std::string_view tipo, TWriterContext ctx) {
  return TFormatCatalogue::standard().writer(tipo, std::move(ctx));
}

}  // namespace qm
