#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// The rows of a worksheet's used range as row lines of the multi-table
// text: the used range is the smallest rectangle that holds every cell given
// (it need not start at A1); each row line holds the values of its columns,
// a non-empty value in double quotes with each quote inside doubled,
// separated by ";"; rows without any cell inside the range are lines of
// separators only. A sheet without any cell is one empty cell, so one empty
// line.
//
// Cells are given in reading order (row by row, left to right) and written
// at the end of the text as they come, each row ended by CR LF and padded to
// the columns seen so far; the range is applied at finish(), which has
// nothing left to do when the first row already spans the columns, as the
// header of a table does.
class TExcelSheetText {
 public:
  explicit TExcelSheetText(std::string& out) : FOut(out), FBase(out.size()) {}

  // Trims the value (characters of code 32 or less at either end). False,
  // and nothing added, when the cell comes before one already given: the
  // caller then takes everything back and gives the cells again, sorted.
  bool add(std::uint32_t row, std::uint32_t col, std::string_view value);
  // Completes the text: the last row's line break, the used range applied.
  void finish();
  // Takes back everything written.
  void discard();

  bool empty() const { return FRows.empty(); }
  std::uint32_t firstRow() const { return FRows.empty() ? 0 : FRows.front().number; }
  std::uint32_t lastRow() const { return FRows.empty() ? 0 : FRows.back().number; }
  std::uint32_t firstCol() const { return FMinCol; }
  std::uint32_t lastCol() const { return FMaxCol; }
  // Bytes held so far, and bytes of the finished text.
  std::size_t heldBytes() const { return FOut.size() - FBase + FRows.size() * sizeof(Row); }
  std::uint64_t textBytes() const;

 private:
  struct Row {
    std::uint32_t number, first, last;  // row, its first and last column
    std::size_t begin, end;             // its cells in the text, from the first to the last
  };
  bool spansTheRange() const;
  void padLastRow();
  // Room for the next row, its pages faulted in ahead of the writing.
  void makeRoom();

  std::string& FOut;
  std::size_t FBase;
  std::vector<Row> FRows;
  std::uint32_t FMinCol = 0, FMaxCol = 0;
  std::size_t FTextFaulted = 0, FRowsFaulted = 0;  // how far their room is faulted in
};

}  // namespace qm
