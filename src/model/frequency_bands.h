// The acoustic frequency bands that the model's tables and limits are given
// in. Every test of a frequency against a band goes through BandOf, so that
// all of them agree on the edges: a frequency exactly at a threshold belongs
// to the band above it, and one that reaches no threshold, NaN included,
// falls in the lowest band.
#pragma once

#include <cstddef>

namespace velmora {

// Lowest first; each named after the frequency it starts at.
enum class FrequencyBand {
  Below210kHz,
  From210kHz,
  From410kHz,
  From610kHz,
  From1010kHz,
};

inline constexpr std::size_t kFrequencyBandCount = 5;

// The band of a frequency in hertz.
FrequencyBand BandOf(double frequency_hz);

// Position of the band, 0 for the lowest: the index into a table that has one
// entry per band, lowest band first.
constexpr std::size_t BandIndex(FrequencyBand band) {
  return static_cast<std::size_t>(band);
}

}  // namespace velmora
