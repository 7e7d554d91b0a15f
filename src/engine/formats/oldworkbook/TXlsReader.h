#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/formats/oldworkbook/TXlsFormulaCells.h"

namespace qm {

// What a cell of an Excel 97-2003 workbook holds, as libfreexl gives it.
enum class TXlsCellType : std::uint8_t {
  Empty,
  Integer,
  Double,
  Text,
  Date,      // "yyyy-mm-dd"
  DateTime,  // "yyyy-mm-dd hh:mm:ss"
  Time,      // "hh:mm:ss"
  Serial     // a date or time as Excel's serial day number, in `number`
};

struct TXlsCell {
  TXlsCellType type = TXlsCellType::Empty;
  long long integer = 0;
  double number = 0;
  std::string_view text;
  bool showsDate = false;  // Serial: the cell's format shows a calendar date
};

// An .xls (BIFF) workbook read through libfreexl: its worksheets in order,
// with their names, and the cells of the one selected. Errors name the file.
// The formula results, booleans and error values libfreexl leaves empty
// come from our own reading of the workbook stream.
class TXlsReader {
 public:
  explicit TXlsReader(const std::filesystem::path& path);
  ~TXlsReader();
  TXlsReader(const TXlsReader&) = delete;
  TXlsReader& operator=(const TXlsReader&) = delete;

  std::size_t sheetCount() const { return FSheets; }
  std::string sheetName(std::size_t index) const;
  // Makes a worksheet the one whose cells are read; its rows and columns
  // are those libfreexl holds for it.
  void select(std::size_t index);
  std::uint32_t rows() const { return FRows; }
  std::uint32_t columns() const { return FColumns; }
  bool date1904() const { return FFormulas && FFormulas->date1904(); }
  TXlsCell cell(std::uint32_t row, std::uint32_t col) const;

 private:
  std::string fail(std::string_view reason) const;

  std::filesystem::path FPath;
  const void* FHandle = nullptr;
  std::size_t FSheets = 0;
  std::uint32_t FRows = 0, FColumns = 0;
  std::optional<TXlsFormulaCells> FFormulas;  // read once libfreexl has taken the file
  const TXlsFormulaCells::Cells* FSelectedFormulas = nullptr;
};

}  // namespace qm
