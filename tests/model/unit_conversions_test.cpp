/*
 * Pins the conversions between lengths and integer words to exact results, mostly through tables.
 * A table row names a family, a frequency and a variant; Apply writes those three onto a fresh
 * blank model, one conversion runs on it, and Describe labels a failure with the same values. The
 * tests without a table change one model step by step, so there the order of the lines matters.
 * Expected lengths are often written as a whole number times 0.1, 0.01 or 0.0001, since that
 * product can differ in its last bit from the decimal literal.
 */
#include "model/unit_conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "model/deployment_model.h"
#include "model/model_test_context.h"
#include "model/rounding.h"
#include "test_support.h"

namespace velmora {
namespace {

// Names for Variant::fine in the tables. The choice selects the rounding, and in some conversions
// the size of a step as well.
constexpr bool kCoarse = false;
constexpr bool kFine = true;

// The three fields every conversion reads, on an otherwise blank model.
struct Variant {
  // Rows fill these members by position, so their order is part of the tables.
  std::int32_t family;
  double frequency;
  bool fine;
};

// Returned by value, so a model starts from its own value-initialised Zeroed and nothing set by
// one case reaches the next.
DeploymentModel::Zeroed Blank() {
  return DeploymentModel::Zeroed{};
}

// Overwrites just these three fields and leaves the rest blank. It has to run before the
// conversion, which works from the fields as they are at the time of the call.
void Apply(DeploymentModel& m, const Variant& s) {
  m.Family = s.family;
  m.Frequency = s.frequency;
  m.VariantFlag6767 = s.fine ? 1 : 0;
}

// Made for SCOPED_TRACE, which adds the text to failures inside its scope. Callers stream the
// input of the conversion onto the returned Message.
testing::Message Describe(const Variant& s) {
  return testing::Message() << "family " << s.family << ", " << s.frequency << " Hz, "
                            << (s.fine ? "fine" : "coarse");
}

// Both steps fall as 1 / frequency: 12000 / 1000000 is 0.012 and 47812.5 / 1000000 is 0.0478125.
// The model stays the same while Frequency changes, so a step remembered from the first call would
// fail here.
TEST(StepLengths, AreRecomputedFromTheFrequency) {
  DeploymentModel m(Blank(), test::AnyContext());
  m.Frequency = 1000000.0;
  EXPECT_SAME_DOUBLE(Step16(m), 0.012);
  EXPECT_SAME_DOUBLE(Step64(m), 0.0478125);
  m.Frequency = 2000000.0;
  EXPECT_SAME_DOUBLE(Step16(m), 0.006);
  m.Frequency = 0.0;  // no finite step: the division gives infinity
  EXPECT_SAME_DOUBLE(Step16(m), std::numeric_limits<double>::infinity());
  EXPECT_SAME_DOUBLE(Step64(m), std::numeric_limits<double>::infinity());
}

// The family picks the centimetres per count, then the variant picks ceiling or nearest in the
// rows that heed it. At 1 MHz family 2 uses 1.2 cm, so 49.5 / 1.2 = 41.25 gives 42 coarse and 41
// fine. Family 5 uses about 2.2888 cm, so 100 cm is 43.69 counts and comes to 44 by either
// rounding. Family 1 uses 0.2 cm and family 6 uses 0.03 cm.
TEST(DistanceToWordA, PicksFamilyThenVariant) {
  const struct {
    Variant variant;
    double cm;
    std::int32_t word;
  } cases[] = {
      {{2, 1000000.0, kCoarse}, 50.0, 42},  // s = 41.666...
      {{2, 1000000.0, kCoarse}, 49.5, 42},  // s = 41.25: ceiling when coarse
      {{2, 1000000.0, kFine}, 49.5, 41},    // nearest when fine
      {{5, 1000000.0, kCoarse}, 100.0, 44},
      {{5, 1000000.0, kFine}, 100.0, 44},   // family rows ignore the variant
      {{1, 1000000.0, kFine}, 10.02, 51},   // ceil(50.1) whatever the variant
      {{6, 1000000.0, kCoarse}, 1.0, 34},   // 33.333333333333336
      {{7, 1000000.0, kCoarse}, 49.5, 42},  // out-of-range families act as 0
      {{-1, 1000000.0, kFine}, 49.5, 41},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Describe(c.variant) << ", " << c.cm << " cm");
    DeploymentModel m(Blank(), test::AnyContext());
    Apply(m, c.variant);
    EXPECT_EQ(DistanceToWordA(m, c.cm), c.word);
  }
}

// Multiplies by the same centimetres per count as the other direction, then cuts the result to a
// resolution: whole centimetres when coarse, tenths when fine, hundredths in families 1 and 6. The
// way back is therefore not exact: 50 cm becomes word 42, which is 50.4 cm and reads as 50.0 when
// coarse.
TEST(WordAToDistance, ReadsTheWordSignedAndRoundsPerVariant) {
  const struct {
    Variant variant;
    // Signed, so the bit pattern 0xFFFF is -1 and gives floor(-1.2) = -2.0 rather than a large
    // length.
    std::int16_t word;
    double cm;
  } cases[] = {
      {{2, 1000000.0, kCoarse}, 42, 50.0},     // floor(50.4)
      {{2, 1000000.0, kFine}, 42, 504 * 0.1},  // 50.400000000000006
      {{2, 1000000.0, kCoarse}, -1, -2.0},     // floor(-1.2), not truncation
      {{5, 1000000.0, kCoarse}, 44, 100.0},    // floor(100.708...)
      {{5, 1000000.0, kCoarse}, -1, -3.0},
      {{1, 1000000.0, kCoarse}, 51, 1020 * 0.01},  // 10.200000000000001
      {{6, 1000000.0, kCoarse}, 100, 300 * 0.01},
      {{0, 1000000.0, kCoarse}, static_cast<std::int16_t>(0xFFFF), -2.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Describe(c.variant) << ", word " << c.word);
    DeploymentModel m(Blank(), test::AnyContext());
    Apply(m, c.variant);
    EXPECT_SAME_DOUBLE(WordAToDistance(m, c.word), c.cm);
  }
}

// Adds the two lengths first and rounds once: 60 + 40 cm in family 2 is 100 / 2.2888 = 43.69, up
// to 44, where rounding the parts separately would give 27 + 18 = 45. In the fine rows the step is
// 1.35 cm below 1010000 Hz and 0.675 cm from there on, so 27 cm is 20 or 40 counts, rounded to
// nearest.
TEST(SpanToWordC, CountsTheSumWithTheFamilyConstant) {
  const struct {
    Variant variant;
    double blanking, distance_a;
    std::int32_t word;
  } cases[] = {
      // 1.05 x 13.333333333333332 is exactly 14; the nearest double to 40/3 would give 15.
      {{6, 1000000.0, kCoarse}, 1.0, 0.05, 14},
      {{2, 1000000.0, kCoarse}, 60.0, 40.0, 44},  // ceil(43.69...)
      {{5, 1000000.0, kFine}, 27.0, 0.0, 20},     // fine row, lower band: 20.000000000000004
      {{2, 1010000.0, kFine}, 27.0, 0.0, 40},     // at the threshold: upper band
      {{2, 1009999.0, kFine}, 27.0, 0.0, 20},
      // 1.5 exactly: the nearest doubles to 40/27 and 20/27 give 1.4999999999999998.
      {{2, 1010000.0, kFine}, 1.0125, 0.0, 2},
      {{2, 1000000.0, kFine}, 2.025, 0.0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Describe(c.variant) << ", " << c.blanking << " + " << c.distance_a);
    DeploymentModel m(Blank(), test::AnyContext());
    Apply(m, c.variant);
    EXPECT_EQ(SpanToWordC(m, c.blanking, c.distance_a), c.word);
  }
}

// Turns word C into a span and takes off the distance that word A stands for. In family 6 with
// both words at 100 this is 100 x 0.075 - 100 x 0.03 = 4.5 cm. With word A at 0 only the rounding
// remains: fine, 10 x 0.675 = 6.75 becomes 6.8; coarse, -1 x 2.2888 is floored to -3.0.
TEST(WordCToBlanking, SubtractsTheDistanceOfWordA) {
  const struct {
    Variant variant;
    std::int16_t word_a, word_c;
    double cm;
  } cases[] = {
      {{2, 1000000.0, kCoarse}, 42, 100, 178.0},         // floor(228.88... - 50)
      {{1, 1000000.0, kCoarse}, 51, 100, 21868 * 0.01},  // two decimals, floored
      {{6, 1000000.0, kCoarse}, 100, 100, 450 * 0.01},   // 7.5 - 3.0
      {{2, 1010000.0, kFine}, 0, 10, 68 * 0.1},          // 6.75 rounds away
      {{2, 1009999.0, kFine}, 0, 10, 135 * 0.1},
      {{2, 1000000.0, kCoarse}, 0, -1, -3.0},  // signed word C
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Describe(c.variant) << ", words " << c.word_a << ", " << c.word_c);
    DeploymentModel m(Blank(), test::AnyContext());
    Apply(m, c.variant);
    EXPECT_SAME_DOUBLE(WordCToBlanking(m, c.word_a, c.word_c), c.cm);
  }
}

// Family 4 is decided before the variant, so its fine row still takes 50 / 4.78125 = 10.4575 down
// to 10. Family 5 has a threshold of its own at 210000 Hz: 9.075 cm per count from there on and
// 22.20625 cm below, which makes 100 cm 12 or 5 counts. The ceiling rows depend on the last bit of
// the factor, since 5.000000000000001 already counts as 6.
TEST(DistanceToWordD, FamilyFourFloorsWhateverTheVariant) {
  const struct {
    Variant variant;
    double cm;
    std::int32_t word;
  } cases[] = {
      {{4, 1000000.0, kCoarse}, 50.0, 10},  // floor(10.4575...)
      {{4, 1000000.0, kFine}, 50.0, 10},   {{2, 1000000.0, kCoarse}, 50.0, 11},  // ceiling
      {{2, 1000000.0, kFine}, 50.0, 37},                                         // 37.037...
      {{2, 1010000.0, kFine}, 50.0, 74},                                         // 74.074...
      {{5, 210000.0, kCoarse}, 100.0, 12},  // 11.019... at the threshold
      {{5, 209999.0, kCoarse}, 100.0, 5},   // 4.503...
      {{5, 210000.0, kCoarse}, 45.375, 6},  // 5.000000000000001; 1/9.075 would give 5
      {{6, 1000000.0, kCoarse}, 1.05, 14},  // exactly 14 with 13.333333333333332
      {{1, 1000000.0, kCoarse}, 10.0, 64},  // ceil(63.999999999999995)
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Describe(c.variant) << ", " << c.cm << " cm");
    DeploymentModel m(Blank(), test::AnyContext());
    Apply(m, c.variant);
    EXPECT_EQ(DistanceToWordD(m, c.cm), c.word);
  }
}

// Coarse rows round down here but up in DistanceToWordD, so the two do not undo each other: 50 cm
// in family 2 becomes word 11, which reads as floor(52.59) = 52 cm. Fine rows round to tenths
// instead, with halves away from zero, so 10 x 0.675 = 6.75 gives 6.8.
TEST(WordDToDistance, UsesTheBandOfTheFamilyOrVariant) {
  const struct {
    Variant variant;
    std::int16_t word;
    double cm;
  } cases[] = {
      {{4, 1000000.0, kCoarse}, 10, 47.0},  // floor(47.8125)
      {{4, 1000000.0, kFine}, 10, 47.0},    // family 4 is never fine here
      {{2, 1000000.0, kCoarse}, -1, -5.0},  // floor(-4.78125)
      {{2, 1010000.0, kFine}, 10, 68 * 0.1},    {{2, 1009999.0, kFine}, 10, 135 * 0.1},
      {{5, 210000.0, kCoarse}, 10, 90.0},        // floor(90.75)
      {{5, 209999.0, kCoarse}, 10, 222.0},       // floor(222.0625)
      {{1, 1000000.0, kCoarse}, 7, 109 * 0.01},  // 1.09375 floored to two decimals
      {{6, 1000000.0, kCoarse}, 10, 75 * 0.01},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Describe(c.variant) << ", word " << c.word);
    DeploymentModel m(Blank(), test::AnyContext());
    Apply(m, c.variant);
    EXPECT_SAME_DOUBLE(WordDToDistance(m, c.word), c.cm);
  }
}

// For family 5 the variant changes the rounding and not the step of about 2.2888 cm: 101 cm is
// 44.127 counts, which gives 45 coarse and 44 fine.
TEST(WordE, ConvertsBothWays) {
  const struct {
    Variant variant;
    double cm;
    std::int32_t word;
  } to_word[] = {
      {{6, 1000000.0, kCoarse}, 1.05, 14},
      {{5, 1000000.0, kCoarse}, 101.0, 45},  // ceil(44.127...): family 5 takes the common row
      {{5, 1000000.0, kFine}, 101.0, 44},
  };
  for (const auto& c : to_word) {
    SCOPED_TRACE(Describe(c.variant) << ", " << c.cm << " cm");
    DeploymentModel m(Blank(), test::AnyContext());
    Apply(m, c.variant);
    EXPECT_EQ(DistanceToWordE(m, c.cm), c.word);
  }
  // On the way back a fine word in family 0 is rounded to whole centimetres, 100.708 to 101.0, and
  // not to tenths as for word A. Families 1 and 6 keep hundredths, so the same 100.708 reads as
  // 100.70 in family 1.
  const struct {
    Variant variant;
    std::int16_t word;
    double cm;
  } to_cm[] = {
      {{0, 1000000.0, kCoarse}, 44, 100.0},  // floor(100.708...)
      {{0, 1000000.0, kFine}, 44, 101.0},    // nearest
      {{1, 1000000.0, kCoarse}, 44, 10070 * 0.01}, {{6, 1000000.0, kCoarse}, 14, 105 * 0.01},
      {{0, 1000000.0, kCoarse}, -1, -3.0},
  };
  for (const auto& c : to_cm) {
    SCOPED_TRACE(Describe(c.variant) << ", word " << c.word);
    DeploymentModel m(Blank(), test::AnyContext());
    Apply(m, c.variant);
    EXPECT_SAME_DOUBLE(WordEToDistance(m, c.word), c.cm);
  }
}

// The ceiling goes toward positive infinity, so -2.9 becomes -2 and not -3. NaN has no integer
// value, and INT32_MIN is the fixed result for it.
TEST(WordF, IsACeilingAndAWholeValue) {
  DeploymentModel m(Blank(), test::AnyContext());
  EXPECT_EQ(ValueToWordF(m, 2.1), 3);
  EXPECT_EQ(ValueToWordF(m, -2.9), -2);
  EXPECT_EQ(ValueToWordF(m, std::nan("")), INT32_MIN);
  for (const std::int32_t family : {0, 1, 2, 6}) {
    SCOPED_TRACE(family);
    m.Family = family;
    // floor(700.0) x 0.01 is exactly 7 in families 1 and 6 too.
    EXPECT_SAME_DOUBLE(WordFToValue(m, 7), 7.0);
    EXPECT_SAME_DOUBLE(WordFToValue(m, -1), -1.0);
  }
}

// A cell word counts 256ths of the word D step. For family 2 at 1 MHz that is 0.0478125 / 256 m,
// so 0.5 m is 2677.124 and rounds to 2677. Family 5 at 210000 Hz has 0.09075 / 256 m, so 1 m is
// 2820.94 and rounds to 2821.
TEST(CellSizeWord, ConvertsBothWays) {
  const struct {
    Variant variant;
    double metres;
    std::int32_t word;
  } to_word[] = {
      {{2, 1000000.0, kCoarse}, 0.5, 2677},  // 2677.124...
      {{5, 210000.0, kCoarse}, 1.0, 2821},  {{5, 209999.0, kFine}, 1.0, 1153},
      {{2, 1010000.0, kFine}, 1.0, 37926},  {{2, 1009999.0, kFine}, 1.0, 18963},
  };
  for (const auto& c : to_word) {
    SCOPED_TRACE(Describe(c.variant) << ", " << c.metres << " m");
    DeploymentModel m(Blank(), test::AnyContext());
    Apply(m, c.variant);
    EXPECT_EQ(CellSizeToWord(m, c.metres), c.word);
  }
  // The way back rounds to hundredths of a metre when coarse and to ten-thousandths when fine.
  // Family 4 floors where family 2 rounds: word 2677 is 0.49997 m, read as 0.49 against 0.50. The
  // order of multiplication counts too, because 3712.4999... ten-thousandths must stay 3712 and an
  // exact half would become 3713.
  const struct {
    Variant variant;
    std::uint16_t word;
    double metres;
  } to_metres[] = {
      {{2, 1000000.0, kCoarse}, 2677, 0.5},            // 0.49997... to two decimals
      {{4, 1000000.0, kCoarse}, 2677, 49 * 0.01},      // family 4 floors
      {{2, 1000000.0, kCoarse}, 0xFFFF, 1224 * 0.01},  // read unsigned: 12.2398...
      {{5, 210000.0, kCoarse}, 2821, 100 * 0.01},
      {{5, 210000.0, kCoarse}, 1000, 35 * 0.01},    // 0.35449...
      {{5, 210000.0, kFine}, 1000, 3545 * 0.0001},  // the variant picks four decimals
      {{5, 209999.0, kCoarse}, 1153, 100 * 0.01},
      {{2, 1010000.0, kFine}, 37926, 10000 * 0.0001},
      {{2, 1009999.0, kFine}, 18963, 10000 * 0.0001},
      // (w x 1.6276041666666668e-10) first: 0.37124999999999997 stays below the half.
      {{2, 1010000.0, kFine}, 14080, 3712 * 0.0001},
      {{2, 1009999.0, kFine}, 7040, 3712 * 0.0001},
      {{5, 209999.0, kFine}, 3072, 26648 * 0.0001},  // 2.66475 with 0.22206250000000002
  };
  for (const auto& c : to_metres) {
    SCOPED_TRACE(Describe(c.variant) << ", word " << c.word);
    DeploymentModel m(Blank(), test::AnyContext());
    Apply(m, c.variant);
    EXPECT_SAME_DOUBLE(WordToCellSize(m, c.word), c.metres);
  }
}

// The count multiplies a height that is already rounded: 0.91 for a cell of 1.0 but 0.45 for one
// of 0.5, which are not in proportion. A negative count passes its sign on.
TEST(ProfileExtent, SpanIsTheVerticalCellTimesTheCount) {
  DeploymentModel m(Blank(), test::AnyContext());
  EXPECT_SAME_DOUBLE(ProfileSpan(m, 10, 1.0), 9.1);   // 0.91 x 10
  EXPECT_SAME_DOUBLE(ProfileSpan(m, -2, 0.5), -0.9);  // 0.45 x -2
}

// The end is the count times the full cell size plus the summed blanking, given in centimetres.
// The sum is raised to at least 14 in the lower band and 7 in the upper, so 3 + 4 ends at 10 +
// 0.14 or 10 + 0.07 m, while 12 + 8 = 20 stays as it is and ends at 10.2 m.
TEST(ProfileExtent, BlankingIsRaisedToTheBandFloor) {
  const struct {
    double frequency, b1, b2, end;
  } cases[] = {
      {1000000.0, 3.0, 4.0, 10.14},                // 10140 x 0.001; 7 raised to 14
      {1010000.0, 3.0, 4.0, 10.07},                // 10070 x 0.001; 7 is the floor itself
      {1000000.0, 12.0, 8.0, 10.200000000000001},  // 10200 x 0.001
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frequency << " Hz, " << c.b1 << " + " << c.b2);
    DeploymentModel m(Blank(), test::AnyContext());
    Apply(m, {2, c.frequency, kFine});
    EXPECT_SAME_DOUBLE(ProfileEndDistance(m, 10, 1.0, c.b1, c.b2), c.end);
  }
}

// Takes the blanking off the range, divides by the cell size and rounds to nearest. The lower
// limit of 1 comes after the cut to 16 bits, which is why 98304 turns into -32768 and then 1.
// Large counts are not capped: 70000 comes out as 70000 - 65536 = 4464.
TEST(ProfileExtent, CellsInRangeIsAtLeastOne) {
  const struct {
    double range, size;
    std::int16_t cells;
  } cases[] = {
      {10.14, 1.0, 10},      {10.5, 0.5, 21},  // (10.5 - 0.14) / 0.5 = 20.72
      {0.3, 1.0, 1},                           // shorter than half a cell
      {-5.0, 1.0, 1},                          // negative
      {70000.14, 1.0, 4464},                   // 70000 kept to its low 16 bits
      {98304.14, 1.0, 1},                      // -32768 after the 16-bit truncation
      {10.0, 0.0, 1},                          // infinite quotient
      {0.14, 0.0, 1},                          // NaN quotient
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.range << " m / " << c.size << " m");
    DeploymentModel m(Blank(), test::AnyContext());
    // Fine and below 1010000 Hz, so the blanking of 3.0 + 4.0 is raised to 14 cm, the 0.14 m in
    // the rows above.
    Apply(m, {2, 1000000.0, kFine});
    EXPECT_EQ(CellsInRange(m, c.range, c.size, 3.0, 4.0), c.cells);
  }
}

// Frequency alone picks the step here, 0.00675 m from 1010000 Hz and 0.0135 m below. The test does
// not set the variant flag.
TEST(FineCounts, UseTheBandStepWithoutRounding) {
  DeploymentModel m(Blank(), test::AnyContext());
  m.Frequency = 1010000.0;
  EXPECT_SAME_DOUBLE(FineCountToMetres(m, 100), 0.675);  // x 0.006750000000000001
  EXPECT_SAME_DOUBLE(FineCountToMetres(m, 0xFFFF), 442.36125000000004);
  // 1 / 0.00675 is 148.148, and the fraction is dropped.
  EXPECT_EQ(MetresToFineCount(m, 1.0), 148);
  m.Frequency = 1009999.0;
  EXPECT_SAME_DOUBLE(FineCountToMetres(m, 100), 1.35);               // x 0.013500000000000002
  EXPECT_SAME_DOUBLE(FineCountToMetres(m, 3), 0.04050000000000001);  // not 3 x 0.0135 = 0.0405
  EXPECT_EQ(MetresToFineCount(m, 1.0), 74);
  EXPECT_EQ(MetresToFineCount(m, -1.0), -74);  // toward zero
  // 1e9 / 0.0135 is about 7.4e10, beyond int32_t, and gives the same INT32_MIN as NaN.
  EXPECT_EQ(MetresToFineCount(m, 1e9), INT32_MIN);
  EXPECT_EQ(MetresToFineCount(m, std::nan("")), INT32_MIN);
}

// With an infinite step a length divides to 0, a nonzero word gives an infinity of its own sign,
// and word 0 gives NaN. Where a result is rounded by way of an integer, infinity and NaN come out
// as finite numbers instead.
TEST(ZeroFrequency, ConversionsGiveTheirNonFiniteResults) {
  const double inf = std::numeric_limits<double>::infinity();
  DeploymentModel m(Blank(), test::AnyContext());
  Apply(m, {2, 0.0, kCoarse});
  EXPECT_EQ(DistanceToWordA(m, 50.0), 0);  // 0.5 / inf
  EXPECT_SAME_DOUBLE(WordAToDistance(m, 42), inf);
  EXPECT_TRUE(std::isnan(WordAToDistance(m, 0)));  // inf x 0
  EXPECT_EQ(DistanceToWordD(m, 50.0), 0);
  EXPECT_SAME_DOUBLE(WordDToDistance(m, -1), -inf);
  EXPECT_EQ(CellSizeToWord(m, 0.5), 0);
  // inf / inf is NaN: the rounding moves the indefinite value down and wraps.
  EXPECT_EQ(CellSizeToWord(m, inf), INT32_MAX);
  // inf x 0 is NaN; rounding it gives INT32_MAX x 0.01.
  EXPECT_SAME_DOUBLE(WordToCellSize(m, 0), 21474836.47);
  // inf rounds through the indefinite value, moved up by one: -2147483647 x 0.01.
  EXPECT_SAME_DOUBLE(WordToCellSize(m, 1), -21474836.47);
  // Family 4 floors without going through an integer, so word 0 keeps the NaN that family 2 turned
  // into 21474836.47 above.
  m.Family = 4;
  EXPECT_EQ(DistanceToWordD(m, 50.0), 0);
  EXPECT_TRUE(std::isnan(WordToCellSize(m, 0)));
  // Rounding to nearest has to bring both 0 and -0, the quotients of 50 and -50 by infinity, to a
  // plain 0.
  m.VariantFlag6767 = 1;
  m.Family = 2;
  EXPECT_EQ(DistanceToWordA(m, 50.0), 0);
  EXPECT_EQ(DistanceToWordA(m, -50.0), 0);
  EXPECT_EQ(MetresToFineCount(m, 1.0), 74);  // no division: the lower band
}

}  // namespace
}  // namespace velmora
