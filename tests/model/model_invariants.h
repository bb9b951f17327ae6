// What every model holds after an update, whatever its settings: the checks'
// verdict and message agree, and the figures that pass through a 32-bit
// rounding lie within its range.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "model/deployment_model.h"
#include "model/message_catalogue.h"
#include "model/rounding.h"
#include "test_support.h"

namespace velmora::test {

// The message is the text of its pieces, and the verdict one of the three.
inline void ExpectVerdictAndMessage(const DeploymentModel& m) {
  EXPECT_GE(m.LastVerdict(), -1);
  EXPECT_LE(m.LastVerdict(), 1);
  EXPECT_EQ(m.LastMessage(), ComposePieces(m.LastMessagePieces()));
}

// Rounded to `decimals` decimals through a 32-bit count: finite, at most 2^31
// steps from zero, and its own rounding.
inline void ExpectRoundedThrough32Bits(double value, int decimals, const char* name) {
  SCOPED_TRACE(name);
  static constexpr double kStep[3] = {1.0, 0.1, 0.01};
  EXPECT_TRUE(std::isfinite(value)) << value;
  EXPECT_LE(std::fabs(value), 2147483648.0 * kStep[decimals]) << value;
  EXPECT_SAME_DOUBLE(RoundHalfAway(value, decimals), value);
}

// The estimates that every update rounds, and the energy figure, a whole
// 32-bit count.
inline void ExpectRoundedFiguresInRange(const DeploymentModel& m) {
  ExpectRoundedThrough32Bits(m.DataVolume, 1, "DataVolume");
  ExpectRoundedThrough32Bits(m.PrecisionEstimateA, 1, "PrecisionEstimateA");
  ExpectRoundedThrough32Bits(m.PrecisionEstimateB, 1, "PrecisionEstimateB");
  ExpectRoundedThrough32Bits(m.VelocityLimitA, 2, "VelocityLimitA");
  ExpectRoundedThrough32Bits(m.VelocityLimitB, 2, "VelocityLimitB");
  ExpectRoundedThrough32Bits(m.EnergyEstimate, 0, "EnergyEstimate");
}

}  // namespace velmora::test
