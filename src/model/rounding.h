// Rounding rules and the projection between beam and vertical distances.
//
// Every value stored or written must match the instrument software bit for
// bit, so each rule applies its scale factors exactly as given: a
// multiplication by 0.01 is not a division by 100.
#pragma once

#include <cstdint>
#include <numbers>

namespace velmora {

// Slant of the acoustic beams from the vertical, in degrees and in radians.
inline constexpr double BeamAngleDegrees = 25.0;
inline constexpr double BeamAngleRadians = BeamAngleDegrees * (std::numbers::pi / 180.0);
static_assert(BeamAngleRadians == 0.4363323129985824);

// Round half away from zero to k = 0..4 decimals (through a 32-bit integer).
double RoundHalfAway(double value, int decimals);
// The same with k = 0, as the integer itself (a raw count).
std::int32_t RoundHalfAwayToInt(double value);

// floor(v x 10^k) x 10^-k for k = 0..2.
double FloorToStep(double value, int decimals);

// ceil(v) as a 32-bit signed count.
std::int32_t CeilToCount(double value);

// Along-beam distance to vertical extent and back, rounded to 2 decimals.
double BeamToVertical(double distance);
double VerticalToBeam(double distance);

// The same rounded to `digits` decimals (0 or fewer: whole numbers).
double BeamToVerticalDigits(double distance, std::int32_t digits);
double VerticalToBeamDigits(double distance, std::int32_t digits);

}  // namespace velmora
