// Per-family defaults, the words that go with a pulse code or a rate code,
// and the duty percentage.
//
// Tables are indexed only after a range check: a code outside a table gives
// that table's fallback value, so any stored code is safe to look up.
//
// A family outside 1 to 6 gets the values of family 0.
#include "model/settings_tables.h"

#include <cstddef>
#include <cstdint>

#include "model/deployment_model.h"
#include "model/frequency_bands.h"
#include "model/model_constants.h"
#include "model/model_rules.h"
#include "model/rounding.h"
#include "model/unit_conversions.h"
#include "platform/numeric.h"

namespace velmora {
namespace {

// The row of a four-band table below, which lists the highest band first;
// the two bands below 410000 Hz share its last row.
std::size_t HighestFirstRow(double frequency) {
  // Below210kHz, From210kHz, From410kHz, From610kHz, From1010kHz.
  static constexpr std::size_t kRowOfBand[kFrequencyBandCount] = {3, 3, 2, 1, 0};
  return kRowOfBand[BandIndex(BandOf(frequency))];
}

// A seven-entry code table with the value for codes outside it.
struct CodeTable {
  std::int16_t values[7];
  std::int16_t other;

  std::int16_t At(std::int32_t code) const { return code >= 0 && code <= 6 ? values[code] : other; }
};

// Family 6 knows only codes 0 to 5; code 6 takes the fallback like any other.
constexpr CodeTable kRateWordFam6 = {{25, 40, 70, 140, 300, 500, 140}, 140};
constexpr CodeTable kRateWordOther = {{12, 20, 30, 50, 130, 300, 2000}, 130};
constexpr CodeTable kRateWordAltFam6 = {{70, 140, 160, 300, 600, 1000, 140}, 140};
constexpr CodeTable kRateWordAltOther = {{24, 40, 60, 130, 0, 0, 0}, 0};
constexpr CodeTable kFam6Word506 = {{35, 55, 55, 155, 325, 550, 150}, 150};
constexpr CodeTable kFam6Word508 = {{60, 150, 140, 320, 625, 1050, 320}, 320};
constexpr CodeTable kMinimumWordE = {{44, 44, 44, 44, 44, 44, 200}, 110};
constexpr CodeTable kAveragingInterval = {{512, 256, 128, 64, 32, 16, 8}, 512};
constexpr CodeTable kPowerOfIndex = {{1, 2, 4, 8, 16, 32, 64}, 1};

// The smallest index i with value <= limits[i], or `larger` past the last.
template <int N>
std::int16_t FirstAtOrBelow(std::int16_t value, const std::int16_t (&limits)[N],
                            const std::int16_t (&codes)[N], std::int16_t larger) {
  for (int i = 0; i < N; ++i) {
    if (value <= limits[i]) return codes[i];
  }
  return larger;
}

}  // namespace

double DefaultBlanking(const DeploymentModel& m) {
  // Vertical blanking in metres per band, highest band first.
  static constexpr double kFam23[4] = {0.2, 0.4, 0.5, 1.0};
  static constexpr double kFam4[4] = {0.5, 1.0, 2.0, 2.0};
  switch (FamilyRules(m)) {
    case 2:
    case 3:
      return VerticalToBeam(kFam23[HighestFirstRow(m.Frequency)]) * 100.0;
    case 4:
      return VerticalToBeam(kFam4[HighestFirstRow(m.Frequency)]) * 100.0;
    case 5:
      return VerticalToBeam(BandOf(m.Frequency) >= FrequencyBand::From210kHz ? 1.0 : 2.0) * 100.0;
    default:
      return 35.0;
  }
}

double DefaultCellSize(const DeploymentModel& m) {
  static constexpr double kFam23[4] = {0.5, 1.0, 2.0, 2.5};
  switch (FamilyRules(m)) {
    case 2:
    case 3:
      return VerticalToBeamDigits(kFam23[HighestFirstRow(m.Frequency)], 5);
    case 4:
      return BandOf(m.Frequency) >= FrequencyBand::From610kHz ? VerticalToBeam(1.0)
                                                              : VerticalToBeam(2.0);
    case 5:
      return BandOf(m.Frequency) >= FrequencyBand::From210kHz ? VerticalToBeam(2.0)
                                                              : VerticalToBeam(5.0);
    default:
      return 1.0;
  }
}

double DefaultTimingDistanceE(const DeploymentModel& model, double distance_a_cm,
                              double blanking_cm, std::int32_t cells, double cell_size_m,
                              std::int32_t beams) {
  const double profile_cm = (AsDouble(cells) * cell_size_m) * 100.0;
  switch (FamilyRules(model)) {
    case 2:
    case 3:
    case 4: {
      static constexpr double kAddend[4] = {20.0, 40.0, 80.0, 160.0};
      static constexpr double kMinimum[4] = {1000.0, 3100.0, 6000.0, 8000.0};
      const std::size_t row = HighestFirstRow(model.Frequency);
      const double length =
          (((Step64(model) * 1500.0 + profile_cm) + distance_a_cm) + blanking_cm) + 350.0;
      double m = length + kAddend[row];
      if (m < kMinimum[row]) m = kMinimum[row];
      // A zero beam count gives an infinite (or NaN) R, as the division does.
      const double r = ((distance_a_cm + 5.0) * 15.0) / AsDouble(beams);
      return r >= m ? r : m;
    }
    case 5: {
      if (BandOf(model.Frequency) >= FrequencyBand::From210kHz) {
        double v = ((profile_cm + distance_a_cm) + blanking_cm) + 1000.0;
        if (v < 12000.0) v = 12000.0;
        return v;
      }
      return 37000.0;
    }
    default:
      return 1000.0;
  }
}

double FineTimingDistanceE(const DeploymentModel& model, double x_m, double y_m) {
  const double m = x_m > y_m ? x_m : y_m;
  return BandOf(model.Frequency) >= FrequencyBand::From1010kHz ? (m + 5.0) * 100.0
                                                               : (m + 10.0) * 100.0;
}

std::int16_t RateWordFor(const DeploymentModel& m, std::int32_t pulse_code) {
  return (FamilyRules(m) == 6 ? kRateWordFam6 : kRateWordOther).At(pulse_code);
}

std::int16_t RateWordAltFor(const DeploymentModel& m, std::int32_t pulse_code) {
  return (FamilyRules(m) == 6 ? kRateWordAltFam6 : kRateWordAltOther).At(pulse_code);
}

std::int16_t Fam6Word506For(const DeploymentModel& /*m*/, std::int32_t pulse_code) {
  return kFam6Word506.At(pulse_code);
}

std::int16_t Fam6Word508For(const DeploymentModel& /*m*/, std::int32_t pulse_code) {
  return kFam6Word508.At(pulse_code);
}

std::int16_t PulseCodeFor(const DeploymentModel& m, std::int16_t rate_word) {
  if (FamilyRules(m) == 6) {
    static constexpr std::int16_t kLimits[6] = {25, 40, 70, 140, 300, 500};
    static constexpr std::int16_t kCodes[6] = {0, 1, 2, 3, 4, 5};
    return FirstAtOrBelow(rate_word, kLimits, kCodes, 3);
  }
  static constexpr std::int16_t kLimits[7] = {12, 20, 30, 50, 130, 300, 2000};
  static constexpr std::int16_t kCodes[7] = {0, 1, 2, 3, 4, 5, 6};
  return FirstAtOrBelow(rate_word, kLimits, kCodes, 4);
}

std::int16_t MinimumWordE(const DeploymentModel& /*m*/, std::int32_t pulse_code) {
  return kMinimumWordE.At(pulse_code);
}

std::int16_t AveragingIntervalFor(const DeploymentModel& /*m*/, std::int32_t rate_code) {
  return kAveragingInterval.At(rate_code);
}

std::int16_t RateCodeFor(const DeploymentModel& /*m*/, std::int16_t interval) {
  static constexpr std::int16_t kLimits[6] = {8, 16, 32, 64, 128, 256};
  static constexpr std::int16_t kCodes[6] = {6, 5, 4, 3, 2, 1};
  return FirstAtOrBelow(interval, kLimits, kCodes, 0);
}

std::int16_t PowerOfIndex(const DeploymentModel& /*m*/, std::int32_t code) {
  return kPowerOfIndex.At(code);
}

std::int16_t IndexOfPower(const DeploymentModel& /*m*/, std::int16_t power) {
  static constexpr std::int16_t kLimits[7] = {1, 2, 4, 8, 16, 32, 64};
  static constexpr std::int16_t kCodes[7] = {0, 1, 2, 3, 4, 5, 6};
  return FirstAtOrBelow(power, kLimits, kCodes, 0);
}

std::int16_t DutyPercentForWordE(const DeploymentModel& /*m*/, std::int16_t word_e,
                                 std::int32_t pulse_code) {
  double k = 26.0;
  switch (pulse_code) {
    case 0:
    case 1:
    case 2:
      k = 16.0;
      break;
    case 5:
      k = 36.0;
      break;
    case 6:
      k = 140.0;
      break;
    default:
      break;
  }
  // A zero word divides to infinity; the rounding then gives its fixed count.
  return Low16Signed(RoundHalfAwayToInt((k * 100.0) / AsDouble(word_e)));
}

namespace {

// A ping on a beam takes 100/3 percent before the band's share; family 5
// from 210 kHz takes 50/3 a ping.
constexpr double kDutyPerPingBeam = OneUlpBelow(100.0 / 3.0);
static_assert(kDutyPerPingBeam == 33.33333333333333);
constexpr double kFam5DutyPerPing = OneUlpBelow(50.0 / 3.0);
static_assert(kFam5DutyPerPing == 16.666666666666664);

}  // namespace

std::int32_t DutyPercentForPings(const DeploymentModel& m, std::int16_t pings, std::int16_t beams,
                                 std::int32_t flag) {
  const double p = AsDouble(pings);
  const double n = AsDouble(beams);
  double d = 0.0;
  switch (FamilyRules(m)) {
    case 2:
    case 3: {
      static constexpr double kShare[4] = {1.0 / 23.0, 1.0 / 8.0, 1.0 / 4.0, 1.0 / 3.0};
      static_assert(kShare[0] == 0.043478260869565216 && kShare[3] == 0.3333333333333333);
      d = ((n * kDutyPerPingBeam) * p) * kShare[HighestFirstRow(m.Frequency)];
      break;
    }
    case 4: {
      static constexpr double kShare[4] = {1.0 / 24.0, 1.0 / 8.0, 1.0 / 4.0, 1.0 / 4.0};
      static_assert(kShare[0] == 0.041666666666666664);
      d = ((n * 50.0) * p) * kShare[HighestFirstRow(m.Frequency)];
      break;
    }
    case 5:
      d = BandOf(m.Frequency) >= FrequencyBand::From210kHz ? p * kFam5DutyPerPing : p * 50.0;
      break;
    default: {
      const double k = flag != 0 ? 1.0 / 6.0 : 1.0 / 23.0;
      static_assert(1.0 / 6.0 == 0.16666666666666666 && 1.0 / 23.0 == 0.043478260869565216);
      d = ((n * kDutyPerPingBeam) * p) * k;
      break;
    }
  }
  return RoundHalfAwayToInt(d);
}

std::int16_t ModeCode(const DeploymentModel& /*m*/, std::int32_t mode) {
  return mode == 1 ? 2 : 1;
}

}  // namespace velmora
