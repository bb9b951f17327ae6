// How the model writes its constants: as the fractions they stand for; and
// the constants that more than one of its files use.
//
// The instrument software stored these as decimal doubles, and stored
// values depend on every bit of them. Each fraction is therefore checked
// against the double it must give; where the software's double is not the
// nearest one to the fraction, the constant says so (OneUlpBelow,
// OneUlpAbove) and is checked all the same.
#pragma once

#include <bit>
#include <cstdint>

namespace velmora {

// The neighbours of a positive finite double.
constexpr double OneUlpBelow(double x) {
  return std::bit_cast<double>(std::bit_cast<std::uint64_t>(x) - 1);
}
constexpr double OneUlpAbove(double x) {
  return std::bit_cast<double>(std::bit_cast<std::uint64_t>(x) + 1);
}

// The fine variant's velocity scale, by band (from 1010 kHz, below).
inline constexpr double kFineVelocityScaleHigh = 1000000.0 / 9.0;
static_assert(kFineVelocityScaleHigh == 111111.11111111111);
inline constexpr double kFineVelocityScaleLow = 500000.0 / 9.0;
static_assert(kFineVelocityScaleLow == 55555.555555555555);

// Timing word F counts 512ths of a second: a burst sample takes word F / 512 s.
inline constexpr double kWordFCount = 1.0 / 512.0;
static_assert(kWordFCount == 0.001953125);  // exact

}  // namespace velmora
