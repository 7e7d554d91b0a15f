#include "engine/formats/workbook/TExcelSheetText.h"

#include <algorithm>

#include "core/Prefault.h"
#include "core/TextUtils.h"

namespace qm {

namespace {

// Keeps room for `spare` more elements at the end of `c`, growing it to
// `grown` when there is less. Fresh memory is faulted in with one call a
// step ahead of the writing, not one trap a page: where each trap goes
// through a hypervisor, the traps cost more than filling the pages. `faulted`
// is how far the room is faulted in.
template <class C>
void growAhead(C& c, std::size_t& faulted, std::size_t spare, std::size_t grown) {
  using T = typename C::value_type;
  constexpr std::size_t kStep = (1u << 20) / sizeof(T);
  const std::size_t size = c.size();
  if (c.capacity() - size < spare) {
    C bigger;
    bigger.reserve(grown);
    // The copy lands on pages already faulted in too.
    faulted = std::min(bigger.capacity(), size + kStep);
    prefault(bigger.data(), faulted * sizeof(T));
    bigger.insert(bigger.end(), c.begin(), c.end());
    c.swap(bigger);
  } else if (size + spare > faulted) {
    const std::size_t from = std::max(size, faulted);
    faulted = std::min(c.capacity(), size + kStep);
    if (faulted > from) prefault(c.data() + from, (faulted - from) * sizeof(T));
  }
}

}  // namespace

void TExcelSheetText::padLastRow() {
  Row& r = FRows.back();
  if (r.last < FMaxCol) {
    FOut.append(FMaxCol - r.last, ';');
    r.last = FMaxCol;
    r.end = FOut.size();
  }
}

void TExcelSheetText::makeRoom() {
  // Up to 64 MB the text grows by four times its room at once: fewer copies
  // of what is written and fewer fresh pages touched, while room never
  // touched costs no memory. Beyond, it doubles as usual.
  const std::size_t room = FOut.capacity();
  growAhead(FOut, FTextFaulted, 4096, std::max<std::size_t>(room < (64u << 20) ? room * 4 : room * 2, 1u << 20));
  growAhead(FRows, FRowsFaulted, 1, std::max<std::size_t>(FRows.capacity() * 2, 1024));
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
    makeRoom();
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
    // The field's normal form: in quotes, each quote inside doubled, so that
    // a value holding quotes and ";" stays one field.
    FOut += '"';
    for (std::size_t q; (q = value.find('"')) != std::string_view::npos; value.remove_prefix(q + 1)) {
      FOut.append(value.substr(0, q + 1));
      FOut += '"';
    }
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
