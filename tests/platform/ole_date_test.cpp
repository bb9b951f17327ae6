/*
 * Checks the conversion between calendar fields and OLE dates, the arithmetic on such dates, the
 * settable clock and the ISO text parser. Expected dates are mostly built by one helper, whose own
 * results are first pinned to literal day counts. Most doubles are compared bit by bit, so a
 * result that is off by one rounding step fails.
 */
#include "platform/ole_date.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/clock.h"
#include "test_support.h"

namespace velmora {
namespace {

double Date(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  // A value no test expects, so a rejected date also shows up in the comparison that follows.
  double v = -1e9;
  EXPECT_TRUE(MakeOleDate(y, mo, d, h, mi, s, v)) << y << "-" << mo << "-" << d;
  return v;
}

TEST(OleDate, DayCountsFromTheEpoch) {
  EXPECT_SAME_DOUBLE(Date(1899, 12, 30), 0.0);
  EXPECT_SAME_DOUBLE(Date(1900, 1, 1), 2.0);
  EXPECT_SAME_DOUBLE(Date(2000, 1, 1), 36526.0);
  EXPECT_SAME_DOUBLE(Date(2026, 12, 18), 46374.0);
  EXPECT_SAME_DOUBLE(Date(2000, 1, 1, 12, 0, 0), 36526.5);
  EXPECT_SAME_DOUBLE(Date(2000, 1, 1, 13, 30, 15), 36526.0 + (13 * 3600 + 30 * 60 + 15) / 86400.0);
  // Before the epoch the time of day is a positive fraction of a negative day.
  EXPECT_SAME_DOUBLE(Date(1899, 12, 29, 6, 0, 0), -1.25);
}

// Covers 29 February in century years that are not leap years, each field just outside its range,
// and years on both sides of 100 to 9999.
TEST(OleDate, InvalidCombinationsAreRejectedNotNormalised) {
  const struct {
    int y, mo, d, h, mi, s;
  } invalid[] = {
      {1900, 2, 29, 0, 0, 0}, {2100, 2, 29, 0, 0, 0}, {2026, 13, 1, 0, 0, 0},
      {2026, 0, 1, 0, 0, 0},  {2026, 4, 31, 0, 0, 0}, {2026, 1, 0, 0, 0, 0},
      {2026, 1, 1, 24, 0, 0}, {2026, 1, 1, 0, 60, 0}, {2026, 1, 1, 0, 0, 60},
      {2026, 1, 1, -1, 0, 0}, {99, 1, 1, 0, 0, 0},    {10000, 1, 1, 0, 0, 0},
  };
  for (const auto& c : invalid) {
    double out = 123.0;
    EXPECT_FALSE(MakeOleDate(c.y, c.mo, c.d, c.h, c.mi, c.s, out))
        << c.y << "-" << c.mo << "-" << c.d << " " << c.h << ":" << c.mi << ":" << c.s;
    // A rejected date must leave the output argument as the caller had it.
    EXPECT_EQ(out, 123.0);
  }
  EXPECT_SAME_DOUBLE(Date(2000, 2, 29), 36585.0);
  EXPECT_SAME_DOUBLE(Date(2024, 2, 29), 45351.0);
}

// Most times of day have no exact binary fraction, so the split has to round to the nearest
// second; cutting off could turn 23:59:59 into 23:59:58. The samples include the first and last
// years accepted.
TEST(OleDate, SplitsBackToTheSameFields) {
  const DateParts samples[] = {{2089, 12, 24, 13, 30, 15}, {1990, 1, 1, 0, 0, 0},
                               {2024, 2, 29, 23, 59, 59},  {1899, 12, 29, 6, 0, 0},
                               {100, 1, 1, 0, 0, 0},       {9999, 12, 31, 23, 59, 59}};
  for (const DateParts& p : samples) {
    DateParts back;
    ASSERT_TRUE(SplitOleDate(Date(p.year, p.month, p.day, p.hour, p.minute, p.second), back));
    EXPECT_EQ(back.year, p.year);
    EXPECT_EQ(back.month, p.month);
    EXPECT_EQ(back.day, p.day);
    EXPECT_EQ(back.hour, p.hour);
    EXPECT_EQ(back.minute, p.minute);
    EXPECT_EQ(back.second, p.second);
  }
  DateParts parts;
  EXPECT_FALSE(SplitOleDate(std::nan(""), parts));
  EXPECT_FALSE(SplitOleDate(1e12, parts));
  // A time a hair before midnight rounds to the next day.
  ASSERT_TRUE(SplitOleDate(36526.0 - 1e-9, parts));
  // 1e-9 days is about 86 microseconds, so the result is 1 January 2000 at 00:00 and not 31
  // December at 23:59:59.
  EXPECT_EQ(parts.day, 1);
  EXPECT_EQ(parts.hour, 0);
}

TEST(OleDate, DifferenceAndOrderFollowTheCalendar) {
  EXPECT_SAME_DOUBLE(OleDateDifference(Date(2026, 3, 1), Date(2026, 2, 1)), 28.0);
  // -1.25 (29 Dec 1899, 06:00) lies 0.75 days before 0.0.
  EXPECT_SAME_DOUBLE(OleDateDifference(0.0, -1.25), 0.75);
  // As plain numbers -1.25 is the larger, but before the epoch a larger fraction means a later
  // time on the same day.
  EXPECT_EQ(CompareOleDates(-1.25, -1.5), -1);  // 06:00 is before 12:00 of that day
  EXPECT_EQ(CompareOleDates(Date(2026, 1, 1), Date(2025, 12, 31, 23, 59, 59)), 1);
  EXPECT_EQ(CompareOleDates(5.0, 5.0), 0);
  EXPECT_SAME_DOUBLE(OleDateDay(Date(2026, 1, 2, 18, 0, 0)), Date(2026, 1, 2));
}

TEST(Clock, SetTimeIsWhatItsUsersSeeUntilReset) {
  Clock clock;
  clock.Set(Date(2026, 12, 18, 10, 20, 30));
  EXPECT_TRUE(clock.IsSet());
  EXPECT_SAME_DOUBLE(clock.Now(), Date(2026, 12, 18, 10, 20, 30));
  EXPECT_SAME_DOUBLE(clock.Today(), Date(2026, 12, 18));
  // Another clock, the process's among them, keeps the machine's time.
  EXPECT_FALSE(Clock::Process().IsSet());
  DateParts now;
  ASSERT_TRUE(SplitOleDate(Clock::Process().Now(), now));
  // Only a loose lower bound, as the machine's time is not known; it needs a system clock set to
  // 2024 or later.
  EXPECT_GE(now.year, 2024);
  clock.Reset();
  EXPECT_FALSE(clock.IsSet());
  ASSERT_TRUE(SplitOleDate(clock.Now(), now));
  EXPECT_GE(now.year, 2024);
}

TEST(ParseIsoDateTime, AcceptsExactlyTheOneForm) {
  double v = 0.0;
  ASSERT_TRUE(ParseIsoDateTime("2026-12-18T10:20:30", v));
  EXPECT_SAME_DOUBLE(v, Date(2026, 12, 18, 10, 20, 30));
  // The variants with a leading space or plus sign have the right length and would pass a lenient
  // number parser, so every digit position has to be checked.
  for (const char* bad :
       {"2026-12-18 10:20:30", "2026-12-18T10:20", "2026-12-18T10:20:300", " 026-12-18T10:20:30",
        "2026-02-30T00:00:00", "2026-12-18T24:00:00", "", "+026-12-18T10:20:30"}) {
    EXPECT_FALSE(ParseIsoDateTime(bad, v)) << bad;
  }
}

}  // namespace
}  // namespace velmora
