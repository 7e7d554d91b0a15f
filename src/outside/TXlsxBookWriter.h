#pragma once
#include <clocale>
#include <cstdint>
#include <string>
#include <string_view>

struct lxw_workbook;
struct lxw_worksheet;

namespace qm {

// A workbook of one worksheet written by libxlsxwriter, row after row, in
// its constant-memory mode: the cells go to a temporary file as they come
// and the package is made at close(). A book that is not closed leaves
// nothing at its path but what was there.
class TXlsxBookWriter {
 public:
  static constexpr std::uint32_t kMaxRows = 1048576;
  static constexpr std::uint32_t kMaxCols = 16384;
  static constexpr std::size_t kMaxChars = 32767;  // characters a cell holds

  // `what` names the book in error messages; `tmpdir` is where the library
  // keeps its temporary files. Throws when the sheet name is refused.
  TXlsxBookWriter(std::string path, std::string_view sheetName, std::string tmpdir, std::string what);
  ~TXlsxBookWriter();
  TXlsxBookWriter(const TXlsxBookWriter&) = delete;
  TXlsxBookWriter& operator=(const TXlsxBookWriter&) = delete;

  // Whether Excel takes the name for a sheet: 1 to 31 characters, none of
  // []:*?/\ nor a control character, no apostrophe at either end, and not
  // the name Excel keeps for itself ("History").
  static bool isValidSheetName(std::string_view name);

  // Rows and columns count from 0 and go forward only. A text is always a
  // text cell, never a formula; what XML cannot hold is written as Office
  // escapes it (_xHHHH_). Returns false when the text had to be cut to the
  // characters a cell holds.
  bool writeString(std::uint32_t row, std::uint32_t col, std::string_view text);
  void writeNumber(std::uint32_t row, std::uint32_t col, double value);

  // Writes the package, its sheet named `sheetName` when given (else as
  // created); throws naming the book when it cannot.
  void close(std::string_view sheetName = {});

 private:
  [[noreturn]] void fail(std::string_view reason) const;
  void renameSheet(std::string_view from, std::string_view to) const;

  std::string FPath, FTmpdir, FWhat, FSheetName;
  locale_t FNumeric = static_cast<locale_t>(0);  // the process's locale, numbers as C writes them
  lxw_workbook* FBook = nullptr;
  lxw_worksheet* FSheet = nullptr;
  std::string FBuf;
};

}  // namespace qm
