#pragma once
#include <string>

namespace qm {

// How the user's locale writes what a workbook holds: the decimal separator
// of numbers and the formats of dates and times (strftime formats).
struct TExcelLocale {
  std::string decimal = ".";
  std::string dateFormat = "%m/%d/%y";
  std::string timeFormat = "%H:%M:%S";

  // From the process's locale (LC_NUMERIC and LC_TIME), as set by setlocale.
  static TExcelLocale current();
};

}  // namespace qm
