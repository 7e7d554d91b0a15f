#pragma once
#include "engine/writers/TTableFilesWriter.h"

namespace qm {

// One ".txt" per table: fields separated by tabs.
class TTxtWriter : public TTableFilesWriter {
 public:
  explicit TTxtWriter(TWriterContext ctx);

 protected:
  void writeTable(TOutputFile& out, const std::vector<std::string_view>& rows) override;
};

}  // namespace qm
