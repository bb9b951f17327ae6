// Calendar dates as OLE Automation dates: days since midnight of
// 30 December 1899 as a double, the time of day as its fraction.
// Proleptic Gregorian calendar, years 100 to 9999 (the range of the format).
#pragma once

namespace velmora {

struct DateParts {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// Builds the date; false (and `out` untouched) for an invalid combination,
// which is never normalised into another date.
bool MakeOleDate(int year, int month, int day, int hour, int minute, int second, double& out);

// Splits a date into its calendar fields, to the nearest second; false for a
// non-finite value or one outside the supported years.
bool SplitOleDate(double date, DateParts& out);

// Days from `from` to `to`. Dates before 1899-12-30 carry the time of day as a
// positive fraction on a negative day count, so they are not plain doubles on
// a line; the difference goes through the linear day count.
double OleDateDifference(double to, double from);

// -1, 0 or 1 in calendar order.
int CompareOleDates(double a, double b);

// Midnight of the date's day.
double OleDateDay(double date);

// Parses "YYYY-MM-DDTHH:MM:SS" into a date; false when malformed or invalid.
bool ParseIsoDateTime(const char* text, double& out);

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);  // 0 for a month outside 1 to 12

}  // namespace velmora
