#include "engine/formats/workbook/TExcelWorkbook.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <stdexcept>

#include "core/TFileText.h"
#include "core/TIdiomaCaptions.h"
#include "core/TextUtils.h"
#include "outside/TLibreOffice.h"
#include "outside/TTempFolder.h"
#include "engine/formats/oldworkbook/TXlsFormulaCells.h"
#include "engine/formats/oldworkbook/TXlsReader.h"
#include "engine/formats/workbook/TXlsxReader.h"

namespace qm {

namespace {

std::string fileError(const std::filesystem::path& path, const std::string& reason) {
  return "\"" + path.string() + "\": " + reason;
}

// The first bytes of a file tell a zip package from a compound file, and
// from the bare workbook stream of Excel 2.x to 4.0, which begins with its
// BOF record (BIFF2, BIFF3, BIFF4) and no container around it.
enum class TContainer { Zip, Compound, Stream, Other };

TContainer containerOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(fileError(path, t("o arquivo não pode ser aberto")));
  unsigned char head[8] = {};
  in.read(reinterpret_cast<char*>(head), sizeof head);
  const std::streamsize got = in.gcount();
  if (got >= 4 && head[0] == 'P' && head[1] == 'K' && head[2] == 3 && head[3] == 4) return TContainer::Zip;
  static const unsigned char kCompound[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  if (got == 8 && std::equal(head, head + 8, kCompound)) return TContainer::Compound;
  const unsigned bof = head[0] | head[1] << 8, size = head[2] | head[3] << 8, kind = head[6] | head[7] << 8;
  if (got == 8 && (bof == 0x0009 || bof == 0x0209 || bof == 0x0409) && size >= 4 && size <= 16 &&
      (kind == 0x0010 || kind == 0x0020 || kind == 0x0040 || kind == 0x0100))
    return TContainer::Stream;
  return TContainer::Other;
}

// Excel finds a workbook stream whatever the letter case of its name
// ("WORKBOOK", "BOOK"); libfreexl and LibreOffice look for it as Excel
// writes it. A copy of the compound file in `folder` with the entry named
// "Workbook" or "Book"; empty when no entry is named otherwise. Directory
// entries are 128 bytes, aligned so in every sector after the header: the
// name in UTF-16, its size in bytes with the terminator at 0x40, the kind
// (2, a stream) at 0x42.
std::filesystem::path withStreamNamedAsUsual(const std::filesystem::path& file, const std::filesystem::path& folder) {
  std::string bytes = TFileText::ReadAllBytes(file);
  bool renamed = false;
  for (std::size_t at = 512; at + 128 <= bytes.size(); at += 128) {
    const unsigned size = static_cast<unsigned char>(bytes[at + 0x40]) | static_cast<unsigned char>(bytes[at + 0x41]) << 8;
    if (bytes[at + 0x42] != 2 || (size != 10 && size != 18)) continue;
    const std::string_view usual = size == 18 ? "Workbook" : "Book";
    bool same = true, exact = true;
    for (std::size_t i = 0; i < usual.size() && same; ++i) {
      const char c = bytes[at + 2 * i];
      same = bytes[at + 2 * i + 1] == 0 && std::tolower(static_cast<unsigned char>(c)) ==
                                               std::tolower(static_cast<unsigned char>(usual[i]));
      exact = exact && c == usual[i];
    }
    if (!same || exact || bytes[at + 2 * usual.size()] != 0 || bytes[at + 2 * usual.size() + 1] != 0) continue;
    for (std::size_t i = 0; i < usual.size(); ++i) bytes[at + 2 * i] = usual[i];
    renamed = true;
  }
  if (!renamed) return {};
  const std::filesystem::path copy = folder / "book.xls";
  std::ofstream out(copy, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error(fileError(file, t("o arquivo não pode ser aberto")));
  return copy;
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
    if ((FRows & 63) == 0) {
      FBook.checkBudget(FSorted ? FArena.size() + FCells.size() * sizeof(Cell) : FSheet.heldBytes());
      if (FGoing && !FGoing(FRows)) throw TStopReading{};
    }
  }

  // The cells of a sheet read out of order, in reading order; of two cells
  // at one place the later stands.
  void flushSorted() {
    FBook.checkBudget(FArena.size() + FCells.size() * sizeof(Cell));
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
        if (ec != std::errc() || p != c.value.data() + c.value.size() || !std::isfinite(d)) return c.value;
        FText.clear();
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

std::uint64_t TExcelTextBudget::of(std::uint64_t bytes) const {
  // Far beyond any maximum when the product would not fit.
  if (perByte && bytes > (max - std::min(max, floor)) / perByte) return max;
  return std::min(max, floor + perByte * bytes);
}

TExcelWorkbook::TExcelWorkbook(const std::filesystem::path& path, TExcelValueText values, TExcelReadOptions options)
    : FPath(path), FValues(std::move(values)), FBudget(options.budget) {
  std::error_code ec;
  FFileBytes = std::filesystem::file_size(path, ec);
  switch (containerOf(path)) {
    case TContainer::Zip:
      openXlsx(path);
      break;
    case TContainer::Compound:
    case TContainer::Stream:
      openXls(options);
      break;
    case TContainer::Other:
      throw std::runtime_error(fileError(path, t("o arquivo não é uma pasta de trabalho do Excel")));
  }
  if (FStopped) return;
  // Excel keeps at least one sheet in every workbook: a book without any
  // is damaged, and reading it as empty would pass for a success.
  if (sheetCount() == 0)
    throw std::runtime_error(fileError(path, FXlsx && FXlsx->listedSheets() > 0
                                                 ? t("a pasta de trabalho não tem nenhuma planilha de dados")
                                                 : t("o arquivo está danificado: a pasta de trabalho não tem "
                                                     "nenhuma planilha")));
}

TExcelWorkbook::~TExcelWorkbook() = default;

void TExcelWorkbook::openXlsx(const std::filesystem::path& package) {
  // Strings are held to the budget of the package's own size: the XML they
  // are inflated from may be made as large as a bomb wants.
  std::error_code ec;
  const std::uint64_t packageBytes = std::filesystem::file_size(package, ec);
  FXlsx = std::make_unique<TXlsxReader>(package, FBudget.of(packageBytes));
  FGiven = FXlsx->sharedStringBytes();
}

void TExcelWorkbook::openXls(const TExcelReadOptions& options) {
  std::string refusal;
  try {
    // A book libfreexl opens is its to read; one without sheets is damaged
    // (refused by the constructor).
    FXls = std::make_unique<TXlsReader>(FPath);
    return;
  } catch (const std::runtime_error& e) {
    refusal = e.what();
  }
  std::filesystem::path source = FPath;
  try {
    FWork = std::make_unique<TTempFolder>("quillmar-xls");
    if (const std::filesystem::path copy = withStreamNamedAsUsual(FPath, FWork->path()); !copy.empty()) {
      source = copy;
      FXls = std::make_unique<TXlsReader>(copy);
      return;
    }
  } catch (const std::runtime_error&) {
    FXls.reset();
  }
  if (!options.convertRefused) throw std::runtime_error(refusal);
  // Valid workbooks libfreexl does not take (Excel 5/95 and older, records
  // it does not read) are converted by LibreOffice, whose Excel filter alone
  // is tried: a damaged file must not come back as its bytes imported as text.
  std::filesystem::path converted;
  try {
    if (!FWork) FWork = std::make_unique<TTempFolder>("quillmar-xls");
    converted = TLibreOffice::convert(source, "xlsx:Calc MS Excel 2007 XML", FWork->path(), options.stop,
                                      "MS Excel 97");
  } catch (const std::runtime_error&) {
    // Neither reads it: the first refusal says why.
    throw std::runtime_error(refusal);
  }
  if (converted.empty()) {
    FStopped = true;
    return;
  }
  try {
    openXlsx(converted);
    // Where its filter fails LibreOffice still writes a new, empty workbook:
    // a conversion without a single cell read the book only when it holds
    // the worksheets the book's own stream lists.
    if (!holdsACell() && !holdsTheSheetsOf(source)) throw std::runtime_error(refusal);
  } catch (const std::runtime_error&) {
    FXlsx.reset();
    throw std::runtime_error(refusal);
  }
}

bool TExcelWorkbook::holdsTheSheetsOf(const std::filesystem::path& book) const {
  const TXlsFormulaCells cells(book);
  const std::vector<std::string>& listed = cells.worksheetNames();
  if (listed.empty()) return false;
  for (const std::string& name : listed) {
    bool found = false;
    for (const TXlsxSheet& s : FXlsx->sheets()) found = found || s.name == name;
    if (!found) return false;
  }
  return true;
}

bool TExcelWorkbook::holdsACell() {
  struct TFound {};
  struct TFirstCell : TXlsxCellSink {
    void cell(const TXlsxCell&) override { throw TFound{}; }
  } sink;
  try {
    for (std::size_t i = 0; i < FXlsx->sheets().size(); ++i) FXlsx->readSheet(i, sink);
  } catch (const TFound&) {
    return true;
  }
  return false;
}

std::size_t TExcelWorkbook::sheetCount() const {
  return FXlsx ? FXlsx->sheets().size() : FXls ? FXls->sheetCount() : 0;
}

std::string TExcelWorkbook::sheetName(std::size_t index) const {
  return FXlsx ? FXlsx->sheets().at(index).name : FXls->sheetName(index);
}

void TExcelWorkbook::checkBudget(std::uint64_t bytes) const {
  const std::uint64_t content = FXlsx ? FXlsx->xmlBytes() : FFileBytes;
  const std::uint64_t limit = FBudget.of(content);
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
  FGiven += sheet.textBytes();
  sheet.finish();
  return true;
}

bool TExcelWorkbook::readXlsx(std::size_t index, TExcelSheetText& sheet,
                              const std::function<bool(std::size_t)>& going) {
  try {
    try {
      XlsxSink sink(*this, FValues, FXlsx->date1904(), sheet, going, false);
      FXlsx->readSheet(index, sink);
    } catch (const TOutOfOrder&) {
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
    if ((r & 63) == 63) {
      checkBudget(sheet.heldBytes());
      if (going && !going(r + 1)) return false;
    }
  }
  return true;
}

}  // namespace qm
