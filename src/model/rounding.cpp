/*
 * Rounds by scaling a value, taking its whole part as a 32-bit integer and correcting that by at
 * most one step. RoundHalfAway scales back with a table step while the digits versions divide by a
 * power of ten, so the two can differ in the last bit. The beam projections apply the cosine and
 * then go through one of these two.
 */
#include "model/rounding.h"

#include <cmath>

#include "platform/numeric.h"

namespace velmora {
namespace {

constexpr double kScale[5] = {1.0, 10.0, 100.0, 1000.0, 10000.0};
constexpr double kStep[5] = {1.0, 0.1, 0.01, 0.001, 0.0001};

int ClampDecimals(int decimals, int most) {
  return decimals < 0 ? 0 : (decimals > most ? most : decimals);
}

// One step away from zero when s is not within half a unit of t (t wraps).
std::int32_t RoundTruncated(double s, std::int32_t t) {
  // 2.5 truncates to 2, lies 0.5 away and becomes 3; -2.5 becomes -3.
  if (std::fabs(s - static_cast<double>(t)) < 0.5) return t;
  return s >= 0.0 ? AddWrap32(t, 1) : SubWrap32(t, 1);
}

// Recomputed on each call, as the instrument software does; the value is
// cos(25 deg) = 0.9063077870366499.
double BeamCosine() {
  return std::cos(BeamAngleRadians);
}

double RoundDigits(double s, double p) {
  std::int32_t t = ToInt32(s);
  // A NaN fails this test and keeps t, while in RoundTruncated it fails the opposite test and t
  // moves one down.
  if (std::fabs(s - static_cast<double>(t)) >= 0.5) {
    t = s >= 0.0 ? AddWrap32(t, 1) : SubWrap32(t, 1);
  }
  return static_cast<double>(t) / p;
}

double DigitsPower(std::int32_t digits) {
  return digits > 0 ? std::pow(10.0, static_cast<double>(digits)) : std::pow(10.0, 0.0);
}

}  // namespace

double RoundHalfAway(double value, int decimals) {
  const int k = ClampDecimals(decimals, 4);
  const double s = value * kScale[k];
  return static_cast<double>(RoundTruncated(s, ToInt32(s))) * kStep[k];
}

std::int32_t RoundHalfAwayToInt(double value) {
  return RoundTruncated(value, ToInt32(value));
}

double FloorToStep(double value, int decimals) {
  const int k = ClampDecimals(decimals, 2);
  if (k == 0) return std::floor(value);
  return std::floor(value * kScale[k]) * kStep[k];
}

std::int32_t CeilToCount(double value) {
  return ToInt32(std::ceil(value));
}

double BeamToVertical(double distance) {
  return RoundHalfAway(distance * BeamCosine(), 2);
}

double VerticalToBeam(double distance) {
  return RoundHalfAway(distance / BeamCosine(), 2);
}

// Digits have no upper limit here: with 5 of them, scaled values leave 32 bits above about 21474.
double BeamToVerticalDigits(double distance, std::int32_t digits) {
  return RoundDigits(distance * BeamCosine() * DigitsPower(digits), DigitsPower(digits));
}

double VerticalToBeamDigits(double distance, std::int32_t digits) {
  return RoundDigits(distance / BeamCosine() * DigitsPower(digits), DigitsPower(digits));
}

}  // namespace velmora
