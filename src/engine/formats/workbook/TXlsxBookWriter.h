#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

class TZipWriter;

// A workbook of one worksheet, written row after row straight into its
// package: the sheet is deflated as it is made, so memory stays the same
// whatever the number of rows, and the workbook part that names the sheet
// is written last. The package goes to a sink (an output file's writes),
// which decides where it lands.
class TXlsxBookWriter {
 public:
  static constexpr std::uint32_t kMaxRows = 1048576;
  static constexpr std::uint32_t kMaxCols = 16384;
  static constexpr std::size_t kMaxChars = 32767;  // characters a cell holds

  // `what` names the book in error messages. Throws when the sheet name is
  // refused or the package cannot be started.
  TXlsxBookWriter(std::function<void(std::string_view)> sink, std::string_view sheetName, std::string what);
  // A book made whole at a path (see TZipWriter): nothing is there until close().
  TXlsxBookWriter(const std::filesystem::path& path, std::string_view sheetName, std::string what);
  ~TXlsxBookWriter();
  TXlsxBookWriter(const TXlsxBookWriter&) = delete;
  TXlsxBookWriter& operator=(const TXlsxBookWriter&) = delete;

  // Whether Excel takes the name for a sheet: 1 to 31 characters, none of
  // []:*?/\ nor a control character, no apostrophe at either end, and not
  // the name Excel keeps for itself ("History").
  static bool isValidSheetName(std::string_view name);

  // Rows count from 0 and go forward only, and so do the columns of a row.
  // A text is always a text cell, never a formula; what XML cannot hold is
  // written as Office escapes it (_xHHHH_). Returns false when the text had
  // to be cut to the characters a cell holds.
  bool writeString(std::uint32_t row, std::uint32_t col, std::string_view text);
  // A finite number, written as the shortest text that reads back to it.
  void writeNumber(std::uint32_t row, std::uint32_t col, double value);

  // Ends the sheet and writes the package, its sheet named `sheetName` when
  // given (else as created); throws naming the book when it cannot.
  void close(std::string_view sheetName = {});

 private:
  [[noreturn]] void fail(std::string_view reason) const;
  void start(std::unique_ptr<TZipWriter> zip);
  void cellStart(std::uint32_t row, std::uint32_t col);
  void flushSheet();

  std::string FWhat, FSheetName;
  std::unique_ptr<TZipWriter> FZip;
  std::string FOut;                   // sheet text not yet handed to the package
  std::vector<std::string> FColumns;  // column letters, made once
  std::string FRowText;               // the current row's number
  std::int64_t FRow = -1;
  std::int64_t FCol = -1;
};

}  // namespace qm
