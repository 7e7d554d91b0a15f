#pragma once
#include <string>
#include <string_view>

#include "engine/readers/TSourceReader.h"

namespace qm {

// JSON sources: an array of arrays (each inner array a row) or an array of
// objects (each object a record, its member names the columns, in the
// order the file first names them) as one table "Table1". Any other JSON
// gives no table. Every cell is quoted, empty ones too.
class TJsonReader : public TSourceReader {
 public:
  bool concurrent() const override { return true; }
  TNormalisedText read(const std::string& path, TReadContext& ctx) const override;

  // The file's text, in whatever encoding it is, as the multi-table text.
  // Throws "Erro ao processar o JSON." naming the file when it is not JSON.
  static std::string JSONGetText(const std::string& aFile);
  // The same for a text already in UTF-8; the error names no file.
  static std::string textoDe(std::string_view json);
};

}  // namespace qm
