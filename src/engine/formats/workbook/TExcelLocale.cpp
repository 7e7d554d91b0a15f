#include "engine/formats/workbook/TExcelLocale.h"

#include <clocale>
#include <langinfo.h>

namespace qm {

TExcelLocale TExcelLocale::current() {
  TExcelLocale l;
  if (const std::lconv* lc = std::localeconv(); lc && lc->decimal_point && *lc->decimal_point)
    l.decimal = lc->decimal_point;
  if (const char* d = nl_langinfo(D_FMT); d && *d) l.dateFormat = d;
  if (const char* t = nl_langinfo(T_FMT); t && *t) l.timeFormat = t;
  return l;
}

}  // namespace qm
