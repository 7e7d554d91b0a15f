// A sheet's text stays whole however many times its room grows: what stood
// before it, the rows already written and the range applied at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/formats/workbook/TExcelSheetText.h"

namespace {

struct Cell {
  std::uint32_t row, col;
  std::string value;
};

// The text as it must come out: every row of the range from its first to
// its last, every column from the leftmost to the rightmost cell.
std::string expected(const std::vector<Cell>& cells) {
  std::uint32_t r0 = cells.front().row, r1 = r0, c0 = cells.front().col, c1 = c0;
  for (const Cell& c : cells) {
    r0 = std::min(r0, c.row);
    r1 = std::max(r1, c.row);
    c0 = std::min(c0, c.col);
    c1 = std::max(c1, c.col);
  }
  std::vector<std::vector<std::string>> grid(r1 - r0 + 1, std::vector<std::string>(c1 - c0 + 1));
  for (const Cell& c : cells) grid[c.row - r0][c.col - c0] = c.value;
  std::string out;
  for (const auto& row : grid) {
    for (std::size_t k = 0; k < row.size(); ++k) {
      if (k) out += ';';
      if (!row[k].empty()) out += '"' + row[k] + '"';
    }
    out += "\r\n";
  }
  return out;
}

TEST(ExcelSheetText, LargeSheetsComeOutWholeWhateverTheirShape) {
  struct Case {
    const char* what;
    std::vector<Cell> cells;
  };
  const std::string value(120, 'v');
  auto table = [&](std::uint32_t rows, std::uint32_t firstCol, std::uint32_t cols) {
    std::vector<Cell> cells;
    for (std::uint32_t r = 1; r <= rows; ++r)
      for (std::uint32_t c = firstCol; c < firstCol + cols; ++c)
        cells.push_back({r, c, std::to_string(r) + "." + std::to_string(c) + value.substr(0, (r * 7 + c) % 120)});
    return cells;
  };
  std::vector<Case> cases;
  // About 9 MB over 40000 rows: the text and the rows both grow several times.
  cases.push_back({"a table", table(40000, 1, 4)});
  // Rows that start further left, reach further right and skip rows after
  // the room has grown: the text is written again across the range.
  std::vector<Cell> ragged = table(30000, 3, 3);
  ragged.push_back({30002, 1, "left"});
  ragged.push_back({30005, 9, "right"});
  cases.push_back({"a range that widens at the end", ragged});
  std::vector<Cell> sparse;
  for (std::uint32_t r = 1; r <= 60000; r += 3) sparse.push_back({r, 1 + r % 5, std::to_string(r)});
  cases.push_back({"rows skipped and ragged throughout", sparse});

  for (const Case& c : cases) {
    const std::string before = "##Earlier\r\n\"kept\"\r\n##/\r\n##S\r\n";
    std::string out = before;
    qm::TExcelSheetText sheet(out);
    for (const Cell& cell : c.cells) ASSERT_TRUE(sheet.add(cell.row, cell.col, cell.value)) << c.what;
    sheet.finish();
    EXPECT_TRUE(out == before + expected(c.cells)) << c.what;
    EXPECT_EQ(sheet.textBytes(), out.size() - before.size()) << c.what;
  }
}

}  // namespace
