#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace qm {

// A cell value libfreexl does not give: the cached result of a formula, a
// boolean or an error value.
struct TXlsFormulaValue {
  enum class Kind : std::uint8_t { Number, Date, Text };
  Kind kind = Kind::Text;
  double number = 0;  // Number, and Date as a serial day number
  bool showsDate = false;  // Date: its format shows a calendar date, not a time alone
  std::string text;   // Text: a string result, "TRUE"/"FALSE", "#DIV/0!"...
};

// The cells of an Excel 97-2003 or Excel 5/95 workbook (BIFF8, BIFF5) that
// libfreexl leaves empty: it skips FORMULA and BOOLERR records, so a
// workbook full of formulas would lose their values. Reads the compound
// file's workbook stream itself, keyed by sheet name. Any other workbook, or
// one it cannot follow, gives no cells: what libfreexl gives stands alone.
// Throws, naming the file, only when the file cannot be read.
class TXlsFormulaCells {
 public:
  using Cells = std::unordered_map<std::uint32_t, TXlsFormulaValue>;

  explicit TXlsFormulaCells(const std::filesystem::path& path);

  bool date1904() const { return FDate1904; }
  // The cells of the named sheet, or nullptr when it has none: looked up
  // once per sheet, not per cell.
  const Cells* sheet(const std::string& name) const;
  // The value at a 0-based row and column of a sheet's cells, or nullptr.
  static const TXlsFormulaValue* find(const Cells* cells, std::uint32_t row, std::uint32_t col);
  std::size_t size() const;
  // The names of the worksheets the workbook stream lists, in its order.
  const std::vector<std::string>& worksheetNames() const { return FNames; }

 private:
  void scan(const std::string& stream);

  std::map<std::string, Cells> FSheets;
  std::vector<std::string> FNames;
  bool FDate1904 = false;
};

}  // namespace qm
