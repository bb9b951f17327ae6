/*
 * Pins the exact results of the narrowing, wrapping and division helpers at the edges of their
 * ranges. Each case states a literal result, so a helper that fell back on plain C++ casts or
 * signed arithmetic could meet undefined behaviour here. The tests share no state and can run in
 * any order.
 */
#include "platform/numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora {
namespace {

TEST(ToInt32, TruncatesInRangeAndGivesIndefiniteOtherwise) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double in;
    std::int32_t out;
  } cases[] = {
      {0.0, 0},
      {-0.0, 0},
      {2.9, 2},
      {-2.9, -2},
      {2147483647.0, 2147483647},
      {2147483647.99, 2147483647},
      {2147483648.0, INT32_MIN},
      {-2147483648.0, INT32_MIN},
      {-2147483648.99, INT32_MIN},  // truncates to -2147483648, in range
      {-2147483649.0, INT32_MIN},
      {1e300, INT32_MIN},
      {inf, INT32_MIN},
      {-inf, INT32_MIN},
      {std::nan(""), INT32_MIN},
  };
  for (const auto& c : cases) {
    // Names the failing input, since many rows expect the same INT32_MIN.
    SCOPED_TRACE(c.in);
    EXPECT_EQ(ToInt32(c.in), c.out);
  }
  EXPECT_EQ(ToInt32(-2147483647.5), -2147483647);
}

TEST(Narrowing, SixteenBitsAfterTheThirtyTwoBitRule) {
  EXPECT_EQ(ToUInt16(65536.0 + 7.0), 7);
  EXPECT_EQ(ToUInt16(-1.0), 65535);
  // 40000 fits 32 bits, and its low 16 bits read as signed give 40000 - 65536 = -25536.
  EXPECT_EQ(ToInt16(40000.0), -25536);
  EXPECT_EQ(ToUInt16(std::nan("")), 0);  // 0x80000000 keeps no low bits
  EXPECT_EQ(Low16Signed(0x18000), -32768);
}

TEST(WrappingArithmetic, WrapsModulo32Bits) {
  EXPECT_EQ(AddWrap32(INT32_MAX, 1), INT32_MIN);
  EXPECT_EQ(SubWrap32(INT32_MIN, 1), INT32_MAX);
  // The product 4294836225 exceeds INT32_MAX and wraps to -131071.
  EXPECT_EQ(MulWrap32(65535, 65535), static_cast<std::int32_t>(4294836225u));
  EXPECT_EQ(Wrap32(0x1'0000'0005LL), 5);
}

TEST(DivOrZero, ZeroDivisorGivesZeroAndNothingTraps) {
  EXPECT_EQ(DivOrZero(50, 0), 0);
  EXPECT_EQ(ModOrZero(50, 0), 0);
  EXPECT_EQ(DivOrZero(-15, 10), -1);
  EXPECT_EQ(ModOrZero(-15, 10), -5);
  // The true quotient 2147483648 does not fit 32 bits, so the result wraps back to INT32_MIN.
  EXPECT_EQ(DivOrZero(INT32_MIN, -1), INT32_MIN);
  EXPECT_EQ(ModOrZero(INT32_MIN, -1), 0);
  EXPECT_EQ(DivOrZero(7u, 0u), 0u);
}

}  // namespace
}  // namespace velmora
