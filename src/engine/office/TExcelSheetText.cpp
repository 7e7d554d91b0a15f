#include "engine/office/TExcelSheetText.h"

#include <algorithm>

#include "core/TextUtils.h"

namespace qm {

void TExcelSheetText::padLastRow() {
  Row& r = FRows.back();
  if (r.last < FMaxCol) {
    FOut.append(FMaxCol - r.last, ';');
    r.last = FMaxCol;
    r.end = FOut.size();
  }
}

bool TExcelSheetText::add(std::uint32_t row, std::uint32_t col, std::string_view value) {
  value = text::trim(value);
  if (FRows.empty() || row > FRows.back().number) {
    // Rows are padded to the columns seen so far as they come: the first
    // rows of a table nearly always span it, and then nothing is left for
    // finish() to do.
    if (FRows.empty() || col < FMinCol) FMinCol = col;
    if (!FRows.empty()) {
      padLastRow();
      FOut += "\r\n";
    }
    // Up to 64 MB the text grows by four times its room at once: fewer
    // copies of what is written and fewer fresh pages touched, while room
    // never touched costs no memory. Beyond, it doubles as usual.
    if (const std::size_t room = FOut.capacity(); room - FOut.size() < 4096)
      FOut.reserve(std::max<std::size_t>(room < (64u << 20) ? room * 4 : room * 2, 1u << 20));
    FRows.push_back({row, FMinCol, col, FOut.size(), FOut.size()});
    FOut.append(col - FMinCol, ';');
  } else {
    Row& r = FRows.back();
    if (row < r.number || col <= r.last) return false;
    FOut.append(col - r.last, ';');
    r.last = col;
  }
  if (col > FMaxCol) FMaxCol = col;
  if (!value.empty()) {
    FOut += '"';
    FOut.append(value);
    FOut += '"';
  }
  FRows.back().end = FOut.size();
  return true;
}

void TExcelSheetText::discard() {
  FOut.resize(FBase);
  FRows.clear();
  FMinCol = FMaxCol = 0;
}

std::uint64_t TExcelSheetText::textBytes() const {
  if (FRows.empty()) return 2;
  const std::uint64_t width = FMaxCol - FMinCol;  // separators of a full row
  const std::uint64_t rows = static_cast<std::uint64_t>(lastRow()) - firstRow() + 1;
  std::uint64_t n = rows * (width + 2);
  for (const Row& r : FRows) n += (r.end - r.begin) - (r.last - r.first);  // values and their quotes
  return n;
}

bool TExcelSheetText::spansTheRange() const {
  for (std::size_t i = 0; i < FRows.size(); ++i) {
    const Row& r = FRows[i];
    if (r.first != FMinCol || r.last != FMaxCol || (i > 0 && r.number != FRows[i - 1].number + 1)) return false;
  }
  return true;
}

void TExcelSheetText::finish() {
  if (!FRows.empty()) padLastRow();
  FOut += "\r\n";
  if (spansTheRange()) return;
  // Rows written as they came, each from its own first column to its own
  // last: written again across the whole range.
  const std::string written = FOut.substr(FBase);
  FOut.resize(FBase);
  FOut.reserve(FBase + static_cast<std::size_t>(textBytes()));
  const std::size_t width = FMaxCol - FMinCol;
  std::uint32_t next = firstRow();
  for (const Row& r : FRows) {
    for (; next < r.number; ++next) {
      FOut.append(width, ';');
      FOut += "\r\n";
    }
    FOut.append(r.first - FMinCol, ';');
    FOut.append(written, r.begin - FBase, r.end - r.begin);
    FOut.append(FMaxCol - r.last, ';');
    FOut += "\r\n";
    next = r.number + 1;
  }
}

}  // namespace qm
