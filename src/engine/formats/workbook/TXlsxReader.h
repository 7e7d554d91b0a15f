#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "outside/TExpatStream.h"
#include "outside/TZipReader.h"

namespace qm {

// What a cell of a worksheet part holds, as the part says it.
enum class TXlsxCellType : std::uint8_t {
  Number,   // the number as written in the part ("1.5E-3")
  Text,     // shared, inline or formula string, escapes undone
  Boolean,  // "0" or "1"
  Error,    // "#N/A", "#DIV/0!", ...
  Date      // an ISO 8601 date, time or both
};

struct TXlsxCell {
  std::uint32_t row = 0;  // from 1
  std::uint32_t col = 0;  // from 1
  TXlsxCellType type = TXlsxCellType::Number;
  bool dateStyle = false;  // a number shown with a date or time format
  bool showsDate = false;  // that format shows a calendar date, not a time or duration alone
  std::string_view value;
};

// Receives the cells of a worksheet that hold a value, in the order of the
// part (which need not be row by row), and the end of each row element.
class TXlsxCellSink {
 public:
  virtual ~TXlsxCellSink() = default;
  virtual void cell(const TXlsxCell& c) = 0;
  virtual void rowDone() {}
};

struct TXlsxSheet {
  std::string name;
  std::string part;  // the worksheet's part in the package
};

// An .xlsx (or .xlsm) package read as SpreadsheetML: its worksheets in the
// workbook's order, with their names; the shared strings, the styles that
// are dates and the date system; each worksheet streamed cell by cell.
// Nothing is sized from what the file declares about itself (counts,
// dimensions): only from what is actually read. Errors name the file.
//
// The shared strings are held whole, so they are held to a text budget:
// their text and the index of each (a string of none still costs its
// place), and any one string the parts hold (shared, inline or a value),
// may not pass it; past it the package is refused, naming the file, before
// more is inflated.
class TXlsxReader {
 public:
  static constexpr std::uint32_t kMaxRows = 1048576;
  static constexpr std::uint32_t kMaxCols = 16384;
  static constexpr std::uint64_t kNoBudget = ~std::uint64_t{0};

  explicit TXlsxReader(const std::filesystem::path& path, std::uint64_t textBudget = kNoBudget);

  // Worksheets only: chart and dialog sheets are not among them.
  const std::vector<TXlsxSheet>& sheets() const { return FSheets; }
  bool date1904() const { return FDate1904; }
  void readSheet(std::size_t index, TXlsxCellSink& sink);
  // Bytes of XML inflated so far for shared strings and worksheets: the
  // content a reader may measure what it makes against.
  std::uint64_t xmlBytes() const { return FXmlBytes; }
  // What the shared strings take of the text budget.
  std::uint64_t sharedStringBytes() const;
  // The sheets the workbook lists, worksheets or not.
  std::size_t listedSheets() const { return FListedSheets; }

  // Whether a number format code shows a date or a time: a d, m, y, h or s
  // outside quotes, brackets and escaped characters.
  static bool isDateFormat(std::string_view code);
  static bool isBuiltInDateFormat(std::uint32_t id);
  // Whether a date or time format shows a calendar date: a day or a year,
  // or a month where no hour or second makes the m minutes.
  static bool showsCalendarDate(std::string_view code);
  static bool isBuiltInCalendarFormat(std::uint32_t id);
  // "AB12" as column 28, row 12; false when it is no cell reference within
  // the sheet's limits. A reference without a row gives row 0.
  static bool parseReference(std::string_view ref, std::uint32_t& row, std::uint32_t& col);
  // Appends a string with its _xHHHH_ escapes (characters XML cannot hold)
  // undone.
  static void appendUnescaped(std::string& out, std::string_view s);
  // The part a relationship target names, seen from the part `source`.
  static std::string resolveTarget(std::string_view source, std::string_view target);

 private:
  struct Relationship {
    std::string id, type, target;
  };
  std::vector<Relationship> relationships(const std::string& part, bool required) const;
  void readWorkbook(const std::string& part);
  void readSharedStrings(const std::string& part);
  void readStyles(const std::string& part);
  void streamAhead(const std::string& part, const std::function<void(std::string_view)>& consume);
  // A part that may be large: inflated ahead, parsed by the scanner.
  void parseLarge(const std::string& part, TExpatStream::Handler& handler);
  std::string what(std::string_view part) const;
  std::string_view sharedString(std::string_view index, std::string_view part) const;

  std::filesystem::path FPath;
  TZipReader FZip;
  std::vector<TXlsxSheet> FSheets;
  bool FDate1904 = false;
  std::string FStrings;                 // every shared string, one after the other
  std::vector<std::size_t> FStringEnds;  // where each ends in FStrings
  std::vector<bool> FDateStyles;        // by cell format index
  std::vector<bool> FCalendarStyles;    // those of them that show a calendar date
  std::uint64_t FXmlBytes = 0;
  std::uint64_t FTextBudget;
  std::size_t FListedSheets = 0;
};

}  // namespace qm
