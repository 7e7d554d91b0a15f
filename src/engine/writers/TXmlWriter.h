#pragma once
#include "engine/writers/TTableWriter.h"

namespace qm {

// The whole text as one XML table: <dataset><table><row><column>value...
class TXmlWriter : public TTableWriter {
 public:
  using TTableWriter::TTableWriter;
  using TTableWriter::write;
  std::vector<std::filesystem::path> write(TTextSource& aTexto, const std::string& aFilename) override;
  // An XML element name from a column name: "1 Valor" gives "_1_Valor".
  static std::string elementName(std::string_view column);
  // A value as element text: markup characters escaped, line breaks as
  // character references, characters XML does not allow left out.
  static void appendText(std::string& out, std::string_view value);
};

}  // namespace qm
