#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/MultiTableText.h"
#include "engine/formats/workbook/TExcelValueText.h"
#include "engine/writers/TTableWriter.h"

namespace qm {

class TXlsxBookWriter;

// One workbook per table, "base_table.xlsx" (or ".xls": the same workbook
// format under the name asked for, as Excel's save-as without a format
// does), the table's rows filling its one sheet, named after the table.
// Rows go into the workbook as they come, so a table of any length is
// written in constant memory. A field becomes a number only when it is a
// plain number whose text reads back the same; everything else is text,
// never a formula.
class TExcelWriter : public TTableWriter {
 public:
  explicit TExcelWriter(TWriterContext ctx, TExcelValueText values = TExcelValueText());
  ~TExcelWriter() override;
  using TTableWriter::write;
  std::vector<std::filesystem::path> write(TTextSource& aTexto, const std::string& aFilename) override;

 private:
  void start(const std::string& name);
  void addRow(std::string_view row, const std::string& name);
  void emit(const std::string& name, std::vector<std::filesystem::path>& list);
  void discard();

  TExcelValueText FValues;
  TQuoteAwareSplitter FSplitter;
  std::filesystem::path FDir;
  std::string FBase, FExt, FWhat, FValue;
  std::unique_ptr<TOutputFile> FFile;
  std::unique_ptr<TXlsxBookWriter> FBook;
  std::uint32_t FRows = 0;
};

}  // namespace qm
