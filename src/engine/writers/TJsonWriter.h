#pragma once
#include "engine/MultiTableText.h"
#include "engine/writers/TTableFilesWriter.h"

namespace qm {

// One ".json" file per table: an array of rows, each an array of strings.
class TJsonWriter : public TTableFilesWriter {
 public:
  explicit TJsonWriter(TWriterContext ctx);
  static void appendJsonString(std::string& out, std::string_view s);

 protected:
  void beginTable(TOutputFile& out) override { out.put('['); }
  void writeRow(TOutputFile& out, std::string_view row, std::size_t index) override;
  void endTable(TOutputFile& out) override { out.put(']'); }

 private:
  TQuoteAwareSplitter FSplitter;
  std::string FBuf;
  std::string FValue;
};

}  // namespace qm
