#include "model/frequency_bands.h"

namespace velmora {
namespace {

// The lower edges of the bands above the lowest, hertz.
constexpr double k210kHz = 210000.0;
constexpr double k410kHz = 410000.0;
constexpr double k610kHz = 610000.0;
constexpr double k1010kHz = 1010000.0;

}  // namespace

FrequencyBand BandOf(double frequency_hz) {
  // Tested as frequency >= edge, highest edge first: a NaN fails every test
  // and lands in the lowest band, as "below" means "not at or above".
  if (frequency_hz >= k1010kHz) return FrequencyBand::From1010kHz;
  if (frequency_hz >= k610kHz) return FrequencyBand::From610kHz;
  if (frequency_hz >= k410kHz) return FrequencyBand::From410kHz;
  if (frequency_hz >= k210kHz) return FrequencyBand::From210kHz;
  return FrequencyBand::Below210kHz;
}

}  // namespace velmora
