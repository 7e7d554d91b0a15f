#pragma once
#include <string>
#include <string_view>

namespace qm {

// One Word table as its block of the multi-table text: "##table" and its
// number, one line per row (each cell's text without CR and end-of-cell
// marks, trimmed, quoted when not empty with each quote inside doubled,
// cells joined by ";"), and "##/".
class TWordTable {
 public:
  // `numero`: the table's place among the document's tables, from 1.
  explicit TWordTable(int numero);

  void beginRow();
  void addCell(std::string_view texto);
  void endRow();
  // Closes the block; until then it stands as far as it was read.
  void close();

  int rows() const { return FRows; }
  const std::string& text() const { return FText; }
  std::string take() { return std::move(FText); }

 private:
  std::string FText;
  bool FFirstCell = true;
  int FRows = 0;
};

}  // namespace qm
