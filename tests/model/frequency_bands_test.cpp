/*
 * Pins how a frequency in hertz maps to its band. BandOf is checked at each threshold and its two
 * neighbouring doubles, then against a plain comparison with the threshold, and BandIndex is
 * checked for ascending numbers from zero. Together these let callers replace a numeric comparison
 * with a band comparison without changing the outcome, even for NaN and the infinities.
 */
#include "model/frequency_bands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Steps to the adjacent double, so no value lies between the result and x. Near 210000 that step
// is about 2.9e-11, which leaves no room for a tolerance in BandOf.
double JustBelow(double x) {
  return std::nextafter(x, -kInf);
}
double JustAbove(double x) {
  return std::nextafter(x, kInf);
}

TEST(FrequencyBands, AThresholdBelongsToTheBandAboveIt) {
  using B = FrequencyBand;
  const struct {
    double hz;
    FrequencyBand expected;
  } cases[] = {
      {JustBelow(210000.0), B::Below210kHz},
      {210000.0, B::From210kHz},
      {JustAbove(210000.0), B::From210kHz},
      {JustBelow(410000.0), B::From210kHz},
      {410000.0, B::From410kHz},
      {JustAbove(410000.0), B::From410kHz},
      {JustBelow(610000.0), B::From410kHz},
      {610000.0, B::From610kHz},
      {JustAbove(610000.0), B::From610kHz},
      {JustBelow(1010000.0), B::From610kHz},
      {1010000.0, B::From1010kHz},
      {JustAbove(1010000.0), B::From1010kHz},
      {190000.0, B::Below210kHz},
      {1000000.0, B::From610kHz},
      {2000000.0, B::From1010kHz},
      {std::numeric_limits<double>::max(), B::From1010kHz},
      {kInf, B::From1010kHz},
      {-kInf, B::Below210kHz},
      {0.0, B::Below210kHz},
      {-0.0, B::Below210kHz},
      {-1010000.0, B::Below210kHz},
      {std::numeric_limits<double>::denorm_min(), B::Below210kHz},
      // A NaN is at or above no threshold, whatever its sign bit.
      {kNaN, B::Below210kHz},
      {-kNaN, B::Below210kHz},
  };
  for (const auto& c : cases) {
    // Hexfloat prints the exact value, so a threshold and its neighbour read differently in a
    // failure.
    SCOPED_TRACE(testing::Message() << std::hexfloat << c.hz);
    EXPECT_EQ(BandOf(c.hz), c.expected);
  }
}

TEST(FrequencyBands, AtOrAboveABandIsAtOrAboveItsThreshold) {
  // The model tests "band of f >= B" where a frequency is compared with one
  // threshold; that must be f >= threshold for every double, NaN included.
  const struct {
    // The lowest band has no row because it has no lower threshold.
    FrequencyBand band;
    double threshold;
  } edges[] = {
      {FrequencyBand::From210kHz, 210000.0},
      {FrequencyBand::From410kHz, 410000.0},
      {FrequencyBand::From610kHz, 610000.0},
      {FrequencyBand::From1010kHz, 1010000.0},
  };
  const double frequencies[] = {kNaN,
                                -kNaN,
                                kInf,
                                -kInf,
                                0.0,
                                -0.0,
                                -5.0e5,
                                1.0,
                                1.5e5,
                                2.1e5,
                                3.0e5,
                                4.1e5,
                                5.0e5,
                                6.1e5,
                                7.0e5,
                                1.0e6,
                                1.01e6,
                                1.5e6,
                                6.0e6,
                                1.0e7,
                                JustBelow(2.1e5),
                                JustBelow(4.1e5),
                                JustBelow(6.1e5),
                                JustBelow(1.01e6),
                                JustAbove(1.01e6)};
  for (const auto& e : edges) {
    for (const double hz : frequencies) {
      SCOPED_TRACE(testing::Message() << std::hexfloat << hz << " against " << e.threshold);
      // Comparing bands with >= works only while a higher band has a higher enumerator value.
      EXPECT_EQ(BandOf(hz) >= e.band, hz >= e.threshold);
      // Written as a negation because NaN makes both hz < threshold and hz >= threshold false. NaN
      // falls in the lowest band, so its band is below every edge, and a plain hz < threshold
      // would disagree.
      EXPECT_EQ(BandOf(hz) < e.band, !(hz >= e.threshold));
    }
  }
}

TEST(FrequencyBands, IndexCountsFromTheLowestBand) {
  EXPECT_EQ(BandIndex(FrequencyBand::Below210kHz), 0u);
  EXPECT_EQ(BandIndex(FrequencyBand::From210kHz), 1u);
  EXPECT_EQ(BandIndex(FrequencyBand::From410kHz), 2u);
  EXPECT_EQ(BandIndex(FrequencyBand::From610kHz), 3u);
  // Tied to the count instead of a literal, so a band added above this one fails here.
  EXPECT_EQ(BandIndex(FrequencyBand::From1010kHz), kFrequencyBandCount - 1);
}

}  // namespace
}  // namespace velmora
