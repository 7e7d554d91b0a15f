#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/office/TExcelSheetText.h"
#include "engine/office/TExcelValueText.h"

namespace qm {

class TXlsxReader;
class TXlsReader;

// A workbook as the program sees Excel's: its worksheets in order
// with their names, and each worksheet's used range with every value turned
// to text by the same rules whatever the file format. The format is told by
// the file's content, not its name (a workbook saved as ".xls" may be an
// .xlsx package). Errors name the file.
//
// What a workbook gives is kept in proportion to what it holds: a sheet
// whose text would pass 64 MiB plus 16 times the XML read (the file's size
// for .xls), or 2 GiB in all, is refused rather than made.
class TExcelWorkbook {
 public:
  static constexpr std::uint64_t kTextFloor = 64ull << 20;
  static constexpr std::uint64_t kTextPerByte = 16;
  static constexpr std::uint64_t kTextMax = 2ull << 30;

  explicit TExcelWorkbook(const std::filesystem::path& path, TExcelValueText values = TExcelValueText());
  ~TExcelWorkbook();
  TExcelWorkbook(const TExcelWorkbook&) = delete;
  TExcelWorkbook& operator=(const TExcelWorkbook&) = delete;

  std::size_t sheetCount() const;
  std::string sheetName(std::size_t index) const;

  // Reads a worksheet into `sheet`, whose text then holds the used range's
  // rows. `going` is told how many rows were read so far, now and then, and
  // stops the reading by returning false; then readSheet returns false too,
  // and the sheet's text holds nothing.
  bool readSheet(std::size_t index, TExcelSheetText& sheet, const std::function<bool(std::size_t)>& going);

 private:
  class XlsxSink;
  bool readXlsx(std::size_t index, TExcelSheetText& sheet, const std::function<bool(std::size_t)>& going);
  bool readXls(std::size_t index, TExcelSheetText& sheet, const std::function<bool(std::size_t)>& going);
  // Throws when `bytes` more would pass what the workbook may give.
  void checkBudget(std::uint64_t bytes) const;

  std::filesystem::path FPath;
  TExcelValueText FValues;
  std::unique_ptr<TXlsxReader> FXlsx;
  std::unique_ptr<TXlsReader> FXls;
  std::uint64_t FFileBytes = 0;
  std::uint64_t FGiven = 0;  // text of the sheets read so far
};

}  // namespace qm
