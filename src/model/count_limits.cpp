// The largest ping counts and small ratios that a family, a frequency band
// and the current geometry allow.
//
// Divisors come straight from model fields and may be zero: integer
// divisions then give 0, double divisions give IEEE infinities or NaN, and
// every double reaches an integer through ToInt32.
//
// A family outside 1 to 6 takes the limits of family 0.
#include "model/count_limits.h"

#include <cmath>
#include <cstdint>

#include "model/deployment_model.h"
#include "model/frequency_bands.h"
#include "model/model_constants.h"
#include "model/model_rules.h"
#include "model/rounding.h"
#include "platform/numeric.h"

namespace velmora {
namespace {

// The transmit-time limit shared by both ping-count limits, then the final
// count: never below 1 (never below 2 in family 5).
std::int32_t PingCountTail(std::int32_t family, double t, double e_cm, std::int16_t beams) {
  if (family == 5) {
    const double w = std::floor(74000.0 / e_cm);
    // The comparison replaces t only with a smaller cap, so a NaN or infinite quotient leaves it
    // unchanged.
    if (w <= t) t = w;
    if (t <= 2.0) t = 2.0;
  } else {
    // Here the time is shared among the beams: 3 beams at an e_cm of 1000 give 74000 / 3000,
    // floored to 24.
    const double w = std::floor(74000.0 / (AsDouble(beams) * e_cm));
    if (w <= t) t = w;
  }
  // A NaN fails this comparison and gives 1, so it never reaches the rounding.
  return t > 1.0 ? RoundHalfAwayToInt(t) : 1;
}

}  // namespace

// Takes the smaller of a count derived from the averaging interval and a fixed cap, then hands it
// to PingCountTail for the transmit-time limit.
std::int32_t PingCountLimitA(const DeploymentModel& model, std::uint16_t averaging, double a_cm,
                             double e_cm, std::int16_t beams, std::int32_t flag) {
  const std::int32_t family = FamilyRules(model);
  const std::int32_t g = averaging;
  std::int32_t o = 0;
  if (family == 5) {
    const double q = 90.0 / AsDouble(g);
    if (BandOf(model.Frequency) >= FrequencyBand::From210kHz) {
      // With an averaging of 90 and an a_cm of 150, q is 1 and r is 4, so the count is 5; from r =
      // 5 it stays at 6.
      const std::int16_t r = ToInt16(q * ((300.0 / a_cm) * (300.0 / a_cm)));
      o = r < 5 ? r + 1 : 6;
    } else {
      const std::int16_t r = ToInt16(q * ((750.0 / a_cm) * (750.0 / a_cm)));
      o = r < 1 ? r + 1 : 2;
    }
  } else if (family == 2 || family == 3) {
    const double q = 90.0 / AsDouble(g);
    const FrequencyBand band = BandOf(model.Frequency);
    double k = 375.0;
    std::int32_t m = 9;
    if (band >= FrequencyBand::From1010kHz) {
      k = 75.0;
      m = 69;
    } else if (band >= FrequencyBand::From610kHz) {
      k = 150.0;
      m = 24;
    } else if (band >= FrequencyBand::From410kHz) {
      k = 250.0;
      m = 12;
    }
    const std::int32_t u = ToInt16(((k / a_cm) * (k / a_cm)) * q) + 1;
    // The budget m is split among the beams by integer division. Zero beams give 0 here, which
    // PingCountTail raises to 1.
    const std::int32_t by_beams = DivOrZero(m, std::int32_t{beams});
    o = u < by_beams ? u : by_beams;
  } else {
    std::int32_t m = flag != 0 ? 18 : 69;
    // Family 4 replaces the budget chosen by flag, so flag has no effect on it.
    if (family == 4) {
      const FrequencyBand band = BandOf(model.Frequency);
      m = band >= FrequencyBand::From1010kHz ? 48 : (band >= FrequencyBand::From610kHz ? 16 : 8);
    }
    // An averaging of 20 gives 50 / 20 + 1 = 3. Above 50, and also at 0, the quotient is 0 and the
    // count is 1.
    const std::int32_t by_interval = DivOrZero(50, g) + 1;
    const std::int32_t by_beams = DivOrZero(m, std::int32_t{beams});
    o = by_interval < by_beams ? by_interval : by_beams;
  }
  return PingCountTail(family, AsDouble(o), e_cm, beams);
}

// Works from the duty instead of the averaging interval. The result stays fractional until
// PingCountTail rounds it, unless a floored cap replaces it there.
std::int32_t PingCountLimitB(const DeploymentModel& m, std::int16_t duty, double a_cm, double e_cm,
                             std::int16_t beams, std::int32_t flag) {
  const std::int32_t family = FamilyRules(m);
  const double p = AsDouble(duty);
  const double n = AsDouble(beams);
  double r = 0.0;
  if (family == 4) {
    const FrequencyBand band = BandOf(m.Frequency);
    const double k = band >= FrequencyBand::From1010kHz
                         ? 0.24
                         : (band >= FrequencyBand::From610kHz ? 0.08 : 0.04);
    // The share k applies in full at two beams, whereas the other families that divide by beams
    // use three as their reference.
    r = (p * k) * (2.0 / n);
  } else if (family == 5) {
    const double w = 75000.0 / (a_cm + e_cm);
    r = BandOf(m.Frequency) >= FrequencyBand::From210kHz ? p * 0.06 : p * 0.02;
    if (w < r) r = w;
  } else if (family == 2 || family == 3) {
    const double w = 25000.0 / (a_cm + e_cm);
    const FrequencyBand band = BandOf(m.Frequency);
    double k = 0.03;
    if (band >= FrequencyBand::From1010kHz) {
      k = 0.23;
    } else if (band >= FrequencyBand::From610kHz) {
      k = 0.08;
    } else if (band >= FrequencyBand::From410kHz) {
      k = 0.04;
    }
    r = (p * k) * (3.0 / n);
    // The distance cap also catches the infinity that zero beams produce with a positive duty.
    if (w < r) r = w;
  } else {
    r = flag != 0 ? (p * 0.06) * (3.0 / n) : (p * 0.23) * (3.0 / n);
  }
  return PingCountTail(family, r, e_cm, beams);
}

namespace {

// The fine variant's duty share from 1010 kHz: 41/100.
constexpr double kFineShareHigh = OneUlpAbove(41.0 / 100.0);
// Stops the build if the constant is not exactly this double, since a last-digit change could move
// a floored count.
static_assert(kFineShareHigh == 0.41000000000000003);

}  // namespace

// The smaller of a distance limit and a duty limit is scaled by x, then reduced by a cost that
// grows with cells and factor.
std::int32_t PingCountLimitFine(const DeploymentModel& m, std::int16_t duty, double e_cm, double x,
                                std::int16_t beams, std::int16_t cells, std::int32_t factor) {
  double w = 25000.0 / e_cm;
  const double p = AsDouble(duty);
  const double h = BandOf(m.Frequency) >= FrequencyBand::From1010kHz
                       ? (p * kFineShareHigh) * (3.0 / AsDouble(beams))
                       : (p * 0.2) * (3.0 / AsDouble(beams));
  // At 100 percent duty, 3 beams and a lower band, h is 20; an e_cm of 1000 gives w = 25, so 20 is
  // kept.
  if (w >= h) w = h;
  // cells x factor is an integer product; it wraps rather than overflow.
  const double cell_work = AsDouble(MulWrap32(cells, factor));
  const double f = ((w * x) * kWordFCount) - (((cell_work * 18.0) * 512.0) / x) * (1.0 / e_cm);
  // Rounds down, unlike PingCountTail, so the limit is not exceeded; negative and NaN results
  // become 1.
  return f > 1.0 ? ToInt32(std::floor(f)) : 1;
}

std::int32_t SecondaryPingCountLimit(const DeploymentModel& m, std::int32_t mode, double e_cm,
                                     std::int16_t beams) {
  std::int32_t first = 4;
  std::int32_t second = 4;
  switch (FamilyRules(m)) {
    case 2: {
      const FrequencyBand band = BandOf(m.Frequency);
      if (band >= FrequencyBand::From1010kHz) {
        first = 12;
        second = 24;
      } else if (band >= FrequencyBand::From610kHz) {
        first = 4;
        second = 8;
      } else {
        first = 2;
        second = 4;
      }
      break;
    }
    case 3:
      first = m.VariantFlag4321 != 0 ? 2 : 3;
      second = m.VariantFlag4321 != 0 ? 4 : 6;
      break;
    default:
      break;
  }
  // Mode 0 takes the second table value and every other mode the first.
  double limit = AsDouble(mode == 0 ? second : first);
  if (m.VariantFlag4321 == 0) {
    // Only mode 1 halves the time budget: 3 beams at an e_cm of 2000 allow 6 there and 12
    // otherwise.
    const double n = mode == 1 ? 37000.0 : 74000.0;
    const double w = std::floor(n / (AsDouble(beams) * e_cm));
    if (w <= limit) limit = w;
  }
  return limit > 1.0 ? RoundHalfAwayToInt(limit) : 1;
}

std::int32_t CeilRatio(const DeploymentModel& /*m*/, double x, double y) {
  // For x = 10 and y = 6 this is 24 / 6 = 4; x = 11 already gives 5.
  const double v = std::ceil(((x + y) + 8.0) / y);
  return v > 1.0 ? ToInt32(v) : 1;
}

std::int32_t ScaledCeilCount(const DeploymentModel& m, std::int16_t n) {
  // These factors are the reciprocals of the duty shares 0.41 and 0.2 in PingCountLimitFine,
  // chosen at the same band edge.
  const double k = BandOf(m.Frequency) >= FrequencyBand::From1010kHz ? 100.0 / 41.0 : 5.0;
  static_assert(100.0 / 41.0 == 2.4390243902439024);
  return CeilToCount(((512.0 / m.TimingValueF) * AsDouble(n)) * k);
}

}  // namespace velmora
