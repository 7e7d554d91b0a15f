#pragma once
#include "engine/writers/TTableFilesWriter.h"

namespace qm {

// One ".csv" per table: each row's text as it stands, "/#13" back to line breaks.
class TCsvWriter : public TTableFilesWriter {
 public:
  explicit TCsvWriter(TWriterContext ctx);

 protected:
  void writeTable(TOutputFile& out, const std::vector<std::string_view>& rows) override;
};

}  // namespace qm
