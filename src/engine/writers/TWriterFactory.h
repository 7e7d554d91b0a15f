#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/writers/TTableWriter.h"
#include "engine/writers/TWriterContext.h"

namespace qm {

// What a writer can do, so that a run knows how it may use it.
struct TWriterAbilities {
  bool streamsText = false;   // writes a text handed over piece by piece, as it is made
  bool writesByPath = false;  // a library writes the file by its path (its temporary name)
  bool joinsHold = false;     // its files can wait in a hold and land together with others
};

// The one table of output types: which writer writes which type. Output
// types are compared in lower case, with their dot.
class TWriterFactory {
 public:
  // A type the program knows as an output, whether or not this build writes it.
  static bool known(std::string_view tipo);
  // The known types, lower case, as a user may give them.
  static const std::vector<std::string>& knownTypes();
  // Whether a writer exists for the type.
  static bool writes(std::string_view tipo);
  static TWriterAbilities abilities(std::string_view tipo);
  // Whether the type's writer takes the first line of a table as its column
  // names (a table of a text type has no names but its first row).
  static bool namesColumnsFromFirstLine(std::string_view tipo);
  // The writer of the type; null when none writes it.
  static std::unique_ptr<TTableWriter> make(std::string_view tipo, TWriterContext ctx);
};

}  // namespace qm
