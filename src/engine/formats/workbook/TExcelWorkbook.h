#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/formats/workbook/TExcelSheetText.h"
#include "engine/formats/workbook/TExcelValueText.h"

namespace qm {

class TTempFolder;
class TXlsxReader;
class TXlsReader;

// How much text a workbook may give: `floor` plus `perByte` times what it
// holds, and never more than `max`.
struct TExcelTextBudget {
  std::uint64_t floor = 64ull << 20;
  std::uint64_t perByte = 16;
  std::uint64_t max = 2ull << 30;
  std::uint64_t of(std::uint64_t bytes) const;
};

struct TExcelReadOptions {
  TExcelTextBudget budget;
  // Whether an Excel 97-2003 workbook that libfreexl does not read (Excel
  // 5/95 and older, streams it does not find, records it does not take) is
  // converted by LibreOffice and read from the .xlsx it writes.
  bool convertRefused = true;
  // A stop request while LibreOffice converts ends the conversion; the
  // workbook then has no sheets and stopped() is true.
  const std::atomic<bool>* stop = nullptr;
};

// A workbook as the program sees Excel's: its worksheets in order
// with their names, and each worksheet's used range with every value turned
// to text by the same rules whatever the file format. The format is told by
// the file's content, not its name (a workbook saved as ".xls" may be an
// .xlsx package). A workbook without any worksheet is refused as damaged.
// Errors name the file.
//
// What a workbook gives is kept in proportion to what it holds: a sheet
// whose text would pass the budget of the XML read (the file's size for
// .xls) is refused rather than made, and so is an .xlsx whose shared strings,
// or any one string, would pass the budget of the package's size: the table
// is held whole while the sheets are read, so its share counts against the
// sheets' too.
class TExcelWorkbook {
 public:
  explicit TExcelWorkbook(const std::filesystem::path& path, TExcelValueText values = TExcelValueText(),
                          TExcelReadOptions options = TExcelReadOptions());
  ~TExcelWorkbook();
  TExcelWorkbook(const TExcelWorkbook&) = delete;
  TExcelWorkbook& operator=(const TExcelWorkbook&) = delete;

  std::size_t sheetCount() const;
  std::string sheetName(std::size_t index) const;
  // The conversion by LibreOffice was stopped: nothing was read.
  bool stopped() const { return FStopped; }

  // Reads a worksheet into `sheet`, whose text then holds the used range's
  // rows. `going` is told how many rows were read so far, now and then, and
  // stops the reading by returning false; then readSheet returns false too,
  // and the sheet's text holds nothing.
  bool readSheet(std::size_t index, TExcelSheetText& sheet, const std::function<bool(std::size_t)>& going);

 private:
  class XlsxSink;
  void openXlsx(const std::filesystem::path& package);
  // An Excel 97-2003 workbook: read by libfreexl, or else converted.
  void openXls(const TExcelReadOptions& options);
  // Whether some sheet of the .xlsx holds a cell with a value.
  bool holdsACell();
  // Whether the .xlsx holds every worksheet the Excel 97-2003 `book` lists.
  bool holdsTheSheetsOf(const std::filesystem::path& book) const;
  bool readXlsx(std::size_t index, TExcelSheetText& sheet, const std::function<bool(std::size_t)>& going);
  bool readXls(std::size_t index, TExcelSheetText& sheet, const std::function<bool(std::size_t)>& going);
  // Throws when `bytes` more would pass what the workbook may give.
  void checkBudget(std::uint64_t bytes) const;

  std::filesystem::path FPath;
  TExcelValueText FValues;
  TExcelTextBudget FBudget;
  std::unique_ptr<TTempFolder> FWork;  // where LibreOffice wrote the converted workbook; outlives the readers
  std::unique_ptr<TXlsxReader> FXlsx;
  std::unique_ptr<TXlsReader> FXls;
  std::uint64_t FFileBytes = 0;
  std::uint64_t FGiven = 0;  // text of the sheets read so far, and the shared strings held
  bool FStopped = false;
};

}  // namespace qm
