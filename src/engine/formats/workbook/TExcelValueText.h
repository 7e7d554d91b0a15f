#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "engine/formats/workbook/TExcelLocale.h"

namespace qm {

// The text of a cell's value as the program writes it, in the user's
// locale: a number as the shortest text that reads back to the same number
// (at most 15 significant digits, Excel's precision), a date as the
// locale's date (its order and separators, the year always of four digits:
// a workbook spans centuries) followed by its time unless midnight, a time
// of day alone as the locale's time. The same rules, run backwards, tell
// the writer which fields it may store as numbers.
class TExcelValueText {
 public:
  explicit TExcelValueText(TExcelLocale locale = TExcelLocale::current());
  const TExcelLocale& locale() const { return FLocale; }
  // The date format as written: each two-digit year of `format` made the
  // whole year.
  static std::string withFullYear(std::string_view format);

  void appendNumber(std::string& out, double v) const;
  std::string number(double v) const {
    std::string s;
    appendNumber(s, v);
    return s;
  }
  // A serial date (days, the fraction the time of day) of the 1900 or 1904
  // date system; false, nothing written, when it is no date Excel shows
  // (before the system's start or after 9999). `showsDate`: the cell's
  // format shows a calendar date, so a value below one day is the system's
  // first day (the 1900 system's day 0 as Excel shows it, 1900-01-00) and
  // not a time of day alone; without it such a value is a time of day.
  bool appendSerialDate(std::string& out, double serial, bool date1904, bool showsDate = false) const;
  // An ISO 8601 date, date and time ("T" or a blank between them) or time
  // of day; false, nothing written, when it reads as none.
  bool appendIsoDate(std::string& out, std::string_view iso) const;

  // The number a field stands for when it is a plain number (an optional
  // minus, digits without a leading zero, the locale's decimal separator
  // and digits) whose text the number reads back to exactly; otherwise
  // none, and the field is text.
  std::optional<double> plainNumber(std::string_view field) const;

 private:
  // Date and time from days since 1970-01-01 and seconds into the day.
  void appendDateTime(std::string& out, long long days, long seconds, bool withDate) const;
  void appendCivil(std::string& out, int y, unsigned m, unsigned d, long long days, long seconds, bool withDate) const;

  TExcelLocale FLocale;
};

}  // namespace qm
