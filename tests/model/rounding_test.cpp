/*
 * Checks, down to the last bit, how doubles are rounded to decimals, floored to a step or raised
 * to a 32-bit count, and how lengths convert between a beam 25 degrees off the vertical and the
 * vertical itself. The expected values carry the errors of the arithmetic, so a rewrite that is
 * equal on paper can fail here. The tests share no state and need no order.
 */
#include "model/rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "test_support.h"

namespace velmora {
namespace {

TEST(RoundHalfAway, FollowsTheDoubleProductNotTheDecimalText) {
  // 0.49999999999999994 is listed because adding 0.5 to it gives exactly 1.0 in doubles: floor(v +
  // 0.5) would return 1.
  const struct {
    double v;
    int k;
    double expected;
  } cases[] = {
      {2.345, 2, 2.35},    // 234.50000000000003
      {1.005, 2, 1.0},     // just below 100.5
      {-0.005, 2, -0.01},  // away from zero
      {-2.346, 2, -2.35},
      {2.5, 0, 3.0},
      {-2.5, 0, -3.0},
      {0.49999999999999994, 0, 0.0},
      {1.25, 1, 13 * 0.1},  // 12.5 moves up, times 0.1
      {-0.4, 0, 0.0},       // t stays 0: +0.0 times 1.0
      {552.0 * 0.01, 2, 552 * 0.01},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.v << " k=" << c.k);
    EXPECT_SAME_DOUBLE(RoundHalfAway(c.v, c.k), c.expected);
  }
}

TEST(RoundHalfAway, OutOfRangeAndNanPassThroughTheIndefiniteValue) {
  // Truncation gives INT32_MIN; |s - t| is huge, so t moves by one with wrap.
  EXPECT_EQ(RoundHalfAwayToInt(std::nan("")), INT32_MAX);
  // A positive number moves INT32_MIN up by one; a negative one moves it down, which wraps to
  // INT32_MAX. NaN ends like the negative.
  EXPECT_EQ(RoundHalfAwayToInt(1e10), INT32_MIN + 1);
  EXPECT_EQ(RoundHalfAwayToInt(-1e10), INT32_MAX);
  EXPECT_EQ(RoundHalfAwayToInt(-2.5), -3);
  EXPECT_EQ(RoundHalfAwayToInt(2.4999), 2);
}

TEST(FloorToStep, ScalesByMultiplication) {
  EXPECT_SAME_DOUBLE(FloorToStep(7.0, 2), 7.0);     // floor(700.0) x 0.01
  EXPECT_SAME_DOUBLE(FloorToStep(0.29, 2), 0.28);   // 0.29 x 100 = 28.999999999999996; 28 x 0.01
  EXPECT_SAME_DOUBLE(FloorToStep(-1.25, 1), -1.3);  // floor(-12.5) x 0.1
  EXPECT_SAME_DOUBLE(FloorToStep(2.7, 0), 2.0);
}

TEST(CeilToCount, CeilingAsA32BitCount) {
  EXPECT_EQ(CeilToCount(2.1), 3);
  EXPECT_EQ(CeilToCount(-2.9), -2);
  EXPECT_EQ(CeilToCount(std::numeric_limits<double>::infinity()), INT32_MIN);
}

TEST(BeamGeometry, ProjectsWithTheTwentyFiveDegreeCosine) {
  EXPECT_SAME_DOUBLE(std::cos(BeamAngleRadians), 0.9063077870366499);
  EXPECT_SAME_DOUBLE(BeamToVertical(1.0), 0.91);
  EXPECT_SAME_DOUBLE(VerticalToBeam(1.0), 1.1);
  EXPECT_SAME_DOUBLE(BeamToVertical(0.5), 0.45);
  // 5 / 0.9063 = 5.5169 becomes 552 hundredths; 552 x 0.01 is one bit above the 5.52 that 552 /
  // 100 gives.
  EXPECT_SAME_DOUBLE(VerticalToBeam(5.0), 5.5200000000000005);
}

TEST(BeamGeometry, DigitsVariantsDivideByThePower) {
  // For example 0.05 / 0.9063 = 0.055169, which becomes 5517 / 100000.
  const struct {
    double v;
    double expected;
  } cases[] = {{0.05, 0.05517}, {0.5, 0.55169}, {1.0, 1.10338}, {2.0, 2.20676}, {2.5, 2.75844}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_SAME_DOUBLE(VerticalToBeamDigits(c.v, 5), c.expected);
  }
  EXPECT_SAME_DOUBLE(VerticalToBeamDigits(2.5, 0), 3.0);
  // Negative digits act as zero; rounding 2.758 to thousands would give 0.
  EXPECT_SAME_DOUBLE(VerticalToBeamDigits(2.5, -3), 3.0);  // whole numbers
  EXPECT_SAME_DOUBLE(BeamToVerticalDigits(1.0, 3), 0.906);
  EXPECT_SAME_DOUBLE(BeamToVerticalDigits(-1.0, 2), -0.91);
}

}  // namespace
}  // namespace velmora
