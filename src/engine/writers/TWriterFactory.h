#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/writers/TTableWriter.h"
#include "engine/writers/TWriterContext.h"

namespace qm {

// The writers of the program's format catalogue by output type. Output
// types are compared in lower case, with their dot.
class TWriterFactory {
 public:
  // A type the program knows as an output, whether or not a structured run writes it.
  static bool known(std::string_view tipo);
  // The known types, lower case, in the order of the wizard's format lists.
  static const std::vector<std::string>& knownTypes();
  // Whether a writer exists for the type.
  static bool writes(std::string_view tipo);
  // Whether the type's writer takes the first line of a table as its column
  // names (a table of a text type has no names but its first row).
  static bool namesColumnsFromFirstLine(std::string_view tipo);
  // The writer of the type; null when none writes it.
  static std::unique_ptr<TTableWriter> make(std::string_view tipo, TWriterContext ctx);
};

}  // namespace qm
