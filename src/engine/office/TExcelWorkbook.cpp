/*
 * Opens an Excel workbook, picks the .xlsx or .xls reader from the file's first bytes, and turns
 * one worksheet at a time into the text of a TExcelSheetText. For .xlsx, XlsxSink converts each
 * cell and adds it to the sheet as it is read; if a cell comes out of order, the pass is thrown
 * away and the sheet is read again into a buffer, sorted, then added. Every 64 rows the text held
 * so far is checked against the budget and `going` may stop the reading. Each finished sheet's
 * full-range size is added to FGiven, so later sheets share one limit.
 */
#include "engine/office/TExcelWorkbook.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <stdexcept>

#include "core/TIdiomaCaptions.h"
#include "core/TextUtils.h"
#include "outside/TXlsReader.h"
#include "outside/TXlsxReader.h"

namespace qm {

namespace {

std::string fileError(const std::filesystem::path& path, const std::string& reason) {
  return "\"" + path.string() + "\": " + reason;
}

// The first bytes of a file tell a zip package from a compound file.
enum class TContainer { Zip, Compound, Other };

// Up to eight bytes are read. A zip is known from its first four bytes, while the compound
// signature needs all eight, so a shorter file is Other. A file that cannot be opened throws here,
// naming it.
TContainer containerOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(fileError(path, t("o arquivo não pode ser aberto")));
  unsigned char head[8] = {};
  in.read(reinterpret_cast<char*>(head), sizeof head);
  const std::streamsize got = in.gcount();
  if (got >= 4 && head[0] == 'P' && head[1] == 'K' && head[2] == 3 && head[3] == 4) return TContainer::Zip;
  static const unsigned char kCompound[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  if (got == 8 && std::equal(head, head + 8, kCompound)) return TContainer::Compound;
  return TContainer::Other;
}

// Stops a reading from inside a parser's callback.
struct TStopReading {};

// Thrown when cells come out of reading order: the sheet is read again,
// its cells sorted.
struct TOutOfOrder {};

}  // namespace

// Turns each cell of an .xlsx worksheet into its text.
class TExcelWorkbook::XlsxSink : public TXlsxCellSink {
 public:
  XlsxSink(TExcelWorkbook& book, const TExcelValueText& values, bool date1904, TExcelSheetText& sheet,
           const std::function<bool(std::size_t)>& going, bool sorted)
      : FBook(book), FValues(values), FDate1904(date1904), FSheet(sheet), FGoing(going), FSorted(sorted) {}

  // When unsorted, add refuses a cell at an earlier row, or at a column not past the row's last
  // one, and the throw ends this pass. When sorted, the text is copied into the arena because
  // textOf's view may point into FText, which the next cell reuses.
  void cell(const TXlsxCell& c) override {
    const std::string_view v = textOf(c);
    if (FSorted) {
      FCells.push_back({c.row, c.col, FArena.size(), v.size()});
      FArena.append(v);
    } else if (!FSheet.add(c.row, c.col, v)) {
      throw TOutOfOrder{};
    }
  }

  void rowDone() override {
    ++FRows;
    // True at 64, 128 and so on. The held size counts the arena plus the cell records when sorted,
    // and the sheet's text otherwise.
    if ((FRows & 63) == 0) {
      FBook.checkBudget(FSorted ? FArena.size() + FCells.size() * sizeof(Cell) : FSheet.heldBytes());
      if (FGoing && !FGoing(FRows)) throw TStopReading{};
    }
  }

  // The cells of a sheet read out of order, in reading order; of two cells
  // at one place the later stands.
  void flushSorted() {
    FBook.checkBudget(FArena.size() + FCells.size() * sizeof(Cell));
    // The sort is stable, so cells at one place keep their reading order. For example, (2,3,"a")
    // then (2,3,"b") stay in that order, the check below skips "a", and "b" is added.
    std::stable_sort(FCells.begin(), FCells.end(),
                     [](const Cell& a, const Cell& b) { return a.row != b.row ? a.row < b.row : a.col < b.col; });
    for (std::size_t i = 0; i < FCells.size(); ++i) {
      if (i + 1 < FCells.size() && FCells[i + 1].row == FCells[i].row && FCells[i + 1].col == FCells[i].col) continue;
      FSheet.add(FCells[i].row, FCells[i].col, std::string_view(FArena).substr(FCells[i].at, FCells[i].size));
    }
  }

 private:
  struct Cell {
    std::uint32_t row, col;
    std::size_t at, size;
  };

  // The view returned points into c.value or into FText, and lasts only until the next call.
  std::string_view textOf(const TXlsxCell& c) {
    switch (c.type) {
      case TXlsxCellType::Text:
      case TXlsxCellType::Error:
        return c.value;
      case TXlsxCellType::Boolean:
        if (c.value == "1" || c.value == "true") return "TRUE";
        if (c.value == "0" || c.value == "false") return "FALSE";
        return c.value;
      case TXlsxCellType::Date:
        FText.clear();
        return FValues.appendIsoDate(FText, c.value) ? std::string_view(FText) : c.value;
      case TXlsxCellType::Number: {
        double d = 0;
        const auto [p, ec] = std::from_chars(c.value.data(), c.value.data() + c.value.size(), d);
        // Text that does not parse to its end, overflows (from_chars then reports an error) or is
        // not finite is given as written.
        if (ec != std::errc() || p != c.value.data() + c.value.size() || !std::isfinite(d)) return c.value;
        FText.clear();
        // If the serial does not make a date, the value falls through and is written as a plain
        // number.
        if (c.dateStyle && FValues.appendSerialDate(FText, d, FDate1904, c.showsDate)) return FText;
        FValues.appendNumber(FText, d);
        return FText;
      }
    }
    return c.value;
  }

  TExcelWorkbook& FBook;
  const TExcelValueText& FValues;
  bool FDate1904;
  TExcelSheetText& FSheet;
  const std::function<bool(std::size_t)>& FGoing;
  bool FSorted;
  std::size_t FRows = 0;
  std::string FText;
  std::vector<Cell> FCells;
  std::string FArena;
};

TExcelWorkbook::TExcelWorkbook(const std::filesystem::path& path, TExcelValueText values)
    : FPath(path), FValues(std::move(values)) {
  std::error_code ec;
  FFileBytes = std::filesystem::file_size(path, ec);
  // Only the constructor throws on a failed size read; that is left to containerOf, which throws
  // when the file cannot be opened.
  switch (containerOf(path)) {
    case TContainer::Zip:
      FXlsx = std::make_unique<TXlsxReader>(path);
      break;
    case TContainer::Compound:
      FXls = std::make_unique<TXlsReader>(path);
      break;
    case TContainer::Other:
      throw std::runtime_error(fileError(path, t("o arquivo não é uma pasta de trabalho do Excel")));
  }
}

TExcelWorkbook::~TExcelWorkbook() = default;

// Exactly one reader is set, because the constructor throws for any other container.
std::size_t TExcelWorkbook::sheetCount() const { return FXlsx ? FXlsx->sheets().size() : FXls->sheetCount(); }

std::string TExcelWorkbook::sheetName(std::size_t index) const {
  return FXlsx ? FXlsx->sheets().at(index).name : FXls->sheetName(index);
}

void TExcelWorkbook::checkBudget(std::uint64_t bytes) const {
  const std::uint64_t content = FXlsx ? FXlsx->xmlBytes() : FFileBytes;
  // Example: 10 MiB of XML gives min(2 GiB, 64 MiB + 160 MiB) = 224 MiB for this sheet plus
  // everything given before.
  const std::uint64_t limit = std::min(kTextMax, kTextFloor + kTextPerByte * content);
  if (FGiven + bytes > limit)
    throw std::runtime_error(fileError(FPath, t("o texto das planilhas passaria de ") +
                                                  std::to_string(limit >> 20) +
                                                  t(" MB, fora de proporção com o que o arquivo contém")));
}

bool TExcelWorkbook::readSheet(std::size_t index, TExcelSheetText& sheet,
                               const std::function<bool(std::size_t)>& going) {
  const bool done = FXlsx ? readXlsx(index, sheet, going) : readXls(index, sheet, going);
  if (!done) {
    sheet.discard();
    return false;
  }
  // Checked before the range is applied: a few cells far apart would make
  // it an ocean of separators.
  checkBudget(sheet.textBytes());
  // textBytes works out the full range's size without building it, so the check costs nothing even
  // for sparse sheets.
  FGiven += sheet.textBytes();
  sheet.finish();
  return true;
}

bool TExcelWorkbook::readXlsx(std::size_t index, TExcelSheetText& sheet,
                              const std::function<bool(std::size_t)>& going) {
  // The inner catch handles the reread. The outer catch takes a stop from either pass, and
  // readSheet then discards what was gathered.
  try {
    try {
      XlsxSink sink(*this, FValues, FXlsx->date1904(), sheet, going, false);
      FXlsx->readSheet(index, sink);
    } catch (const TOutOfOrder&) {
      // Rows added by the abandoned pass are dropped, so the sorted pass starts from an empty
      // sheet.
      sheet.discard();
      XlsxSink sink(*this, FValues, FXlsx->date1904(), sheet, going, true);
      FXlsx->readSheet(index, sink);
      sink.flushSorted();
    }
  } catch (const TStopReading&) {
    return false;
  }
  return true;
}

bool TExcelWorkbook::readXls(std::size_t index, TExcelSheetText& sheet,
                             const std::function<bool(std::size_t)>& going) {
  FXls->select(index);
  std::string text;
  // Cells are visited row by row, column by column and passed 1-based, so add always sees them in
  // order.
  for (std::uint32_t r = 0; r < FXls->rows(); ++r) {
    for (std::uint32_t c = 0; c < FXls->columns(); ++c) {
      const TXlsCell cell = FXls->cell(r, c);
      text.clear();
      switch (cell.type) {
        case TXlsCellType::Empty:
          continue;
        case TXlsCellType::Integer:
          text = std::to_string(cell.integer);
          break;
        case TXlsCellType::Double:
          // A non-finite double leaves the text empty. The cell still gets its place, with no
          // value written.
          if (std::isfinite(cell.number)) FValues.appendNumber(text, cell.number);
          break;
        case TXlsCellType::Text:
          text.assign(cell.text);
          break;
        case TXlsCellType::Serial:
          if (std::isfinite(cell.number) &&
              !FValues.appendSerialDate(text, cell.number, FXls->date1904(), cell.showsDate))
            FValues.appendNumber(text, cell.number);
          break;
        case TXlsCellType::Date:
        case TXlsCellType::DateTime:
        case TXlsCellType::Time:
          if (!FValues.appendIsoDate(text, cell.text)) text.assign(cell.text);
          break;
      }
      sheet.add(r + 1, c + 1, text);
    }
    // Runs after rows 64, 128 and so on; r + 1 is the count of rows read.
    if ((r & 63) == 63) {
      checkBudget(sheet.heldBytes());
      if (going && !going(r + 1)) return false;
    }
  }
  return true;
}

}  // namespace qm
