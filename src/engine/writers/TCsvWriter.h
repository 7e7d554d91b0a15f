#pragma once
#include "engine/writers/TTableFilesWriter.h"

namespace qm {

// One ".csv" per table: each row's text as it stands, "/#13" back to line breaks.
class TCsvWriter : public TTableFilesWriter {
 public:
  explicit TCsvWriter(TWriterContext ctx);

 protected:
  void writeRow(TOutputFile& out, std::string_view row, std::size_t index) override;
};

}  // namespace qm
