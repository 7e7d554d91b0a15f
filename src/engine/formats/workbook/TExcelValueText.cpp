#include "engine/formats/workbook/TExcelValueText.h"

#include <charconv>
#include <cmath>
#include <ctime>

namespace qm {

namespace {

constexpr int kPrecision = 15;  // significant digits Excel keeps
constexpr long long kUnixDayOf1899_12_30 = -25569;
constexpr double kLastSerial1900 = 2958466.0;  // 10000-01-01 in the 1900 system
constexpr long long kDays1904 = 1462;          // from the 1900 system's day 0 to the 1904 system's

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
long long daysFromCivil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void civilFromDays(long long z, int& y, unsigned& m, unsigned& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

bool digitsAt(std::string_view s, std::size_t at, std::size_t n, int& v) {
  if (at + n > s.size()) return false;
  v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  return true;
}

// "hh:mm[:ss[.fff]]" at s[at]; seconds into the day, rounded; where it ends.
bool parseTime(std::string_view s, std::size_t& at, long& seconds) {
  int h = 0, mi = 0, sec = 0;
  if (!digitsAt(s, at, 2, h) || at + 2 >= s.size() || s[at + 2] != ':' || !digitsAt(s, at + 3, 2, mi)) return false;
  at += 5;
  double frac = 0;
  if (at < s.size() && s[at] == ':') {
    if (!digitsAt(s, at + 1, 2, sec)) return false;
    at += 3;
    if (at < s.size() && (s[at] == '.' || s[at] == ',')) {
      std::size_t e = at + 1;
      while (e < s.size() && s[e] >= '0' && s[e] <= '9') ++e;
      if (e == at + 1) return false;
      std::string f = "0." + std::string(s.substr(at + 1, e - at - 1));
      std::from_chars(f.data(), f.data() + f.size(), frac);
      at = e;
    }
  }
  if (h > 24 || mi > 59 || sec > 60 || (h == 24 && (mi || sec))) return false;
  seconds = h * 3600L + mi * 60L + sec + std::lround(frac);
  return true;
}

}  // namespace

TExcelValueText::TExcelValueText(TExcelLocale locale) : FLocale(std::move(locale)) {
  FLocale.dateFormat = withFullYear(FLocale.dateFormat);
}

std::string TExcelValueText::withFullYear(std::string_view format) {
  std::string out;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || i + 1 >= format.size()) {
      out += format[i];
      continue;
    }
    // A conversion, with an E or O modifier perhaps.
    std::size_t c = i + 1;
    const bool modified = (format[c] == 'E' || format[c] == 'O') && c + 1 < format.size();
    if (modified) ++c;
    switch (format[c]) {
      case 'y': out += "%Y"; break;                // the year within its century
      case 'D': out += "%m/%d/%Y"; break;          // %m/%d/%y
      case 'C':                                    // a century followed by its year: the whole year
        if (format.substr(c + 1, 2) == "%y") {
          out += "%Y";
          c += 2;
        } else {
          out.append(format.substr(i, c - i + 1));
        }
        break;
      default: out.append(format.substr(i, c - i + 1)); break;
    }
    i = c;
  }
  return out;
}

void TExcelValueText::appendNumber(std::string& out, double v) const {
  if (v == 0) {  // and -0, which Excel does not keep
    out += '0';
    return;
  }
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c >= '0' && c <= '9') digits += c;
  if (digits.size() > static_cast<std::size_t>(kPrecision)) {
    // More digits than Excel keeps: the number rounded to 15 of them.
    r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, kPrecision - 1);
    sci = std::string_view(buf, static_cast<std::size_t>(r.ptr - buf));
    e = sci.find('e');
    digits.clear();
    for (char c : sci.substr(0, e))
      if (c >= '0' && c <= '9') digits += c;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  }
  int exp = 0;
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+'), sci.data() + sci.size(), exp);
  if (v < 0) out += '-';
  if (exp < -4 || exp >= kPrecision) {
    out += digits[0];
    if (digits.size() > 1) {
      out += FLocale.decimal;
      out.append(digits, 1, std::string::npos);
    }
    char ebuf[16];
    std::snprintf(ebuf, sizeof ebuf, "E%c%02d", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
    out += ebuf;
  } else if (exp >= 0) {
    const std::size_t whole = static_cast<std::size_t>(exp) + 1;
    if (digits.size() <= whole) {
      out += digits;
      out.append(whole - digits.size(), '0');
    } else {
      out.append(digits, 0, whole);
      out += FLocale.decimal;
      out.append(digits, whole, std::string::npos);
    }
  } else {
    out += '0';
    out += FLocale.decimal;
    out.append(static_cast<std::size_t>(-exp - 1), '0');
    out += digits;
  }
}

void TExcelValueText::appendDateTime(std::string& out, long long days, long seconds, bool withDate) const {
  int y = 0;
  unsigned m = 1, d = 1;
  civilFromDays(days, y, m, d);
  appendCivil(out, y, m, d, days, seconds, withDate);
}

void TExcelValueText::appendCivil(std::string& out, int y, unsigned m, unsigned d, long long days, long seconds,
                                  bool withDate) const {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = static_cast<int>(m) - 1;
  tm.tm_mday = static_cast<int>(d);
  tm.tm_hour = static_cast<int>(seconds / 3600);
  tm.tm_min = static_cast<int>(seconds / 60 % 60);
  tm.tm_sec = static_cast<int>(seconds % 60);
  tm.tm_wday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  tm.tm_yday = static_cast<int>(days - daysFromCivil(y, 1, 1));
  char buf[256];
  if (withDate) {
    const std::size_t n = std::strftime(buf, sizeof buf, FLocale.dateFormat.c_str(), &tm);
    out.append(buf, n);
    if (seconds == 0) return;
    out += ' ';
  }
  out.append(buf, std::strftime(buf, sizeof buf, FLocale.timeFormat.c_str(), &tm));
}

bool TExcelValueText::appendSerialDate(std::string& out, double serial, bool date1904, bool showsDate) const {
  const double last = date1904 ? kLastSerial1900 - kDays1904 : kLastSerial1900;
  if (!(serial >= 0) || !(serial < last)) return false;
  const long long total = std::llround(serial * 86400.0);
  long long days = total / 86400;
  const long seconds = static_cast<long>(total % 86400);
  const bool timeOnly = days == 0 && !showsDate;  // a time of day, unless the format shows a date
  if (date1904) days += kDays1904;
  if (days >= static_cast<long long>(kLastSerial1900)) return false;
  if (days == 0 && !timeOnly) {
    // The 1900 system's day 0, which Excel shows as 0 January 1900.
    appendCivil(out, 1900, 1, 0, daysFromCivil(1899, 12, 31), seconds, true);
    return true;
  }
  if (days == 60 && !date1904) {
    // Excel's 29 February 1900, a day that never was: shown as Excel shows it.
    appendCivil(out, 1900, 2, 29, daysFromCivil(1900, 2, 28) + 1, seconds, true);
    return true;
  }
  // Before that day the 1900 system counts from 31 December 1899, after it from the 30th.
  const long long unixDays = kUnixDayOf1899_12_30 + days + (days < 60 ? 1 : 0);
  appendDateTime(out, unixDays, seconds, !timeOnly);
  return true;
}

bool TExcelValueText::appendIsoDate(std::string& out, std::string_view iso) const {
  std::size_t at = 0;
  long long days = 0;
  bool withDate = false;
  int y = 0, m = 0, d = 0;
  if (iso.size() >= 10 && iso[4] == '-' && iso[7] == '-' && digitsAt(iso, 0, 4, y) && digitsAt(iso, 5, 2, m) &&
      digitsAt(iso, 8, 2, d)) {
    static const int kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12 || d < 1 || d > kMonthDays[m - 1]) return false;
    if (m == 2 && d == 29 && !(y % 4 == 0 && (y % 100 != 0 || y % 400 == 0))) return false;
    days = daysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d));
    withDate = true;
    at = 10;
    if (at < iso.size() && (iso[at] == 'T' || iso[at] == ' ')) ++at;
  }
  long seconds = 0;
  if (at < iso.size()) {
    if (!parseTime(iso, at, seconds)) return false;
  } else if (!withDate) {
    return false;
  }
  // A zone, if any, is left as it is: Excel keeps local times.
  if (at < iso.size() && iso[at] != 'Z' && iso[at] != '+' && iso[at] != '-') return false;
  days += seconds / 86400;
  seconds %= 86400;
  appendDateTime(out, days, seconds, withDate);
  return true;
}

std::optional<double> TExcelValueText::plainNumber(std::string_view field) const {
  std::size_t i = 0;
  if (i < field.size() && field[i] == '-') ++i;
  const std::size_t intBegin = i;
  while (i < field.size() && field[i] >= '0' && field[i] <= '9') ++i;
  const std::size_t intDigits = i - intBegin;
  if (intDigits == 0 || (intDigits > 1 && field[intBegin] == '0')) return std::nullopt;
  std::string c(field.substr(0, i));
  if (i < field.size()) {
    const std::string& sep = FLocale.decimal;
    if (field.compare(i, sep.size(), sep) != 0) return std::nullopt;
    i += sep.size();
    const std::size_t fracBegin = i;
    while (i < field.size() && field[i] >= '0' && field[i] <= '9') ++i;
    if (i == fracBegin || i != field.size()) return std::nullopt;
    c += '.';
    c.append(field.substr(fracBegin));
  }
  if (c.size() > 64) return std::nullopt;  // far beyond 15 digits in any case
  double v = 0;
  const auto [p, ec] = std::from_chars(c.data(), c.data() + c.size(), v);
  if (ec != std::errc() || p != c.data() + c.size() || !std::isfinite(v)) return std::nullopt;
  // The text must be the one the number reads back as: that rules out
  // trailing zeros, more than 15 digits and a negative zero alike.
  std::string back;
  appendNumber(back, v);
  if (back != field) return std::nullopt;
  return v;
}

}  // namespace qm
