#pragma once
#include "engine/MultiTableText.h"
#include "engine/writers/TTableFilesWriter.h"

namespace qm {

// One ".html" page per table, every row as a row of <td> cells.
class THtmlWriter : public TTableFilesWriter {
 public:
  explicit THtmlWriter(TWriterContext ctx);
  using TTableFilesWriter::write;
  std::vector<std::filesystem::path> write(TTextSource& aTexto, const std::string& aFilename) override;

 protected:
  void beginTable(TOutputFile& out) override;
  void writeRow(TOutputFile& out, std::string_view row, std::size_t index) override;
  void endTable(TOutputFile& out) override;

 private:
  TQuoteAwareSplitter FSplitter;
};

}  // namespace qm
