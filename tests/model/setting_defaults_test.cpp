/*
 * Runs DeriveSettings and its helpers on models that are zero except for a few chosen fields, and
 * checks which defaults each family receives. Many tests first put an odd non-zero value in a
 * field, so that a reset to 0 can be told from a field that was never written, and a kept value
 * from a default. The limits pinned by the helper tests reappear in the averaging and secondary
 * intervals of the family tests, so a change to one of those rules shows up in both places. Each
 * case builds its own model, because DeriveSettings changes the model in place.
 */
#include "model/setting_defaults.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "model/deployment_model.h"
#include "model/model_test_context.h"
#include "test_support.h"

namespace velmora {
namespace {

// A zeroed model with the inputs that most cases need. The measurement interval of 600 is larger
// than the caps and limits tested here (60, 100, 1 and 2), so a limited interval can be told from
// an untouched one. Tests that need another interval overwrite it before calling DeriveSettings.
struct Blank {
  Blank(std::int32_t family, double frequency) {
    m.Family = family;
    m.Frequency = frequency;
    m.MeasurementInterval = 600;
  }
  // Must stay above m: members are built in declaration order, and m's initializer uses this
  // context. Destruction runs in reverse, so the context also outlives the model.
  test::TestContext context;
  DeploymentModel m{DeploymentModel::Zeroed{}, context.context};
};

// --- Helpers ----------------------------------------------------------------

TEST(CapAveragingInterval, SixtyOrAHundredInFamily5BelowItsLowBand) {
  // The cap is a minimum, so shorter intervals, 0 included, pass unchanged. Only family 5 below
  // 210000 Hz gets 100: 209999 turns 101 into 100, while 210000 already turns 600 into 60. Family
  // 4 at 200000 shows that a low frequency alone is not enough.
  const struct {
    std::int32_t family;
    double frequency;
    std::uint16_t interval;
    std::uint16_t capped;
  } cases[] = {
      {0, 2000000.0, 600, 60}, {2, 1000000.0, 61, 60},  {2, 1000000.0, 60, 60},
      {3, 1000000.0, 0, 0},    {5, 200000.0, 600, 100}, {5, 209999.0, 101, 100},
      {5, 200000.0, 99, 99},   {5, 210000.0, 600, 60},  {4, 200000.0, 600, 60},
      {5, 0.0, 65535, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "family " << c.family << " at " << c.frequency << " Hz, " << c.interval);
    Blank b(c.family, c.frequency);
    EXPECT_EQ(CapAveragingInterval(b.m, c.interval), c.capped);
  }
}

TEST(LimitByMode, ModeZeroLimitsFamilies025AndModeOneAllFamilies) {
  // The limit only lowers an interval and never raises it: 0 stays 0 in both limiting modes, and 1
  // stays 1 under the two-second limit. The negative mode shows that the match is on exactly 0 and
  // 1, not on a range.
  const struct {
    std::int32_t family;
    std::int16_t mode;
    std::uint16_t interval;
    std::uint16_t limited;
  } cases[] = {
      // Mode 0: families 0, 2 and 5 allow one second, the others anything.
      {0, 0, 600, 1},
      {2, 0, 600, 1},
      {5, 0, 600, 1},
      {2, 0, 65535, 1},
      {0, 0, 1, 1},
      {0, 0, 0, 0},
      {1, 0, 600, 600},
      {3, 0, 600, 600},
      {4, 0, 600, 600},
      {6, 0, 600, 600},
      // A family outside 1 to 6 behaves as family 0.
      {9, 0, 600, 1},
      {-2, 0, 600, 1},
      // Mode 1: two seconds in every family.
      {3, 1, 600, 2},
      {0, 1, 600, 2},
      {4, 1, 2, 2},
      {4, 1, 1, 1},
      {0, 1, 0, 0},
      // Any other mode leaves the interval.
      {0, 2, 600, 600},
      {2, -1, 600, 600},
      {5, 3, 600, 600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "family " << c.family << " mode " << c.mode << " interval " << c.interval);
    Blank b(c.family, 1000000.0);
    EXPECT_EQ(LimitByMode(b.m, c.mode, c.interval), c.limited);
  }
}

TEST(FineCountForVelocity, TruncatedQuotientOfTheBandNumerator) {
  // Worked through for 0.25: 2 x sin(25 degrees) is about 0.8452, so the quotient is about 197.18
  // and the count 197. The row for 0.1 separates truncation from rounding, since 492.96 must give
  // 492. A negative velocity truncates toward zero as well, giving -197 and not -198.
  const struct {
    double frequency;
    double velocity;
    std::int32_t count;
  } cases[] = {
      // 41.666666666666664 / (2 x sin(25 degrees) x v); both bands give the
      // same numerator.
      {1000000.0, 0.25, 197},
      {1010000.0, 0.25, 197},
      {1000000.0, 1.0, 49},
      {1000000.0, 3.0, 16},
      {1000000.0, 0.1, 492},
      {1000000.0, -0.25, -197},
      // An infinite quotient, or one beyond 32 bits, is the indefinite value.
      {1000000.0, 0.0, INT32_MIN},
      {1000000.0, -0.0, INT32_MIN},
      {1000000.0, 1e-12, INT32_MIN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frequency << " Hz, " << c.velocity);
    Blank b(2, c.frequency);
    EXPECT_EQ(FineCountForVelocity(b.m, c.velocity), c.count);
  }
}

// --- DeriveSettings by family -----------------------------------------------

TEST(DeriveSettingsFamily0, CapsTheIntervalAndResetsTheModes) {
  Blank b(0, 2000000.0);
  DeploymentModel& m = b.m;
  // Mode 1 limits the secondary interval to two seconds, so 600 becomes 2 below.
  m.IntervalMode = 1;
  // None of these may start at 0, or the checks for the reset would pass without DeriveSettings
  // writing anything.
  m.ModeFlag0 = m.ModeWord = m.ModeCodeA = m.ModeCodeB = m.ShortAverageFlag = 3;
  DeriveSettings(m);
  EXPECT_EQ(m.AveragingInterval, 60);
  EXPECT_EQ(m.PingsFromIntervalFlag, 1);
  EXPECT_SAME_DOUBLE(m.BlankingDistance, 35.0);
  EXPECT_EQ(m.SecondaryInterval, 2);
  EXPECT_EQ(m.ModeFlag0, 0);
  EXPECT_EQ(m.ModeWord, 0);
  EXPECT_EQ(m.ModeCodeA, 0);
  EXPECT_EQ(m.ModeCodeB, 0);
  EXPECT_EQ(m.ShortAverageFlag, 0);
  EXPECT_EQ(m.SecondaryBurstEnabled, 1);
  EXPECT_EQ(m.SecondaryBurstIntervalMinutes, 720);
  EXPECT_EQ(m.SecondaryBurstDuration, 20);
}

TEST(DeriveSettings, IntervalModeIsReadAsSigned16Bits) {
  // Only the low 16 bits choose the mode. 0x10000 and -65536 both read as mode 0 and give 1,
  // 0x10001 reads as mode 1 and gives 2, and 0xFFFF reads as -1, which is no limiting mode and
  // leaves 600. Comparing the full 32-bit field would break the first two and the last row.
  const struct {
    std::int32_t mode;
    std::uint16_t secondary;
  } cases[] = {{0x10000, 1}, {0x10001, 2}, {0xFFFF, 600}, {2, 600}, {-65536, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    Blank b(0, 2000000.0);
    b.m.IntervalMode = c.mode;
    DeriveSettings(b.m);
    EXPECT_EQ(b.m.SecondaryInterval, c.secondary);
  }
}

TEST(DeriveSettingsFamilies1And6, PingsFromTheIntervalAndOneSecondaryInterval) {
  {
    Blank b(1, 6000000.0);
    b.m.ModeCodeA = b.m.ModeCodeB = 2;
    DeriveSettings(b.m);
    EXPECT_SAME_DOUBLE(b.m.TimingDistanceA, 0.4);   // WordAToDistance(2)
    EXPECT_SAME_DOUBLE(b.m.TimingDistanceD, 1.09);  // WordDToDistance(7)
    EXPECT_EQ(b.m.PingsFromIntervalFlag, 1);
    // This 1 is not the work of LimitByMode, which lets families 1 and 6 keep 600 in mode 0. It is
    // a fixed value, and it stays 1 even when the measurement interval is 0.
    EXPECT_EQ(b.m.SecondaryInterval, 1);
    EXPECT_EQ(b.m.ModeCodeA, 0);
    EXPECT_EQ(b.m.ModeCodeB, 0);
    EXPECT_EQ(b.m.AveragingInterval, 0);  // left to the rate setting
  }
  {
    Blank b(6, 10000000.0);
    b.m.ModeCodeA = b.m.ModeCodeB = 2;
    // Family 6 must leave this distance alone, while family 1 overwrites it with 0.4. The preset
    // 7.0 makes an unwanted write visible.
    b.m.TimingDistanceA = 7.0;
    DeriveSettings(b.m);
    EXPECT_EQ(b.m.PingsFromIntervalFlag, 1);
    EXPECT_EQ(b.m.SecondaryInterval, 1);
    EXPECT_EQ(b.m.ModeCodeA, 0);
    EXPECT_EQ(b.m.ModeCodeB, 0);
    EXPECT_SAME_DOUBLE(b.m.TimingDistanceA, 7.0);
  }
}

TEST(DeriveSettingsFamily2Coarse, SeriesDefaultsAndTheBinSizeByBand) {
  // With VariantFlag6767 at 0, family 2 takes the coarse path. The frequencies sit on both sides
  // of the band edges at 610000 and 1010000 Hz, and an edge value belongs to the upper band. The
  // bin size halves at each edge going up, from 4 to 2 to 1.
  const struct {
    double frequency;
    double blanking;
    double bin;
  } cases[] = {{600000.0, 55.00000000000001, 4.0},
               {610000.0, 44.0, 2.0},
               {1000000.0, 44.0, 2.0},
               {1010000.0, 22.0, 1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frequency);
    Blank b(2, c.frequency);
    DeploymentModel& m = b.m;
    m.IntervalMode = 0;
    // Family 2 switches the series off but still fills in its sample count, interval and bin size.
    // Family 3 differs: it keeps SeriesMode as it was set.
    m.SeriesMode = 1;
    m.SeriesRateCode = 2;
    m.ModeWord = m.ModeFlag0 = m.ModeCodeA = m.ModeCodeB = 3;
    DeriveSettings(m);
    EXPECT_EQ(m.AveragingInterval, 60);
    EXPECT_SAME_DOUBLE(m.BlankingDistance, c.blanking);
    EXPECT_EQ(m.PingsFromIntervalFlag, 1);
    EXPECT_EQ(m.ModeWord, 0);
    EXPECT_EQ(m.ModeFlag0, 0);
    EXPECT_EQ(m.ModeCodeA, 0);
    EXPECT_EQ(m.ModeCodeB, 0);
    EXPECT_EQ(m.SecondaryInterval, 1);  // mode 0 in family 2
    EXPECT_EQ(m.SeriesMode, 0);
    EXPECT_EQ(m.SeriesRateCode, 0);
    EXPECT_EQ(m.SeriesSampleCount, 1024);
    // Six measurement intervals: 6 x 600.
    EXPECT_EQ(m.SeriesInterval, 3600);
    EXPECT_SAME_DOUBLE(m.SeriesBinSize, c.bin);
  }
}

TEST(DeriveSettingsFamily2Coarse, SeriesIntervalOfTheLargestMeasurementInterval) {
  Blank b(2, 1000000.0);
  // The largest 16-bit interval times 6 is 393210, which no longer fits in 16 bits. The product
  // must be formed and stored in a wider type, or it would wrap.
  b.m.MeasurementInterval = 65535;
  DeriveSettings(b.m);
  EXPECT_EQ(b.m.SeriesInterval, 393210);
}

// Family 2 with the fine variant switched on. The beam count, burst flag and rate setting start at
// values the fine path must replace, while 77 in SecondaryInterval must survive.
struct Fine2 : Blank {
  Fine2() : Blank(2, 1000000.0) {
    m.VariantFlag6767 = 1;
    m.RangeTargetA = 1.0;
    m.RangeTargetB = 3.0;
    m.FineVelocitySetting = 0.25;
    m.BeamCount = 4;
    m.BurstSampling = 1;
    m.RateSetting = 5;
    m.SecondaryInterval = 77;
  }
};

TEST(DeriveSettingsFamily2Fine, RangesPerModeAndTheProfileRangeOfTheSelector) {
  // The selector decides which range feeds ProfileRange. Modes 0 and 1 project the vertical range
  // back onto the beam with five digits, and other values, such as 7, behave like 2. For mode 2
  // the path runs the other way: 197 counts of 0.0135 give 2.6595 along the beam, and times the
  // cosine 0.9063 that is 2.4103, stored as the vertical range 2.41.
  const struct {
    std::int32_t selector;
    double profile_range;
  } cases[] = {
      {0, 1.21372},             // VerticalToBeamDigits(1.1, 5)
      {1, 1.65507},             // VerticalToBeamDigits(1.5, 5)
      {2, 2.6595000000000004},  // 197 fine counts, not projected
      {7, 2.6595000000000004},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selector);
    Fine2 b;
    DeploymentModel& m = b.m;
    m.RangeModeSelector = c.selector;
    DeriveSettings(m);
    EXPECT_EQ(m.AveragingInterval, 60);
    EXPECT_EQ(m.PingsFromIntervalFlag, 0);
    EXPECT_EQ(m.DutyPercent, 100);
    // The fine variant has its own blanking, equal to VerticalToBeam(5.0), and not the 44.0 that
    // the coarse path gives at this frequency.
    EXPECT_SAME_DOUBLE(m.BlankingDistance, 5.5200000000000005);
    EXPECT_SAME_DOUBLE(m.VerticalRanges[0], 1.1);
    EXPECT_SAME_DOUBLE(m.VerticalRanges[1], 1.5);
    EXPECT_SAME_DOUBLE(m.VerticalRanges[2], 2.41);
    EXPECT_SAME_DOUBLE(m.ProfileRange, c.profile_range);
    EXPECT_EQ(m.BeamCount, 3);
    EXPECT_EQ(m.BurstSampling, 0);
    EXPECT_EQ(m.BurstSampleCount, 512);
    EXPECT_EQ(m.RateSetting, 0);
    EXPECT_EQ(m.SecondaryInterval, 77);  // left to the update
    EXPECT_EQ(m.SeriesSampleCount, 0);   // no series defaults in the fine variant
  }
}

TEST(DeriveSettingsFamily2Fine, ZeroVelocityGivesAZeroRange) {
  // The infinite count truncates to INT32_MIN, whose low 16 bits are 0.
  Fine2 b;
  // Selector 2 is needed as well, so that the zero range also reaches ProfileRange.
  b.m.FineVelocitySetting = 0.0;
  b.m.RangeModeSelector = 2;
  DeriveSettings(b.m);
  EXPECT_SAME_DOUBLE(b.m.VerticalRanges[2], 0.0);
  EXPECT_SAME_DOUBLE(b.m.ProfileRange, 0.0);
}

TEST(DeriveSettingsFamily3, SeriesTakesFiveSecondsWrappingIn16Bits) {
  // With a series active, five seconds are taken off before the cap, so the order matters: 64
  // gives 59, while capping first would give 55. An interval of 3 becomes -2, which is 65534 in 16
  // bits and is then capped to 60. Without a series the interval is only capped, so 3 stays 3 and
  // 64 becomes 60.
  const struct {
    std::int32_t series;
    std::uint16_t measurement;
    std::uint16_t averaging;
  } cases[] = {
      {1, 3, 60},  // 65534 read unsigned, then capped
      {1, 5, 0},  {1, 64, 59}, {1, 600, 60}, {0, 3, 3}, {0, 64, 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "series " << c.series << " interval " << c.measurement);
    Blank b(3, 1000000.0);
    DeploymentModel& m = b.m;
    m.SeriesMode = c.series;
    m.MeasurementInterval = c.measurement;
    // A decoy: if family 3 obeyed this mode, SecondaryInterval would be limited to 2 in the rows
    // with longer intervals.
    m.IntervalMode = 1;
    DeriveSettings(m);
    EXPECT_EQ(m.AveragingInterval, c.averaging);
    EXPECT_EQ(m.SecondaryInterval, c.measurement);  // mode 2, whatever IntervalMode says
    EXPECT_EQ(m.SeriesMode, c.series);
  }
}

TEST(DeriveSettingsFamily3, SeriesCellDefaults) {
  // SeriesMode is left at 0 here, so the cell defaults are expected even when no series is active.
  // The frequency lies below 410000 Hz and selects the longest blanking of this family.
  Blank b(3, 400000.0);
  DeploymentModel& m = b.m;
  m.ModeWord = m.ModeFlag0 = m.ModeCodeA = m.ModeCodeB = m.SeriesOptionFlag = 3;
  DeriveSettings(m);
  EXPECT_SAME_DOUBLE(m.BlankingDistance, 110.00000000000001);
  EXPECT_EQ(m.PingsFromIntervalFlag, 1);
  EXPECT_EQ(m.ModeWord, 0);
  EXPECT_EQ(m.ModeFlag0, 0);
  EXPECT_EQ(m.ModeCodeA, 0);
  EXPECT_EQ(m.ModeCodeB, 0);
  EXPECT_SAME_DOUBLE(m.SeriesBinPosition, 10.0);
  EXPECT_SAME_DOUBLE(m.SeriesBinSpan, 4.0);
  EXPECT_EQ(m.SeriesAutoCell, 2);
  EXPECT_EQ(m.SeriesOptionFlag, 0);
  EXPECT_EQ(m.SeriesOptionValue, 100);
}

TEST(DeriveSettingsFamily4, ModeWordOneAndDailySecondaryBursts) {
  Blank b(4, 1000000.0);
  DeploymentModel& m = b.m;
  // 120 is above the 60-second cap on purpose: if family 4 went through CapAveragingInterval, the
  // value would change.
  m.AveragingInterval = 120;
  m.BlankingDistance = 9.0;
  // Set to 1 because family 4 must switch secondary bursts off, whereas family 0 switches them on.
  // The interval and duration are still filled in while the bursts are off.
  m.SecondaryBurstEnabled = 1;
  m.ModeFlag0 = m.ModeCodeA = m.ModeCodeB = 3;
  DeriveSettings(m);
  EXPECT_EQ(m.PingsFromIntervalFlag, 1);
  EXPECT_EQ(m.ModeWord, 1);
  EXPECT_EQ(m.ModeFlag0, 0);
  EXPECT_EQ(m.SecondaryBurstEnabled, 0);
  EXPECT_EQ(m.SecondaryBurstIntervalMinutes, 1440);
  EXPECT_EQ(m.SecondaryBurstDuration, 10);
  EXPECT_EQ(m.ModeCodeA, 0);
  EXPECT_EQ(m.ModeCodeB, 0);
  EXPECT_EQ(m.AveragingInterval, 120);  // family 4 keeps its own interval
  EXPECT_SAME_DOUBLE(m.BlankingDistance, 9.0);
}

TEST(DeriveSettingsFamily5, ScheduleFromTheClockAndTheVariant) {
  // The variant changes only PingsFromIntervalFlag among the values checked here. The 200000 Hz
  // row lies below the family's band edge and so gets both the longer cap of 100 and the longer
  // blanking.
  const struct {
    double frequency;
    std::int32_t variant5678;
    std::uint16_t averaging;
    double blanking;
    std::uint16_t secondary;
    std::int32_t from_interval;
  } cases[] = {
      {300000.0, 0, 60, 110.00000000000001, 1, 1},  // mode 0 limits family 5 to 1
      {200000.0, 0, 100, 221.0, 1, 1},
      {300000.0, 1, 60, 110.00000000000001, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frequency << " variant " << c.variant5678);
    Blank b(5, c.frequency);
    // The schedule is built from this clock, so it must be set before DeriveSettings. The start is
    // one day later and the end 120 days after the start, and the fraction .75 carries the time of
    // day through: 45000.75 gives 45001.75 and 45121.75.
    b.context.clock.Set(45000.75);  // 2023-03-15 18:00
    DeploymentModel& m = b.m;
    m.VariantFlag5678 = c.variant5678;
    m.ScheduleMode = 1;
    m.ModeWord = m.ModeFlag0 = m.ModeCodeA = m.ModeCodeB = 3;
    DeriveSettings(m);
    EXPECT_EQ(m.AveragingInterval, c.averaging);
    EXPECT_SAME_DOUBLE(m.BlankingDistance, c.blanking);
    EXPECT_EQ(m.ModeCodeA, 0);
    EXPECT_EQ(m.ModeCodeB, 0);
    EXPECT_EQ(m.SecondaryBurstEnabled, 0);
    EXPECT_EQ(m.SecondaryBurstIntervalMinutes, 720);
    EXPECT_EQ(m.SecondaryBurstDuration, 20);
    EXPECT_EQ(m.ScheduleMode, 0);
    EXPECT_SAME_DOUBLE(m.ScheduleStartDate, 45001.75);
    EXPECT_SAME_DOUBLE(m.ScheduleEndDate, 45121.75);
    // Both schedule intervals copy the measurement interval, without the cap that
    // AveragingInterval gets.
    EXPECT_EQ(m.ScheduleIntervalA, 600);
    EXPECT_EQ(m.ScheduleIntervalB, 600);
    EXPECT_EQ(m.SecondaryInterval, c.secondary);
    EXPECT_EQ(m.PingsFromIntervalFlag, c.from_interval);
    EXPECT_EQ(m.ModeWord, 0);
    EXPECT_EQ(m.ModeFlag0, 0);
  }
}

TEST(DeriveSettingsFamily5, TheVariantIgnoresTheIntervalMode) {
  for (const std::int32_t variant : {0, 1}) {
    SCOPED_TRACE(variant);
    Blank b(5, 300000.0);
    b.m.VariantFlag5678 = variant;
    // Mode 2 normally leaves the interval at 600. The variant still gives 1, so it does not
    // consult this field.
    b.m.IntervalMode = 2;
    DeriveSettings(b.m);
    EXPECT_EQ(b.m.SecondaryInterval, variant != 0 ? 1 : 600);
  }
}

TEST(DeriveSettings, FamiliesOutsideZeroToSixChangeNothing) {
  // LimitByMode treats an unknown family as family 0, but DeriveSettings must not: here such a
  // family gets no defaults at all. The clock is set so that a schedule written by mistake would
  // differ from the expected 0.0.
  for (const std::int32_t family : {-1, -7, 7, 9}) {
    SCOPED_TRACE(family);
    Blank b(family, 150000.0);
    b.context.clock.Set(45000.75);
    DeploymentModel& m = b.m;
    m.AveragingInterval = 600;
    m.BlankingDistance = 12.5;
    m.SecondaryInterval = 600;
    m.ModeWord = m.ModeFlag0 = m.ModeCodeA = m.ModeCodeB = 3;
    m.SecondaryBurstEnabled = 5;
    DeriveSettings(m);
    EXPECT_EQ(m.AveragingInterval, 600);
    EXPECT_SAME_DOUBLE(m.BlankingDistance, 12.5);
    EXPECT_EQ(m.SecondaryInterval, 600);
    EXPECT_EQ(m.PingsFromIntervalFlag, 0);
    EXPECT_EQ(m.ModeWord, 3);
    EXPECT_EQ(m.ModeFlag0, 3);
    EXPECT_EQ(m.ModeCodeA, 3);
    EXPECT_EQ(m.ModeCodeB, 3);
    EXPECT_EQ(m.SecondaryBurstEnabled, 5);
    EXPECT_SAME_DOUBLE(m.ScheduleStartDate, 0.0);
    EXPECT_SAME_DOUBLE(m.TimingDistanceA, 0.0);
  }
}

TEST(DeriveSettings, ZeroIntervalsAndFrequencyFinish) {
  for (std::int32_t family = 0; family <= 6; ++family) {
    for (const std::int32_t fine : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "family " << family << " fine " << fine);
      // Built directly because Blank would set the interval to 600. Everything not assigned below
      // stays 0, including the frequency and the fine velocity, so family 2 with the fine flag
      // also goes through the infinite count.
      DeploymentModel m{DeploymentModel::Zeroed{}, test::AnyContext()};
      m.Family = family;
      m.VariantFlag6767 = fine;
      // Needed for family 3, which subtracts its five seconds only with a series active.
      m.SeriesMode = 1;
      DeriveSettings(m);
      // Limiting 0 gives 0, so only the two families with a fixed secondary interval end on 1.
      EXPECT_EQ(m.SecondaryInterval, family == 1 || family == 6 ? 1 : 0);
      EXPECT_EQ(m.AveragingInterval, family == 3 ? 60 : 0);  // 0 - 5 wraps to 65531
    }
  }
}

}  // namespace
}  // namespace velmora
