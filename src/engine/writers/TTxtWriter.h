#pragma once
#include "engine/MultiTableText.h"
#include "engine/writers/TTableFilesWriter.h"

namespace qm {

// One ".txt" per table: fields separated by tabs.
class TTxtWriter : public TTableFilesWriter {
 public:
  explicit TTxtWriter(TWriterContext ctx);

 protected:
  void writeRow(TOutputFile& out, std::string_view row, std::size_t index) override;

 private:
  TQuoteAwareSplitter FSplitter;
  std::string FLine;
};

}  // namespace qm
