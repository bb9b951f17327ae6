// Deployment settings that follow from the instrument family, given before
// the raw words are derived from them.
#include "model/setting_defaults.h"

#include <cmath>
#include <cstdint>

#include "model/deployment_model.h"
#include "model/frequency_bands.h"
#include "model/model_constants.h"
#include "model/model_rules.h"
#include "model/rounding.h"
#include "model/settings_tables.h"
#include "model/unit_conversions.h"
#include "platform/clock.h"
#include "platform/numeric.h"

namespace velmora {

// Smaller values pass unchanged, zero included: 600 becomes 60, or 100 for family 5 below 210 kHz,
// and 45 stays 45.
std::uint16_t CapAveragingInterval(const DeploymentModel& m, std::uint16_t interval) {
  // Family 5 below its low band averages longer; every other family, and any
  // value outside 0 to 6, stops at 60.
  const std::uint16_t cap = m.Family == 5 && BandOf(m.Frequency) < FrequencyBand::From210kHz
                                ? std::uint16_t{100}
                                : std::uint16_t{60};
  return interval > cap ? cap : interval;
}

// The mode picks the ceiling: 1 for mode 0 in the limited families, 2 for mode 1 in every family,
// none for other modes. An interval of 600 in mode 0 gives 1 in family 2 but stays 600 in family
// 3; in mode 1 it gives 2 in both. Zero stays zero.
std::uint16_t LimitByMode(const DeploymentModel& m, std::int16_t mode, std::uint16_t interval) {
  if (mode == 0) {
    // A family value outside 1 to 6 behaves as family 0.
    const bool limited = m.Family == 2 || m.Family == 5 || m.Family < 1 || m.Family > 6;
    return limited && interval > 1 ? std::uint16_t{1} : interval;
  }
  if (mode == 1) return interval > 2 ? std::uint16_t{2} : interval;
  return interval;
}

// The count is inversely proportional to the velocity: twice the velocity gives half the count
// before the conversion to an integer. The velocity is a divisor and must not be zero.
std::int32_t FineCountForVelocity(const DeploymentModel& m, double velocity) {
  const bool high = BandOf(m.Frequency) >= FrequencyBand::From1010kHz;
  const double a = high ? 2000000.0 : 1000000.0;
  const double b = high ? kFineVelocityScaleHigh : kFineVelocityScaleLow;
  const double s = std::sin(BeamAngleRadians);
  return ToInt32(((1500.0 / (a + a)) * b) / (s * velocity + s * velocity));
}

// Each case writes only the fields of its family, and the others keep what they held. Family,
// frequency, measurement interval and interval mode are inputs and must be set before the call, as
// must the range targets, selector and velocity of the fine variant.
void DeriveSettings(DeploymentModel& m) {
  const std::int16_t interval_mode = Low16Signed(m.IntervalMode);

  switch (m.Family) {
    case 0:
      m.AveragingInterval = CapAveragingInterval(m, m.MeasurementInterval);
      m.PingsFromIntervalFlag = 1;
      m.BlankingDistance = DefaultBlanking(m);
      // Limited from the full measurement interval, not from the capped average above.
      m.SecondaryInterval = LimitByMode(m, interval_mode, m.MeasurementInterval);
      m.ModeFlag0 = 0;
      m.ModeWord = 0;
      m.ModeCodeA = 0;
      m.ModeCodeB = 0;
      m.ShortAverageFlag = 0;
      m.SecondaryBurstEnabled = 1;
      m.SecondaryBurstIntervalMinutes = 720;
      m.SecondaryBurstDuration = 20;
      break;

    case 1:
      // Family 1 gets these distances by converting fixed counts: 2 counts of 0.2 cm give 0.4 cm,
      // and 7 counts of 0.15625 cm give 1.09375, floored to 1.09 cm.
      m.TimingDistanceA = WordAToDistance(m, 2);
      m.TimingDistanceD = WordDToDistance(m, 7);
      m.PingsFromIntervalFlag = 1;
      m.SecondaryInterval = 1;
      m.ModeCodeA = 0;
      m.ModeCodeB = 0;
      break;

    case 6:
      m.PingsFromIntervalFlag = 1;
      m.SecondaryInterval = 1;
      m.ModeCodeA = 0;
      m.ModeCodeB = 0;
      break;

    case 2:
      m.AveragingInterval = CapAveragingInterval(m, m.MeasurementInterval);
      // The fine branch below replaces this value, so the default has to be written first.
      m.BlankingDistance = DefaultBlanking(m);
      m.PingsFromIntervalFlag = 1;
      m.ModeWord = 0;
      m.ModeFlag0 = 0;
      m.ModeCodeA = 0;
      m.ModeCodeB = 0;
      if (IsFine(m)) {
        m.PingsFromIntervalFlag = 0;
        m.DutyPercent = 100;
        // A vertical 5 cm along the beam.
        m.BlankingDistance = VerticalToBeam(5.0);
        m.VerticalRanges[0] = m.RangeTargetA + 0.1;
        m.VerticalRanges[1] = m.RangeTargetB * 0.5;
        const double v =
            FineCountToMetres(m, Low16(FineCountForVelocity(m, m.FineVelocitySetting)));
        // v is a length along the beam, so its vertical extent is what goes beside the other two
        // vertical ranges.
        m.VerticalRanges[2] = BeamToVerticalDigits(v, 3);
        // The first two ranges are vertical and must be projected onto the beam; v already lies
        // along it and is taken unrounded for any other selector. A RangeTargetA of 1.9 gives 2.0
        // vertically and 2.20676 along the beam.
        if (m.RangeModeSelector == 0) {
          m.ProfileRange = VerticalToBeamDigits(m.VerticalRanges[0], 5);
        } else if (m.RangeModeSelector == 1) {
          m.ProfileRange = VerticalToBeamDigits(m.VerticalRanges[1], 5);
        } else {
          m.ProfileRange = v;
        }
        m.BeamCount = 3;
        m.BurstSampling = 0;
        m.BurstSampleCount = 512;
        m.RateSetting = 0;
      } else {
        m.SecondaryInterval = LimitByMode(m, interval_mode, m.MeasurementInterval);
        m.SeriesMode = 0;
        m.SeriesRateCode = 0;
        m.SeriesSampleCount = 1024;
        // The product is formed in 32 bits, so even an interval of 65535 gives 393210 without
        // wrapping.
        m.SeriesInterval = 6 * static_cast<std::int32_t>(m.MeasurementInterval);
        const FrequencyBand band = BandOf(m.Frequency);
        if (band >= FrequencyBand::From1010kHz) {
          m.SeriesBinSize = 1.0;
        } else if (band >= FrequencyBand::From610kHz) {
          m.SeriesBinSize = 2.0;
        } else {
          m.SeriesBinSize = 4.0;
        }
      }
      break;

    case 3: {
      // Series bursts take their five seconds out of the averaging; the
      // difference wraps in 16 bits and is then read unsigned.
      const std::uint16_t t = m.SeriesMode != 0
                                  ? Low16(static_cast<std::int32_t>(m.MeasurementInterval) - 5)
                                  : m.MeasurementInterval;
      // With series on, an interval of 55 gives 50, while an interval of 3 wraps to 65534 and is
      // then capped at 60.
      m.AveragingInterval = CapAveragingInterval(m, t);
      m.BlankingDistance = DefaultBlanking(m);
      m.PingsFromIntervalFlag = 1;
      // Mode 2 has no ceiling, so the whole measurement interval passes, without the five seconds
      // taken off and whatever IntervalMode holds.
      m.SecondaryInterval = LimitByMode(m, 2, m.MeasurementInterval);
      m.ModeWord = 0;
      m.ModeFlag0 = 0;
      m.ModeCodeA = 0;
      m.ModeCodeB = 0;
      m.SeriesBinPosition = 10.0;
      m.SeriesBinSpan = 4.0;
      m.SeriesAutoCell = 2;
      m.SeriesOptionFlag = 0;
      m.SeriesOptionValue = 100;
      break;
    }

    case 4:
      m.PingsFromIntervalFlag = 1;
      m.ModeWord = 1;
      m.ModeFlag0 = 0;
      m.SecondaryBurstEnabled = 0;
      m.SecondaryBurstIntervalMinutes = 1440;
      m.SecondaryBurstDuration = 10;
      m.ModeCodeA = 0;
      m.ModeCodeB = 0;
      break;

    case 5: {
      m.AveragingInterval = CapAveragingInterval(m, m.MeasurementInterval);
      m.BlankingDistance = DefaultBlanking(m);
      m.ModeCodeA = 0;
      m.ModeCodeB = 0;
      m.SecondaryBurstEnabled = 0;
      m.SecondaryBurstIntervalMinutes = 720;
      m.SecondaryBurstDuration = 20;
      m.ScheduleMode = 0;
      // The schedule starts tomorrow and its first period lasts 120 days.
      const double now = m.Context().clock.Now();
      m.ScheduleStartDate = now + 1.0;
      m.ScheduleIntervalA = m.MeasurementInterval;
      // Counted from the start date, so the end lies 121 days after the clock reading.
      m.ScheduleEndDate = m.ScheduleStartDate + 120.0;
      m.ScheduleIntervalB = m.MeasurementInterval;
      // With the flag set, the interval mode is not consulted and the secondary interval is 1 even
      // for a measurement interval of 0.
      if (m.VariantFlag5678 != 0) {
        m.SecondaryInterval = 1;
        m.PingsFromIntervalFlag = 0;
      } else {
        m.SecondaryInterval = LimitByMode(m, interval_mode, m.MeasurementInterval);
        m.PingsFromIntervalFlag = 1;
      }
      m.ModeWord = 0;
      m.ModeFlag0 = 0;
      break;
    }

    default:  // a family value outside 0 to 6 changes nothing
      break;
  }
}

}  // namespace velmora
