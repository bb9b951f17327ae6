/*
 * Checks the fields that DeriveWords writes back into a model, section by section for each family.
 * Small structs build a zeroed model or a valid setup on top of it; a test overrides what it
 * studies, calls DeriveWords once per model and reads the results from the same object. Some
 * inputs are therefore outputs as well: BlankingDistance and SeriesBlanking may be set before the
 * call and differ after it. Many results are 16-bit words, so negative and infinite intermediates
 * appear as their low bits. The last section feeds zeros into the divisions.
 */
#include "model/derived_words.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "model/deployment_model.h"
#include "model/model_test_context.h"
#include "test_support.h"

namespace velmora {
namespace {

// A blank model of one family and frequency; each case sets what it needs.
struct Blank {
  Blank(std::int32_t family, double frequency) {
    m.Family = family;
    m.Frequency = frequency;
  }
  // Members are initialised before the constructor body runs, so the zeroing comes first and the
  // family and frequency assigned there survive.
  DeploymentModel m{DeploymentModel::Zeroed{}, test::AnyContext()};
};

// --- Family 1 ---------------------------------------------------------------

TEST(DeriveWordsFamily1, FixedWordsCarryTheValuesTheyStandFor) {
  Blank b(1, 6000000.0);
  DeploymentModel& m = b.m;
  m.HeadBeamCount = 3;
  m.PulseCode = 5;
  m.RateSetting = 3;
  m.DutyPercent = 20;
  m.TimingDistanceA = 0.4;
  m.TimingDistanceD = 1.09;
  DeriveWords(m);

  EXPECT_EQ(m.BeamCount, 3);
  EXPECT_EQ(m.RateWord, 300);
  EXPECT_EQ(m.RateWordAlt, 0);
  // Rate setting 3 stands for 2^3 = 8: the interval is 512 / 8 = 64 and SampleRateValue is 8.0.
  // Setting 0, in the next test, gives 512 and 1.0.
  EXPECT_EQ(m.AveragingInterval, 64);
  EXPECT_EQ(m.PingCount, 1);
  EXPECT_EQ(m.TimingWordA, 2);
  EXPECT_EQ(m.TimingWordB, 2);
  EXPECT_EQ(m.TimingWordC, 16);
  EXPECT_EQ(m.TimingWordD, 7);    // ceil(1.09 x 6.3999999999999995)
  EXPECT_EQ(m.TimingWordE, 180);  // 3600 / 20: the duty turned back into a word
  EXPECT_EQ(m.TimingWordF, 512);
  EXPECT_SAME_DOUBLE(m.BlankingDistance, 36.22);  // floor((36.62109375 - 0.4) x 100) x 0.01
  EXPECT_SAME_DOUBLE(m.TimingDistanceE, 411.98);
  EXPECT_SAME_DOUBLE(m.TimingValueF, 512.0);
  EXPECT_SAME_DOUBLE(m.SampleRateValue, 8.0);
  EXPECT_EQ(m.OptionFlag3Clear, 1);
  EXPECT_EQ(m.SecondaryBurstEnabled, 0);
  // Nothing in the setup leads to these values; they are fixed for the family, and family 6 ends
  // with the same 720, 20, 1 and 20.
  EXPECT_EQ(m.SecondaryBurstIntervalMinutes, 720);
  EXPECT_EQ(m.SecondaryBurstDuration, 20);
  EXPECT_EQ(m.AuxWord64, 1);
  EXPECT_EQ(m.SecondaryPingCount, 20);
}

TEST(DeriveWordsFamily1, ZeroDutyKeepsTheLowBitsOfTheIndefiniteWord) {
  // 2600 / 0 is infinite; its rounding wraps to INT32_MIN + 1, low bits 1.
  Blank b(1, 6000000.0);
  // DutyPercent stays at the zero of the blank model. The dividend goes with the pulse code: 2600
  // for code 4 here, 3600 for code 5 in the test above.
  b.m.PulseCode = 4;
  DeriveWords(b.m);
  EXPECT_EQ(b.m.TimingWordE, 1);
  EXPECT_SAME_DOUBLE(b.m.TimingDistanceE, 2.2800000000000002);  // floor(228.88...) x 0.01
  EXPECT_EQ(b.m.AveragingInterval, 512);                        // rate code 0
  EXPECT_SAME_DOUBLE(b.m.SampleRateValue, 1.0);
}

// --- Family 6 ---------------------------------------------------------------

TEST(DeriveWordsFamily6, WordsFromTheTablesOfThePulseCode) {
  Blank b(6, 10000000.0);
  DeploymentModel& m = b.m;
  m.HeadBeamCount = 4;
  m.PulseCode = 3;
  m.RateSetting = 25;
  m.TimingDistanceA = 0.18;
  m.TimingDistanceD = 0.52;
  DeriveWords(m);

  EXPECT_EQ(m.BeamCount, 4);
  // Pulse code 3 selects four words, 140, 300, 155 and 320. The largest of them, not RateWord,
  // goes into word E further down.
  EXPECT_EQ(m.RateWord, 140);
  EXPECT_EQ(m.RateWordAlt, 300);
  EXPECT_EQ(m.Fam6Word506, 155);
  EXPECT_EQ(m.Fam6Word508, 320);
  EXPECT_SAME_DOUBLE(m.SampleRateValue, 25.0);
  EXPECT_EQ(m.AveragingInterval, 2000);
  EXPECT_EQ(m.PingCount, 1);
  EXPECT_EQ(m.TimingWordA, 6);  // 0.18 x 33.333333333333336 is exactly 6
  EXPECT_EQ(m.TimingWordB, 6);
  EXPECT_EQ(m.TimingWordC, 50);
  EXPECT_EQ(m.TimingWordD, 7);
  EXPECT_EQ(m.TimingWordE, 445);  // 320 + 125
  EXPECT_EQ(m.TimingWordF, 512);
  // 357 x 0.01 is 3.5700000000000003 in double arithmetic, while 357 / 100 would be 3.57. Turning
  // the multiplication into a division would change this result.
  EXPECT_SAME_DOUBLE(m.BlankingDistance, 3.5700000000000003);
  EXPECT_SAME_DOUBLE(m.TimingDistanceE, 33.37);
  EXPECT_SAME_DOUBLE(m.TimingValueF, 512.0);
  EXPECT_EQ(m.OptionFlag3Clear, 1);
  EXPECT_EQ(m.SecondaryBurstIntervalMinutes, 720);
  EXPECT_EQ(m.SecondaryBurstDuration, 20);
  EXPECT_EQ(m.AuxWord64, 1);
  EXPECT_EQ(m.SecondaryPingCount, 20);
}

// Word E is the longest pulse word of the code plus 125, and 60 more when Fam6HeadFlag is set:
// code 5 gives 1050 + 125 = 1175, then 1235. Using RateWord alone would fall short, since for code
// 3 it is 140 where 320 counts.
TEST(DeriveWordsFamily6, WordEOutlastsTheLongestPulseWord) {
  const struct {
    std::int32_t pulse_code;
    std::int32_t head_flag;
    std::uint16_t word_e;
  } cases[] = {
      {0, 0, 195},   // the alternate word 70 is the longest
      {2, 0, 285},   // 160
      {3, 0, 445},   // 320
      {5, 0, 1175},  // 1050
      {9, 0, 445},   // codes outside the table take the last column
      {3, 1, 505},   // a head above 100 adds 60 more
      {5, 1, 1235},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.pulse_code << " flag " << c.head_flag);
    Blank b(6, 10000000.0);
    b.m.PulseCode = c.pulse_code;
    b.m.Fam6HeadFlag = c.head_flag;
    b.m.RateSetting = 25;
    DeriveWords(b.m);
    EXPECT_EQ(b.m.TimingWordE, c.word_e);
  }
}

// The interval is 50000 / rate cut to an integer and stored in an unsigned 16-bit field. 50000 / 7
// = 7142.86 gives 7142; the negative rate gives -7142, stored as 65536 - 7142 = 58394. Rate 1
// gives 50000, which would not fit a signed field of that width.
TEST(DeriveWordsFamily6, AveragingIntervalKeepsTheLowBitsOfTheQuotient) {
  const struct {
    std::int32_t rate;
    std::uint16_t interval;
  } cases[] = {
      {25, 2000},
      {7, 7142},
      {3, 16666},
      {1, 50000},
      // -7142 wraps; an infinite quotient is INT32_MIN, low bits 0.
      {-7, 58394},
      {0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    Blank b(6, 10000000.0);
    b.m.PulseCode = 3;
    b.m.RateSetting = c.rate;
    DeriveWords(b.m);
    EXPECT_EQ(b.m.AveragingInterval, c.interval);
    // SampleRateValue keeps the sign of the rate even where the interval has wrapped.
    EXPECT_SAME_DOUBLE(b.m.SampleRateValue, static_cast<double>(c.rate));
  }
}

// --- Family 2, coarse -------------------------------------------------------

struct Coarse2 : Blank {
  // VariantFlag6767 stays 0, which leads to the coarse path. A head of 2 beams and a set
  // ExtraBeamFlag are values that DeriveWords replaces, so the tests can see it do so.
  Coarse2() : Blank(2, 1000000.0) {
    m.HeadBeamCount = 2;
    m.CellSize = 0.5;
    m.BlankingDistance = 44.0;
    m.CellCount = 20;
    m.AveragingInterval = 60;
    m.PingsFromIntervalFlag = 1;
    m.SeriesBinSize = 2.0;
    m.ExtraBeamFlag = 1;
  }
};

TEST(DeriveWordsFamily2Coarse, WordsFromTheCellGeometryAtOneMegahertz) {
  Coarse2 b;
  DeploymentModel& m = b.m;
  DeriveWords(m);

  EXPECT_EQ(m.BeamCount, 3);  // a head of 2 beams profiles with 3
  EXPECT_EQ(m.ExtraBeamFlag, 0);
  // The cell of 0.5 m is carried on in centimetres, as both distance A and distance D.
  EXPECT_SAME_DOUBLE(m.TimingDistanceA, 50.0);
  EXPECT_SAME_DOUBLE(m.TimingDistanceD, 50.0);
  // This one distance feeds several results: word E below, and both ping limits through 3 beams x
  // 3100 = 9300.
  EXPECT_SAME_DOUBLE(m.TimingDistanceE, 3100.0);  // the band minimum
  EXPECT_SAME_DOUBLE(m.TimingValueF, 512.0);
  EXPECT_SAME_DOUBLE(m.BlankingDistance, 44.0);
  EXPECT_EQ(m.TimingWordA, 42);  // ceil(41.666...)
  EXPECT_EQ(m.TimingWordC, 42);
  EXPECT_EQ(m.TimingWordD, 11);
  EXPECT_EQ(m.TimingWordE, 1355);
  EXPECT_EQ(m.TimingWordF, 512);
  EXPECT_EQ(m.PingCount, 7);  // min(14, 24 / 3) = 8, then floor(74000 / 9300) = 7
  EXPECT_EQ(m.OptionFlag3Clear, 1);
  EXPECT_EQ(m.ExtraBeamWordA, 1);
  EXPECT_EQ(m.SecondaryPingCount, 7);  // 8 for series mode 0, limited to 7
  EXPECT_SAME_DOUBLE(m.SeriesBlanking, 50.0);
  EXPECT_EQ(m.SeriesTableIndex, 3);
  EXPECT_EQ(m.SeriesTimingWordA, 167);
  EXPECT_EQ(m.SeriesTimingWordC, 110);
  EXPECT_EQ(m.SeriesTimingWordD, 10709);
  EXPECT_EQ(m.RateWord, 0);
  EXPECT_EQ(m.RateWordAlt, 0);
  EXPECT_EQ(m.AuxWord64, 1);
}

// 2.4 rounds to 2, well under the time limit of 7, so the duty alone decides the ping count. The
// secondary count comes from SeriesRateCode and the time limit, whatever the interval flag says.
TEST(DeriveWordsFamily2Coarse, PingsFromTheDutyWhenTheIntervalFlagIsClear) {
  Coarse2 b;
  b.m.PingsFromIntervalFlag = 0;
  b.m.DutyPercent = 30;  // (30 x 0.08) x (3 / 3) = 2.4
  b.m.SeriesRateCode = 1;
  DeriveWords(b.m);
  EXPECT_EQ(b.m.PingCount, 2);
  EXPECT_EQ(b.m.SecondaryPingCount, 3);  // 4 for mode 1, floor(37000 / 9300) = 3
}

// Read as unsigned, -1 would be 65535 and escape the raise to 3, so the comparison has to be
// signed. With 3 beams R is 505 x 15 / 3 = 2525, which the minimum of 3100 covers.
TEST(DeriveWordsFamily2Coarse, HeadBeamsRaisedToThreeComparedSigned) {
  // One 5 m cell: R = (500 + 5) x 15 / beams would exceed the band minimum
  // 3100 with two beams (3787.5), so distance E shows the beams it used.
  const struct {
    std::int16_t head;
    std::int16_t beams;
  } cases[] = {{2, 3}, {0, 3}, {-1, 3}, {3, 3}, {4, 4}, {5, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.head);
    Coarse2 b;
    b.m.HeadBeamCount = c.head;
    b.m.CellSize = 5.0;
    b.m.CellCount = 1;
    DeriveWords(b.m);
    EXPECT_EQ(b.m.BeamCount, c.beams);
    EXPECT_SAME_DOUBLE(b.m.TimingDistanceE, 3100.0);
  }
}

// The pairs 1 Hz apart show that a band includes its lower edge: 409999 Hz still gives 200.0,
// 410000 Hz already 100.0.
TEST(DeriveWordsFamily2Coarse, SeriesBlankingByBand) {
  const struct {
    double frequency;
    double blanking;
  } cases[] = {{409999.0, 200.0}, {410000.0, 100.0}, {609999.0, 100.0},
               {610000.0, 50.0},  {1009999.0, 50.0}, {1010000.0, 20.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frequency);
    Coarse2 b;
    b.m.Frequency = c.frequency;
    DeriveWords(b.m);
    EXPECT_SAME_DOUBLE(b.m.SeriesBlanking, c.blanking);
  }
}

// --- Family 2, fine ---------------------------------------------------------

struct Fine2 : Blank {
  // VariantFlag6767 selects the fine path. With RateLimitFlag set, a second, shorter range word is
  // derived and the ping count is halved; tests that look at a single effect switch the flag off.
  explicit Fine2(double frequency = 1500000.0) : Blank(2, frequency) {
    m.VariantFlag6767 = 1;
    m.BeamCount = 3;
    m.HeadBeamCount = 2;  // the fine variant keeps BeamCount
    m.CellSize = 0.02;
    m.ProfileRange = 2.0;
    m.BlankingDistance = 5.5200000000000005;
    m.CellCount = 10;
    m.AveragingInterval = 1;
    m.DutyPercent = 100;
    m.RateLimitFlag = 1;
  }
};

TEST(DeriveWordsFamily2Fine, RangeWordsAndSecondPairAtOnePointFiveMegahertz) {
  Fine2 b;
  DeploymentModel& m = b.m;
  DeriveWords(m);

  EXPECT_EQ(m.BeamCount, 3);
  EXPECT_SAME_DOUBLE(m.TimingDistanceA, 2.0);
  EXPECT_SAME_DOUBLE(m.TimingDistanceE, 757.0);  // (2.0 + 5.0) x 100.0 + 57.0
  EXPECT_EQ(m.TimingWordA, 3);                   // 2.5 rounds away from zero
  EXPECT_EQ(m.TimingWordC, 11);
  EXPECT_EQ(m.TimingWordE, 331);
  EXPECT_EQ(m.TimingWordF, 512);
  EXPECT_SAME_DOUBLE(m.TimingValueF, 512.0);
  EXPECT_EQ(m.SecondaryInterval, 1);
  // 759 is 2 x 256 + 247, so the high byte is 2.
  EXPECT_EQ(m.TimingWordD, 2);  // high byte of the cell-size word 759
  EXPECT_SAME_DOUBLE(m.TimingDistanceD, 1.4000000000000001);
  // A range of 2.0 gives 296 and a third of it gives 98, both cut down rather than rounded.
  // Because the second word is not 0, the ping count below is halved.
  EXPECT_EQ(m.RateWord, 296);
  EXPECT_EQ(m.RateWordAlt, 98);
  EXPECT_EQ(m.PingCount, 16);         // 32 from the duty, halved for the second range
  EXPECT_EQ(m.TimingWordB, 3);        // DistanceToWordA(2.0): 3.0 is not smaller than 2.0
  EXPECT_EQ(m.FineTimingWordC2, 90);  // 98 - 3 - 5
  // The smaller of two candidates is taken: 13 against 296 / 6, about 49.
  EXPECT_EQ(m.FineTimingWordD2, 13);  // DistanceToWordA(10.0) is below 296 / 6
  EXPECT_EQ(m.OptionFlag3Clear, 1);
  EXPECT_EQ(m.ExtraBeamFlag, 0);
}

// k is the cell in centimetres, and word B is DistanceToWordA of k or of the band's cap, whichever
// distance is smaller. The cap is 3.0 from 1010000 Hz and 5.0 below. Word A is not capped, so k =
// 8 gives 7 for A and 4 for B. Word D2 also goes with the band, 13 in the upper one and 17 below.
TEST(DeriveWordsFamily2Fine, TimingWordBIsTheCellCappedByTheBand) {
  const struct {
    double frequency;
    double cell;
    std::uint16_t word_a;
    std::uint16_t word_b;
    std::uint16_t c2;
    std::uint16_t d2;
  } cases[] = {
      {1500000.0, 0.02, 3, 3, 90, 13},  // k = 2: DistanceToWordA(2.0)
      {1500000.0, 0.05, 6, 4, 83, 13},  // k = 5: DistanceToWordA(3.0)
      {1000000.0, 0.02, 2, 2, 42, 17},  // below 1010000 Hz the cap is 5.0
      {1000000.0, 0.08, 7, 4, 32, 17},  // k = 8: DistanceToWordA(5.0)
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frequency << " Hz, cell " << c.cell);
    Fine2 b(c.frequency);
    b.m.CellSize = c.cell;
    DeriveWords(b.m);
    EXPECT_EQ(b.m.TimingWordA, c.word_a);
    EXPECT_EQ(b.m.TimingWordB, c.word_b);
    EXPECT_EQ(b.m.FineTimingWordC2, c.c2);
    EXPECT_EQ(b.m.FineTimingWordD2, c.d2);
  }
}

// Interval 1 gives 5 / 1 = 5, interval 2 gives 2, and interval 6 gives 0, which leaves the duty's
// 1. Interval 0 leaves that 1 as well. With the rate limit, 5 is halved to 2 and 1 to 0, so a
// PingCount of 0 is a possible result of this variant.
TEST(DeriveWordsFamily2Fine, ShortIntervalsRaiseThePingCountWithoutBursts) {
  // The duty of 5 gives a count of 1; q = 5 / interval is the floor, applied
  // before a second range halves the count.
  const struct {
    std::uint16_t interval;
    std::int32_t rate_limit;
    std::int16_t pings;
  } cases[] = {{1, 0, 5}, {2, 0, 2}, {5, 0, 1}, {6, 0, 1}, {0, 0, 1}, {1, 1, 2}, {6, 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.interval << " rate limit " << c.rate_limit);
    Fine2 b;
    b.m.RateLimitFlag = c.rate_limit;
    b.m.DutyPercent = 5;
    b.m.AveragingInterval = c.interval;
    DeriveWords(b.m);
    EXPECT_EQ(b.m.PingCount, c.pings);
    EXPECT_EQ(b.m.SecondaryInterval, c.interval);
  }
}

// The same duty and interval give 5 pings without bursts, as the first row of the previous test
// shows. The 3 here means that the raise from the interval does not apply while BurstSampling is
// set.
TEST(DeriveWordsFamily2Fine, BurstSamplingShortensWordFAndKeepsThreePings) {
  Fine2 b;
  b.m.RateLimitFlag = 0;
  b.m.DutyPercent = 5;
  b.m.BurstSampling = 1;
  b.m.RateSetting = 2;  // 512 / 4
  DeriveWords(b.m);
  EXPECT_EQ(b.m.TimingWordF, 128);
  EXPECT_SAME_DOUBLE(b.m.TimingValueF, 128.0);
  EXPECT_EQ(b.m.PingCount, 3);
}

// An alternate word of 0 stands for no second range, which is why the count stays at 32 where the
// rate-limited setup has 16. The second pair has to be copied after word D is cut to its high
// byte; copying sooner would take over the earlier value.
TEST(DeriveWordsFamily2Fine, WithoutRateLimitTheSecondPairRepeatsTheFirst) {
  Fine2 b;
  b.m.RateLimitFlag = 0;
  DeriveWords(b.m);
  EXPECT_EQ(b.m.RateWordAlt, 0);
  EXPECT_EQ(b.m.PingCount, 32);  // not halved
  EXPECT_EQ(b.m.TimingWordB, b.m.TimingWordA);
  EXPECT_EQ(b.m.FineTimingWordC2, 11);
  EXPECT_EQ(b.m.FineTimingWordD2, 2);  // word D after it took the high byte
}

// An exact third of 270 is 90, but the range word is cut down, so the slightly low product ends at
// 89. Dividing by 3 instead of multiplying would move the word by one.
TEST(DeriveWordsFamily2Fine, AlternateRangeTakesTheThirdAsPrinted) {
  // 1.8225 x 0.3333333333333333 is 0.6074999999999999, just below 1.8225 / 3.
  Fine2 b;
  b.m.ProfileRange = 1.8225;
  DeriveWords(b.m);
  EXPECT_EQ(b.m.RateWord, 270);
  EXPECT_EQ(b.m.RateWordAlt, 89);
}

// The interval allows far more pings than needed, so the share of 69 for each of 3 beams decides.
// Distance E of 757 x 3 = 2271 would still allow 32.
TEST(DeriveWordsFamily2Fine, PingsFromTheIntervalWhenItsFlagIsSet) {
  Fine2 b;
  b.m.RateLimitFlag = 0;
  b.m.PingsFromIntervalFlag = 1;
  b.m.AveragingInterval = 10;
  DeriveWords(b.m);
  EXPECT_EQ(b.m.PingCount, 23);  // min(12657, 69 / 3); the tail floor(74000 / 2271) keeps it
}

TEST(DeriveWordsFamily2Fine, SecondPairWrapsIn16BitsAndComparesSigned) {
  {
    // Zero range: 0 - 3 - 5 wraps; 0 / 6 stays below DistanceToWordA(10.0) = 13.
    Fine2 b;
    b.m.ProfileRange = 0.0;
    DeriveWords(b.m);
    EXPECT_EQ(b.m.RateWord, 0);
    EXPECT_EQ(b.m.RateWordAlt, 0);
    EXPECT_EQ(b.m.PingCount, 40);  // not halved: the alternate word is 0
    EXPECT_EQ(b.m.FineTimingWordC2, 65528);
    EXPECT_EQ(b.m.FineTimingWordD2, 0);
  }
  {
    // A negative step turns DistanceToWordA(20.0) into -25: smaller than 148 / 6
    // when compared signed, so it is taken and wraps.
    Fine2 b(-1500000.0);
    DeriveWords(b.m);
    EXPECT_EQ(b.m.TimingWordB, 65533);
    EXPECT_EQ(b.m.FineTimingWordC2, 60);  // 49 + 3 - (-8)
    EXPECT_EQ(b.m.FineTimingWordD2, 65511);
  }
}

// --- Family 3 ---------------------------------------------------------------

struct Family3 : Blank {
  // RateWord and AuxWord64 start at 7 so that their clearing is visible. SeriesBlanking starts at
  // 1560.0, which tells a recomputed value from a kept one.
  explicit Family3(double frequency = 1000000.0) : Blank(3, frequency) {
    m.HeadBeamCount = 3;
    m.CellSize = 1.0;
    m.BlankingDistance = 44.0;
    m.CellCount = 20;
    m.AveragingInterval = 60;
    m.PingsFromIntervalFlag = 1;
    m.SeriesBinSize = 2.0;
    m.SeriesBinPosition = 10.0;
    m.SeriesBlanking = 1560.0;
    m.Fam3ValueA = 10.0;
    m.RateWord = 7;
    m.AuxWord64 = 7;
  }
};

TEST(DeriveWordsFamily3, WordsAndSeriesCellAtOneMegahertz) {
  Family3 b;
  DeploymentModel& m = b.m;
  DeriveWords(m);

  EXPECT_EQ(m.BeamCount, 3);
  EXPECT_SAME_DOUBLE(m.TimingDistanceA, 100.0);
  EXPECT_SAME_DOUBLE(m.TimingDistanceD, 100.0);
  EXPECT_SAME_DOUBLE(m.TimingDistanceE, 3100.0);
  EXPECT_EQ(m.TimingWordA, 84);
  EXPECT_EQ(m.TimingWordC, 63);
  EXPECT_EQ(m.TimingWordD, 21);
  EXPECT_EQ(m.TimingWordE, 1355);
  EXPECT_EQ(m.TimingWordF, 512);
  EXPECT_EQ(m.PingCount, 4);
  EXPECT_EQ(m.OptionFlag3Clear, 1);
  EXPECT_EQ(m.SecondaryPingCount, 5);  // 6 for mode 0, floor(74000 / (4 x 3100)) = 5: four beams
  EXPECT_EQ(m.SeriesTableIndex, 0);
  EXPECT_SAME_DOUBLE(m.SeriesBlanking, 800.0);  // (10.0 - 2.0) x 100.0
  EXPECT_EQ(m.SeriesTimingWordA, 167);
  EXPECT_EQ(m.SeriesTimingWordC, 437);
  EXPECT_EQ(m.SeriesTimingWordD, 10709);
  EXPECT_EQ(m.Fam3Word450, 10);  // ceil(20 / 2)
  EXPECT_EQ(m.RateWord, 0);
  EXPECT_EQ(m.RateWordAlt, 0);
  EXPECT_EQ(m.AuxWord64, 0);
}

// With the variant and a series, the band sets word E, 2047 from 610000 Hz and 4095 below, and
// distance E goes with it. The longer distance costs pings: floor(74000 / (3 x 9372)) = 2, where
// 6000.0 allows floor(74000 / 18000) = 4.
TEST(DeriveWordsFamily3, Variant4321WithSeriesListensForItsBand) {
  const struct {
    double frequency;
    std::int32_t series;
    std::uint16_t word_e;
    double distance_e;
    std::int16_t pings;
    std::uint16_t secondary;
  } cases[] = {
      {1000000.0, 1, 2047, 4685.0, 4, 4},
      {610000.0, 1, 2047, 4685.0, 4, 4},
      {600000.0, 1, 4095, 9372.0, 2, 2},
      {600000.0, 0, 2622, 6000.0, 4, 2},  // without series: word E from the distance
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frequency << " series " << c.series);
    Family3 b(c.frequency);
    b.m.VariantFlag4321 = 1;
    b.m.SeriesMode = c.series;
    DeriveWords(b.m);
    EXPECT_EQ(b.m.TimingWordE, c.word_e);
    EXPECT_SAME_DOUBLE(b.m.TimingDistanceE, c.distance_e);
    EXPECT_EQ(b.m.PingCount, c.pings);
    EXPECT_EQ(b.m.SecondaryPingCount, c.secondary);
  }
}

// Apart from SeriesAutoCell this is the setup of the first family 3 test, where the blanking
// became 800.0. Word C follows the blanking: 769 here, 437 there.
TEST(DeriveWordsFamily3, AutomaticSeriesCellKeepsItsBlanking) {
  Family3 b;
  b.m.SeriesAutoCell = 2;
  DeriveWords(b.m);
  EXPECT_SAME_DOUBLE(b.m.SeriesBlanking, 1560.0);
  EXPECT_EQ(b.m.SeriesTimingWordC, 769);
}

// --- Family 4 ---------------------------------------------------------------

TEST(DeriveWordsFamily4, CellLimitedToTheLargestWordAndDistanceAToHalfOfIt) {
  // Distance D is the cell in centimetres after the limit and distance A is half of it: 20 m is
  // cut to 12.23 m, giving 1223.0 and 611.5. Flooring word D matters for the 1 m cell, which gives
  // 20 here and 21 in family 3 at the same frequency.
  const struct {
    double frequency;
    double cell;
    std::int16_t cells;
    double distance_a;
    double distance_d;
    double distance_e;
    std::uint16_t words[5];  // A, C, D, E, F
    std::int16_t pings;
    std::uint16_t secondary;
  } cases[] = {
      {1000000.0, 1.0, 3, 50.0, 100.0, 3100.0, {42, 66, 20, 1355, 512}, 5, 4},
      // WordToCellSize(65535) is 12.23 m at 1 MHz and 8.15 m at 1.5 MHz.
      {1000000.0, 20.0, 3, 611.5, 1223.0, 4842.21875, {510, 311, 255, 2116, 512}, 5, 3},
      // Distance E of the secondary pings uses four beams (1740.3125), the
      // profile's three give 2062.5.
      {1500000.0, 20.0, 1, 407.5, 815.0, 2062.5, {510, 222, 255, 902, 512}, 6, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frequency << " Hz, cell " << c.cell);
    Blank b(4, c.frequency);
    DeploymentModel& m = b.m;
    m.HeadBeamCount = 3;
    m.CellSize = c.cell;
    m.BlankingDistance = 100.0;
    m.CellCount = c.cells;
    m.AveragingInterval = 10;
    m.PingsFromIntervalFlag = 1;
    m.RateWord = 9;
    DeriveWords(m);

    EXPECT_EQ(m.BeamCount, 3);
    EXPECT_SAME_DOUBLE(m.TimingDistanceA, c.distance_a);
    EXPECT_SAME_DOUBLE(m.TimingDistanceD, c.distance_d);
    EXPECT_SAME_DOUBLE(m.TimingDistanceE, c.distance_e);
    EXPECT_EQ(m.TimingWordA, c.words[0]);
    EXPECT_EQ(m.TimingWordC, c.words[1]);
    EXPECT_EQ(m.TimingWordD, c.words[2]);  // floored in this family
    EXPECT_EQ(m.TimingWordE, c.words[3]);
    EXPECT_EQ(m.TimingWordF, c.words[4]);
    EXPECT_EQ(m.PingCount, c.pings);
    // In the third row floor(74000 / (4 x 1740.3125)) is 10. Reusing the profile's 2062.5 with
    // four beams would give 8.
    EXPECT_EQ(m.SecondaryPingCount, c.secondary);
    EXPECT_EQ(m.OptionFlag3Clear, 1);
    // From here on the expected values are the same for the three rows, although frequency, cell
    // size and cell count differ.
    EXPECT_EQ(m.AuxWord64, 4);
    EXPECT_EQ(m.SecondTimingWordA, 12);
    EXPECT_EQ(m.SecondTimingWordC, 5);
    EXPECT_EQ(m.SecondTimingWordD, 416);
    EXPECT_EQ(m.SecondTimingWordF, 512);
    EXPECT_EQ(m.Fam4Word444, 40);
    EXPECT_EQ(m.RateWord, 0);
    EXPECT_EQ(m.RateWordAlt, 0);
  }
}

// --- Family 5 ---------------------------------------------------------------

TEST(DeriveWordsFamily5, WordsByBandAndVariant) {
  // Distance E depends on the band, 12000.0 from 210000 Hz and 37000.0 below. A duty of 50 gives
  // 50 x 0.06 = 3 pings in the upper band; below it 50 x 0.02 = 1 is raised to 2. The single ping
  // of the 5678 variant lies under that minimum, so the minimum must not be applied to it
  // afterwards.
  const struct {
    double frequency;
    std::int32_t variant5678;
    double distance_e;
    std::uint16_t word_d;
    std::uint16_t word_e;
    std::uint16_t word_f;
    double value_f;
    std::int16_t pings;
  } cases[] = {
      {300000.0, 0, 12000.0, 23, 5243, 512, 512.0, 3},
      {300000.0, 1, 12000.0, 23, 5243, 256, 256.0, 1},   // one ping, whatever the duty
      {200000.0, 0, 37000.0, 10, 16166, 512, 512.0, 2},  // never fewer than 2
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frequency << " variant " << c.variant5678);
    Blank b(5, c.frequency);
    DeploymentModel& m = b.m;
    m.VariantFlag5678 = c.variant5678;
    m.HeadBeamCount = 3;
    m.CellSize = 2.0;
    m.BlankingDistance = 100.0;
    m.CellCount = 40;
    m.DutyPercent = 50;
    DeriveWords(m);

    EXPECT_EQ(m.BeamCount, 3);
    EXPECT_SAME_DOUBLE(m.TimingDistanceA, 200.0);
    EXPECT_SAME_DOUBLE(m.TimingDistanceD, 200.0);
    EXPECT_SAME_DOUBLE(m.TimingDistanceE, c.distance_e);
    EXPECT_SAME_DOUBLE(m.TimingValueF, c.value_f);
    EXPECT_EQ(m.TimingWordA, 88);
    EXPECT_EQ(m.TimingWordC, 132);
    EXPECT_EQ(m.TimingWordD, c.word_d);
    EXPECT_EQ(m.TimingWordE, c.word_e);
    EXPECT_EQ(m.TimingWordF, c.word_f);
    EXPECT_EQ(m.PingCount, c.pings);
    EXPECT_EQ(m.OptionFlag3Clear, 1);
    EXPECT_EQ(m.AuxWord64, 1);
    EXPECT_EQ(m.SecondaryPingCount, 2);
  }
}

// --- Family 0 and values outside 1 to 6 -------------------------------------

TEST(DeriveWordsFamily0, FixedDistancesAndPingsFromIntervalOrDuty) {
  // In the first row 50 / 5 + 1 = 11 is below 69 / 3 = 23. Where 23 is expected, the time limit
  // floor(74000 / (3 x 1000)) = 24 lies just above it, so a slightly longer distance E would
  // change the count.
  const struct {
    std::int32_t family;
    std::int32_t from_interval;
    std::int32_t f128;
    std::uint16_t word_f;
    double value_f;
    std::int16_t pings;
  } cases[] = {
      {0, 1, 0, 512, 512.0, 11},  // min(50 / 5 + 1, 69 / 3)
      {0, 0, 0, 512, 512.0, 23},  // (100 x 0.23) x (3 / 3)
      {0, 0, 1, 128, 128.0, 6},   // (100 x 0.06) x (3 / 3)
      {0, 1, 1, 128, 128.0, 6},   // 18 / 3
      // Values outside 1 to 6 take this branch too.
      {9, 0, 0, 512, 512.0, 23},
      {-1, 0, 0, 512, 512.0, 23},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "family " << c.family << " interval " << c.from_interval << " f128 " << c.f128);
    Blank b(c.family, 2000000.0);
    DeploymentModel& m = b.m;
    m.HeadBeamCount = 3;
    m.BlankingDistance = 35.0;
    m.AveragingInterval = 5;
    m.DutyPercent = 100;
    m.PingsFromIntervalFlag = c.from_interval;
    m.ValueF128Flag = c.f128;
    m.RateWord = 5;
    m.RateWordAlt = 5;
    DeriveWords(m);

    // CellSize is left at 0 in this setup, so the distances of 75.0 cannot come from it.
    EXPECT_SAME_DOUBLE(m.TimingDistanceA, 75.0);
    EXPECT_SAME_DOUBLE(m.TimingDistanceD, 75.0);
    EXPECT_SAME_DOUBLE(m.TimingDistanceE, 1000.0);
    EXPECT_SAME_DOUBLE(m.TimingValueF, c.value_f);
    EXPECT_EQ(m.TimingWordA, 125);
    EXPECT_EQ(m.TimingWordC, 49);
    EXPECT_EQ(m.TimingWordD, 32);
    EXPECT_EQ(m.TimingWordE, 437);
    EXPECT_EQ(m.TimingWordF, c.word_f);
    EXPECT_EQ(m.BeamCount, 3);
    EXPECT_EQ(m.PingCount, c.pings);
    EXPECT_EQ(m.OptionFlag3Clear, 1);
    EXPECT_EQ(m.AuxWord64, 1);
    EXPECT_EQ(m.SecondaryPingCount, 20);
    EXPECT_EQ(m.RateWord, 0);
    EXPECT_EQ(m.RateWordAlt, 0);
  }
}

// --- Zero inputs ------------------------------------------------------------

TEST(DeriveWords, AllZeroModelFinishesInEveryFamilyAndVariant) {
  for (std::int32_t family = -1; family <= 7; ++family) {
    // The two bits of variant switch the flags in groups. The upper bit arrives as the value 2, so
    // its flags are also tried with a nonzero value other than 1.
    for (std::int32_t variant = 0; variant < 4; ++variant) {
      SCOPED_TRACE(testing::Message() << "family " << family << " variant " << variant);
      Blank b(family, 0.0);
      b.m.VariantFlag6767 = variant & 1;
      b.m.VariantFlag4321 = variant & 2;
      b.m.VariantFlag5678 = variant & 2;
      b.m.SeriesMode = variant & 2;
      b.m.RateLimitFlag = variant & 1;
      b.m.BurstSampling = variant & 2;
      DeriveWords(b.m);
      // Reaching this line is the main result: an integer division by zero would usually end the
      // run before it. The bound is 0 rather than 1 because the fine variant may halve a count of
      // 1.
      EXPECT_GE(b.m.PingCount, 0);
    }
  }
}

TEST(DeriveWords, ZeroDivisorsInAnOtherwiseValidSetup) {
  {
    // Zero rate in family 6: no interval, no sample rate.
    Blank b(6, 10000000.0);
    // RateSetting stays 0, so 50000 / 0 is infinite and the interval keeps the low 16 bits of
    // INT32_MIN, which are 0.
    b.m.PulseCode = 3;
    DeriveWords(b.m);
    EXPECT_EQ(b.m.AveragingInterval, 0);
    EXPECT_SAME_DOUBLE(b.m.SampleRateValue, 0.0);
  }
  {
    // Zero head beams in family 3: R = 1575 / 0 is infinite, so is distance E.
    Family3 b;
    b.m.HeadBeamCount = 0;
    DeriveWords(b.m);
    EXPECT_EQ(b.m.BeamCount, 0);
    EXPECT_SAME_DOUBLE(b.m.TimingDistanceE, std::numeric_limits<double>::infinity());
    EXPECT_EQ(b.m.TimingWordE, 0);  // INT32_MIN, low bits 0
    // The ping count falls back to its minimum of 1 instead of taking on an indefinite value as
    // word E does.
    EXPECT_EQ(b.m.PingCount, 1);
  }
  {
    // Zero frequency in family 2: both steps are infinite.
    Coarse2 b;
    b.m.Frequency = 0.0;
    DeriveWords(b.m);
    EXPECT_EQ(b.m.BeamCount, 3);
    EXPECT_EQ(b.m.TimingWordA, 0);  // 0.5 / inf
    EXPECT_EQ(b.m.TimingWordE, 0);
    EXPECT_EQ(b.m.PingCount, 1);
  }
  {
    // Zero cell size in family 4 and zero interval in family 5.
    Blank b4(4, 1000000.0);
    b4.m.HeadBeamCount = 3;
    // AveragingInterval is also 0 in this model and in b5, so the interval path divides by zero.
    // The checks then ask for the minimum of the family, 1 here and 2 in family 5.
    b4.m.PingsFromIntervalFlag = 1;
    DeriveWords(b4.m);
    EXPECT_EQ(b4.m.TimingWordA, 0);
    EXPECT_GE(b4.m.PingCount, 1);

    Blank b5(5, 300000.0);
    b5.m.HeadBeamCount = 3;
    b5.m.CellSize = 2.0;
    b5.m.PingsFromIntervalFlag = 1;
    DeriveWords(b5.m);
    EXPECT_GE(b5.m.PingCount, 2);
  }
  {
    // Zero cell size, range and beams in the fine variant.
    Fine2 b;
    b.m.CellSize = 0.0;
    b.m.ProfileRange = 0.0;
    // BeamCount itself has to be zeroed here, because the fine path keeps it and does not derive
    // it from HeadBeamCount.
    b.m.BeamCount = 0;
    b.m.AveragingInterval = 0;
    DeriveWords(b.m);
    EXPECT_EQ(b.m.TimingWordD, 0);
    EXPECT_GE(b.m.PingCount, 0);
  }
}

}  // namespace
}  // namespace velmora
