#pragma once
#include "engine/writers/TTableFilesWriter.h"

namespace qm {

// One ".json" file per table: an array of rows, each an array of strings.
class TJsonWriter : public TTableFilesWriter {
 public:
  explicit TJsonWriter(TWriterContext ctx);
  static void appendJsonString(std::string& out, std::string_view s);

 protected:
  void writeTable(TOutputFile& out, const std::vector<std::string_view>& rows) override;
};

}  // namespace qm
