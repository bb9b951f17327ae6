/*
 * Pins exact results of the ping count limits and of two ceiling helpers through tables of inputs
 * and expected integers. The limit tests put family, frequency and sometimes a flag on one blank
 * model, pass the other inputs as arguments and compare the returned count. Rows sit on both sides
 * of the band edges and where one rule takes over from another: table value, time limit, minimum.
 * Zero, infinite, NaN and oversized inputs are pinned too, so a changed order of clamping and
 * conversion shows as a failing row.
 */
#include "model/count_limits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "model/deployment_model.h"
#include "model/model_test_context.h"
#include "test_support.h"

namespace velmora {
namespace {

// A blank model with the fields the limits read.
class CountLimits : public testing::Test {
 protected:
  // Writes into the one model_ and returns a reference to it, so a later call changes what an
  // earlier result refers to. Leaving out flag4321 resets it to 0.
  const DeploymentModel& With(std::int32_t family, double frequency, std::int32_t flag4321 = 0) {
    model_.Family = family;
    model_.Frequency = frequency;
    model_.VariantFlag4321 = flag4321;
    return model_;
  }
  // googletest builds a new fixture for each TEST_F, so a test starts from zeroed fields, not from
  // what the previous one set.
  DeploymentModel model_{DeploymentModel::Zeroed{}, test::AnyContext()};
};

// One row shape serves limits A and B, whose arguments differ only in the first. Family and
// frequency go into the model; the other numbers are passed to the function.
struct LimitCase {
  const char* why;
  std::int32_t family;
  double frequency;
  // Wide enough for both uses: A casts it to unsigned 16 bits, B to signed, which lets the
  // negative duty -100 reach B unchanged.
  std::int32_t first;  // g for limit A, p for limit B
  double a, e;
  std::int16_t beams;
  std::int32_t flag;
  std::int32_t expected;
};

constexpr double kInf = std::numeric_limits<double>::infinity();

// In the first row 24 / 3 = 8 beats u = 203, then the time limit 74000 / (5000 x 3) = 4.93 lowers
// the count to 4. With e = 100 that limit is 246, so the 8 stands. Family 5 differs: its minimum
// is 2 instead of 1, its count stops at 6, and its time limit leaves out the beams.
TEST_F(CountLimits, PingCountLimitA) {
  const LimitCase cases[] = {
      {"u 203 against 24 / 3, then floor(74000 / 15000)", 2, 1000000.0, 1, 100.0, 5000.0, 3, 0, 4},
      {"u 203 against 24 / 3", 2, 1000000.0, 1, 100.0, 100.0, 3, 0, 8},
      {"upper band: u 51 against 69 / 3", 2, 1010000.0, 1, 100.0, 1.0, 3, 0, 23},
      {"410000 band: u 5 + 1 against 12", 3, 410000.0, 1, 1000.0, 1.0, 1, 0, 6},
      {"lowest band: u 9 + 1 against 9", 2, 409999.0, 10, 375.0, 1.0, 1, 0, 9},
      // 40000 kept to 16 bits is -25536: o is negative and the result falls to 1.
      {"u truncated to 16 bits", 2, 409999.0, 90, 1.875, 1.0, 1, 0, 1},
      {"a = 0: infinite u truncates to 0", 2, 1000000.0, 1, 0.0, 1.0, 1, 0, 1},
      {"g = 0: infinite q", 3, 1000000.0, 0, 100.0, 1.0, 3, 0, 1},
      {"other families: 50 / 1 + 1 against 69", 0, 1000000.0, 1, 0.0, 1.0, 1, 0, 51},
      {"flag: 18", 1, 1000000.0, 1, 0.0, 1.0, 1, 1, 18},
      {"50 / 10 + 1", 6, 1000000.0, 10, 0.0, 1.0, 1, 0, 6},
      {"family 7 as 0", 7, 1000000.0, 10, 0.0, 1.0, 1, 0, 6},
      {"g = 0: the integer division gives 0", 0, 1000000.0, 0, 0.0, 1.0, 1, 0, 1},
      {"beams = 0: 69 / 0 gives 0", 0, 1000000.0, 1, 0.0, 1.0, 0, 0, 1},
      {"e = 0: no time limit", 0, 1000000.0, 1, 0.0, 0.0, 1, 0, 51},
      {"family 4 below 610000: 8", 4, 609999.0, 1, 0.0, 1.0, 1, 0, 8},
      {"family 4 from 610000: 16", 4, 610000.0, 1, 0.0, 1.0, 1, 0, 16},
      {"family 4 from 1010000: 48", 4, 1010000.0, 1, 0.0, 1.0, 1, 1, 48},
      {"family 4 time limit floor(74000 / 20000)", 4, 1010000.0, 1, 0.0, 10000.0, 2, 0, 3},
      {"family 5: r 1 gives 2", 5, 210000.0, 90, 300.0, 1.0, 1, 0, 2},
      {"family 5: r 4 gives 5", 5, 210000.0, 90, 150.0, 1.0, 1, 0, 5},
      {"family 5: r 9 gives 6", 5, 210000.0, 90, 100.0, 1.0, 1, 0, 6},
      {"family 5 below 210000: r 1 gives 2", 5, 209999.0, 90, 750.0, 1.0, 1, 0, 2},
      {"family 5 below 210000: r 0 gives 1, raised to 2", 5, 209999.0, 90, 1500.0, 1.0, 1, 0, 2},
      {"family 5 time limit, not times beams", 5, 210000.0, 90, 100.0, 20000.0, 4, 0, 3},
      {"family 5 time limit below 2", 5, 210000.0, 90, 100.0, 1e6, 1, 0, 2},
      {"family 5 r truncated to 16 bits", 5, 210000.0, 90, 1.5, 1.0, 1, 0, 2},
      {"family 5 a = 0", 5, 210000.0, 90, 0.0, 1.0, 1, 0, 2},
      {"family 5 e = 0", 5, 210000.0, 90, 100.0, 0.0, 1, 0, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.why << " (family " << c.family << ")");
    // The row's flag travels as an argument; VariantFlag4321 stays at With's default of 0.
    EXPECT_EQ(PingCountLimitA(With(c.family, c.frequency), static_cast<std::uint16_t>(c.first), c.a,
                              c.e, c.beams, c.flag),
              c.expected);
  }
}

// The duty p is multiplied by a factor for the family and band and by 3 / beams, then rounded: 50
// x 0.23 x 0.75 = 8.625 gives 9. For families 2 and 3 a second limit counts a as well: 25000 /
// (4000 + 1000) = 5, well below the 24 that 74000 / 3000 would allow.
TEST_F(CountLimits, PingCountLimitB) {
  const LimitCase cases[] = {
      {"(100 x 0.23) x 1", 0, 1000000.0, 100, 0.0, 1.0, 3, 0, 23},
      {"flag: (100 x 0.06) x 1", 6, 1000000.0, 100, 0.0, 1.0, 3, 1, 6},
      {"8.625 rounds to 9", 1, 1000000.0, 50, 0.0, 1.0, 4, 0, 9},
      {"time limit floor(74000 / 15000)", 0, 1000000.0, 100, 0.0, 5000.0, 3, 0, 4},
      {"never below 1", 0, 1000000.0, 1, 0.0, 1.0, 3, 0, 1},
      {"negative duty", 0, 1000000.0, -100, 0.0, 1.0, 3, 0, 1},
      {"family 4 below 610000", 4, 609999.0, 100, 0.0, 1.0, 2, 0, 4},
      {"family 4 from 610000", 4, 610000.0, 100, 0.0, 1.0, 2, 0, 8},
      {"family 4 from 1010000", 4, 1010000.0, 100, 0.0, 1.0, 2, 0, 24},
      {"families 2, 3 below 410000", 2, 409999.0, 100, 0.0, 1.0, 3, 0, 3},
      {"families 2, 3 from 410000", 3, 410000.0, 100, 0.0, 1.0, 3, 0, 4},
      {"families 2, 3 from 610000", 2, 610000.0, 100, 0.0, 1.0, 3, 0, 8},
      {"families 2, 3 from 1010000", 3, 1010000.0, 100, 0.0, 1.0, 3, 0, 23},
      {"25000 / (a + e) is smaller", 2, 1010000.0, 100, 4000.0, 1000.0, 3, 0, 5},
      {"family 5 from 210000: 100 x 0.06", 5, 210000.0, 100, 0.0, 1.0, 3, 0, 6},
      {"family 5 below 210000: 0.2, raised to 2", 5, 209999.0, 10, 0.0, 1.0, 3, 0, 2},
      {"family 5: 75000 / (a + e) is smaller", 5, 210000.0, 100, 14000.0, 11000.0, 3, 0, 3},
      {"family 5: a + e = 0", 5, 210000.0, 100, 0.0, 0.0, 3, 0, 6},
      {"beams = 0 with p = 0: NaN falls to 1", 0, 1000000.0, 0, 0.0, 1.0, 0, 0, 1},
      // 3.0 / 0 is infinite; so is the time limit, which then replaces it: the rounding of an
      // infinite count goes through the indefinite value.
      {"beams = 0", 0, 1000000.0, 100, 0.0, 1.0, 0, 0, INT32_MIN + 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.why << " (family " << c.family << ")");
    EXPECT_EQ(PingCountLimitB(With(c.family, c.frequency), static_cast<std::int16_t>(c.first), c.a,
                              c.e, c.beams, c.flag),
              c.expected);
  }
}

// f is the smaller of w and h less a deduction, then floored: 20 - 0.36 = 19.64 gives 19. The
// minimum of 1 acts on f while it is still a double. In the last row f passes it and the
// conversion then yields INT32_MIN; clamping after the conversion would return 1 there. NaN has to
// end at 1 too, so the form of that comparison matters.
TEST_F(CountLimits, PingCountLimitFine) {
  const struct {
    const char* why;
    double frequency;
    std::int16_t p;
    double e, x;
    std::int16_t beams, cells;
    std::int32_t factor;
    std::int32_t expected;
  } cases[] = {
      {"w 25 lowered to h 20: 20 - 0.36", 1000000.0, 100, 1000.0, 512.0, 3, 10, 2, 19},
      {"h 41.000000000000007 above w 25: 25 - 0.36", 1010000.0, 100, 1000.0, 512.0, 3, 10, 2, 24},
      {"factor 1: 20 - 0.18", 1000000.0, 100, 1000.0, 512.0, 3, 10, 1, 19},
      {"x 1024: 40 - 0.09", 1000000.0, 100, 1000.0, 1024.0, 3, 5, 2, 39},
      {"f below 1", 1000000.0, 100, 1000.0, 512.0, 3, 2000, 2, 1},
      {"f exactly 1", 1000000.0, 100, 25000.0, 512.0, 3, 0, 2, 1},
      {"e = 0: w infinite, f minus infinity", 1000000.0, 100, 0.0, 512.0, 3, 10, 2, 1},
      {"e = 0, no cells: NaN", 1000000.0, 100, 0.0, 512.0, 3, 0, 2, 1},
      {"x = 0", 1000000.0, 100, 1000.0, 0.0, 3, 10, 2, 1},
      {"beams = 0: h infinite, w stays", 1000000.0, 100, 1000.0, 512.0, 0, 10, 2, 24},
      {"floor beyond 32 bits", 1000000.0, 100, 1000.0, 1e12, 3, 0, 2, INT32_MIN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(PingCountLimitFine(With(2, c.frequency), c.p, c.e, c.x, c.beams, c.cells, c.factor),
              c.expected);
  }
}

// A nonzero mode picks the smaller table value in families 2 and 3, but only mode 1 halves the
// time budget from 74000 to 37000. With e = 5000 and 4 beams, mode 2 therefore gives floor(74000 /
// 20000) = 3, while mode 1 gives 1.
TEST_F(CountLimits, SecondaryPingCountLimit) {
  const struct {
    const char* why;
    std::int32_t family;
    double frequency;
    std::int32_t flag4321, mode;
    double e;
    std::int16_t beams;
    std::int32_t expected;
  } cases[] = {
      // With VariantFlag4321 set, e and beams are not read: floor(74000 / 4e6) would be 0.
      {"family 2 below 610000, mode 0", 2, 609999.0, 1, 0, 1e6, 4, 4},
      {"family 2 below 610000, mode 1", 2, 609999.0, 1, 1, 1e6, 4, 2},
      {"family 2 from 610000, mode 0", 2, 610000.0, 1, 0, 1e6, 4, 8},
      {"family 2 from 610000, mode 2", 2, 610000.0, 1, 2, 1e6, 4, 4},
      {"family 2 from 1010000, mode 0", 2, 1010000.0, 1, 0, 1e6, 4, 24},
      {"family 2 from 1010000, mode 1", 2, 1010000.0, 1, 1, 1e6, 4, 12},
      {"family 3 flagged, mode 0", 3, 1000000.0, 1, 0, 1e6, 4, 4},
      {"family 3 flagged, mode 1", 3, 1000000.0, 1, 1, 1e6, 4, 2},
      {"family 3, mode 0", 3, 1000000.0, 0, 0, 1.0, 1, 6},
      {"family 3, mode 1", 3, 1000000.0, 0, 1, 1.0, 1, 3},
      {"other families", 0, 1000000.0, 0, 0, 1.0, 1, 4},
      {"other families flagged", 4, 1000000.0, 1, 1, 1e6, 4, 4},
      {"mode 1: floor(37000 / 20000) = 1", 2, 1000000.0, 0, 1, 5000.0, 4, 1},
      {"mode 0: floor(74000 / 20000) = 3", 2, 1000000.0, 0, 0, 5000.0, 4, 3},
      {"mode 2 uses 74000 too", 2, 1000000.0, 0, 2, 5000.0, 4, 3},
      {"time limit above the pair", 2, 1000000.0, 0, 0, 100.0, 4, 8},
      {"time limit 0 gives 1", 2, 1000000.0, 0, 0, 1e6, 4, 1},
      {"e = 0: no time limit", 2, 1000000.0, 0, 0, 0.0, 4, 8},
      {"beams = 0: no time limit", 5, 1000000.0, 0, 0, 100.0, 0, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(
        SecondaryPingCountLimit(With(c.family, c.frequency, c.flag4321), c.mode, c.e, c.beams),
        c.expected);
  }
}

// The rows fit ceil((x + 8) / y + 1): for 100 and 8 that is 13.5 + 1 = 14.5, so 15. Negative zero
// and NaN become 1, yet an infinite value converts to INT32_MIN and is not raised.
TEST_F(CountLimits, CeilRatio) {
  const struct {
    double x, y;
    std::int32_t expected;
  } cases[] = {
      {0.0, 8.0, 2},         {100.0, 8.0, 15},  // 14.5 up
      {-20.0, 8.0, 1},                          // ceil(-0.5) is -0
      {1.0, 0.0, INT32_MIN},                    // infinite
      {-8.0, 0.0, 1},                           // 0 / 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    EXPECT_EQ(CeilRatio(model_, c.x, c.y), c.expected);
  }
}

// The count grows as TimingValueF shrinks, 10 becoming 40 at 128, and a band factor that changes
// at 1010000 Hz follows. There is no minimum here, unlike in CeilRatio.
TEST_F(CountLimits, ScaledCeilCount) {
  model_.TimingValueF = 128.0;
  model_.Frequency = 1010000.0;
  EXPECT_EQ(ScaledCeilCount(model_, 10), 98);  // 40 x 2.4390243902439024 = 97.56...
  model_.Frequency = 1009999.0;
  EXPECT_EQ(ScaledCeilCount(model_, 10), 200);
  // A ceiling would turn a product just above -200 into -199, so 200 and -200 together pin the
  // product as exact.
  EXPECT_EQ(ScaledCeilCount(model_, -10), -200);
  model_.TimingValueF = 0.0;
  EXPECT_EQ(ScaledCeilCount(model_, 10), INT32_MIN);
  EXPECT_EQ(ScaledCeilCount(model_, 0), INT32_MIN);  // inf x 0
  model_.TimingValueF = kInf;
  EXPECT_EQ(ScaledCeilCount(model_, 10), 0);
}

}  // namespace
}  // namespace velmora
