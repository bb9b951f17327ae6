// What every model holds after an update, whatever its settings: the checks'
// verdict and message agree, and the figures that pass through a 32-bit
// rounding lie within its range.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "model/deployment_model.h"
#include "model/message_catalogue.h"

namespace velmora::test {

// The message is the text of its pieces, and the verdict one of the three.
inline void ExpectVerdictAndMessage(const DeploymentModel& m) {
  EXPECT_GE(m.LastVerdict(), -1);
  EXPECT_LE(m.LastVerdict(), 1);
  EXPECT_EQ(m.LastMessage(), ComposePieces(m.LastMessagePieces()));
}

// Rounded to k decimals through a 32-bit count: finite, and at most 2^31
// steps of 10^-k from zero.
inline void ExpectRoundedThrough32Bits(double value, double step, const char* name) {
  SCOPED_TRACE(name);
  EXPECT_TRUE(std::isfinite(value)) << value;
  EXPECT_LE(std::fabs(value), 2147483648.0 * step) << value;
}

// The estimates that every update rounds, and the energy figure, a whole
// 32-bit count.
inline void ExpectRoundedFiguresInRange(const DeploymentModel& m) {
  ExpectRoundedThrough32Bits(m.DataVolume, 0.1, "DataVolume");
  ExpectRoundedThrough32Bits(m.PrecisionEstimateA, 0.1, "PrecisionEstimateA");
  ExpectRoundedThrough32Bits(m.PrecisionEstimateB, 0.1, "PrecisionEstimateB");
  ExpectRoundedThrough32Bits(m.VelocityLimitA, 0.01, "VelocityLimitA");
  ExpectRoundedThrough32Bits(m.VelocityLimitB, 0.01, "VelocityLimitB");
  ExpectRoundedThrough32Bits(m.EnergyEstimate, 1.0, "EnergyEstimate");
  EXPECT_EQ(m.EnergyEstimate, std::trunc(m.EnergyEstimate));
}

}  // namespace velmora::test
