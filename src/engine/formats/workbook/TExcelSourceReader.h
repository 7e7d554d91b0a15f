#pragma once
#include <string>

#include "engine/readers/TSourceReader.h"

namespace qm {

// Excel workbooks (".xlsx", and ".xls" of Excel 97-2003 and older, these
// converted by LibreOffice where libfreexl does not read them): every
// worksheet, in order, as a table named after the sheet holding the sheet's
// used range.
class TExcelSourceReader : public TSourceReader {
 public:
  // It reports its progress and answers the stop request.
  bool concurrent() const override { return false; }
  TNormalisedText read(const std::string& path, TReadContext& ctx) const override;

  // `planilhaIndice` 0 reads every worksheet, 1 to the number of worksheets
  // that one only, any other value nothing. A stop request gives nothing.
  static std::string ExcelGetText(const std::string& aFile, int planilhaIndice, TReadContext& ctx);
};

}  // namespace qm
