/*
 * Converts between calendar fields and OLE dates by way of a whole day count from 1970-01-01.
 * MakeOleDate checks the fields, counts the days and attaches the time of day; SplitOleDate
 * reverses this. Before the epoch a stored date is not in time order within a day, so splitting,
 * comparing and subtracting first pass through Linear. ParseIsoDateTime checks only the shape of
 * the text and leaves the ranges to MakeOleDate.
 */
#include "platform/ole_date.h"

#include <cmath>
#include <cstdint>

#include "platform/numeric.h"

namespace velmora {
namespace {

constexpr int kMinYear = 100;
constexpr int kMaxYear = 9999;

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years start in March here, so January and February belong to the year before and a leap day
  // comes last.
  y -= m <= 2 ? 1 : 0;
  // Rounds down for negative years too, which keeps yoe within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3u : 9u)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365. On the last day of an era, 146096 - 100 + 4 -
  // 1 = 145999 gives year 399; without the last term it would give 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0));
  month = static_cast<int>(m);
  day = static_cast<int>(d);
}

const std::int64_t kEpochOffset = DaysFromCivil(1899, 12, 30);

// The continuous day count: for negative dates the fraction counts forward
// from the (negative) day, not toward zero.
double Linear(double date) {
  // -1.25 is 06:00 on 29 December 1899: day -1 plus 0.25 gives -0.75.
  if (date >= 0.0) return date;
  const double day = std::ceil(date);
  return day + (day - date);
}

}  // namespace

bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool MakeOleDate(int year, int month, int day, int hour, int minute, int second, double& out) {
  if (year < kMinYear || year > kMaxYear) return false;
  // Also refuses a month outside 1 to 12, for which DaysInMonth gives 0.
  if (day < 1 || day > DaysInMonth(year, month)) return false;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
    return false;
  }
  const std::int64_t days =
      DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kEpochOffset;
  const double fraction = static_cast<double>(hour * 3600 + minute * 60 + second) / 86400.0;
  const auto whole = static_cast<double>(days);
  // The time moves away from zero on negative days: day -1 at 06:00 is stored as -1.25, not -0.75.
  out = days >= 0 ? whole + fraction : whole - fraction;
  return true;
}

bool SplitOleDate(double date, DateParts& out) {
  if (!std::isfinite(date)) return false;
  // Outside years 100 to 9999 (with a margin for the rounding to seconds).
  if (date < -657435.0 || date > 2958466.0) return false;
  const double linear = Linear(date);
  double day = std::floor(linear);
  double seconds = std::floor((linear - day) * 86400.0 + 0.5);
  // A time such as 23:59:59.7 rounds up to 86400 seconds, which is midnight of the next day.
  if (seconds >= 86400.0) {
    day += 1.0;
    seconds = 0.0;
  }
  DateParts parts;
  CivilFromDays(ToInt32(day) + kEpochOffset, parts.year, parts.month, parts.day);
  // The margin above lets 2958466.0 through, which is 1 January 10000; it is refused here.
  if (parts.year < kMinYear || parts.year > kMaxYear) return false;
  const int secs = ToInt32(seconds);
  parts.hour = secs / 3600;
  parts.minute = secs / 60 % 60;
  parts.second = secs % 60;
  out = parts;
  return true;
}

double OleDateDifference(double to, double from) {
  return Linear(to) - Linear(from);
}

int CompareOleDates(double a, double b) {
  // -1.75 is later than -1.25 (18:00 against 06:00), though smaller as a plain double.
  const double la = Linear(a);
  const double lb = Linear(b);
  return la < lb ? -1 : (la > lb ? 1 : 0);
}

double OleDateDay(double date) {
  if (!std::isfinite(date)) return date;
  // Dropping the fraction toward zero keeps the day: -1.25 gives -1.
  return date >= 0.0 ? std::floor(date) : std::ceil(date);
}

bool ParseIsoDateTime(const char* text, double& out) {
  // Exactly "YYYY-MM-DDTHH:MM:SS": digits where digits belong, nothing else.
  static constexpr char kPattern[] = "dddd-dd-ddTdd:dd:dd";
  int fields[6] = {};
  int field = 0;
  for (int i = 0; kPattern[i] != '\0'; ++i) {
    // A text that is too short fails at its terminator, which matches nothing in the pattern, so
    // nothing beyond it is read.
    const char c = text[i];
    if (kPattern[i] == 'd') {
      if (c < '0' || c > '9') return false;
      fields[field] = fields[field] * 10 + (c - '0');
    } else {
      if (c != kPattern[i]) return false;
      ++field;
    }
  }
  if (text[sizeof(kPattern) - 1] != '\0') return false;
  return MakeOleDate(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], out);
}

}  // namespace velmora
