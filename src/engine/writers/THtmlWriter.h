#pragma once
#include "engine/writers/TTableFilesWriter.h"

namespace qm {

// One ".html" page per table, every row as a row of <td> cells.
class THtmlWriter : public TTableFilesWriter {
 public:
  explicit THtmlWriter(TWriterContext ctx);
  std::vector<std::filesystem::path> write(std::string_view aTexto, const std::string& aFilename) override;

 protected:
  void writeTable(TOutputFile& out, const std::vector<std::string_view>& rows) override;
};

}  // namespace qm
