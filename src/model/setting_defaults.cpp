// Deployment settings that follow from the instrument family, given before
// the raw words are derived from them.
#include <cmath>
#include <cstdint>

#include "model/deployment_model.h"
#include "model/frequency_bands.h"
#include "model/model_rules.h"
#include "model/rounding.h"
#include "model/settings_tables.h"
#include "model/unit_conversions.h"
#include "platform/clock.h"
#include "platform/numeric.h"

namespace velmora {

std::uint16_t DeploymentModel::CapAveragingInterval(std::uint16_t interval) const {
  // Family 5 below its low band averages longer; every other family, and any
  // value outside 0 to 6, stops at 60.
  const std::uint16_t cap = Family == 5 && BandOf(Frequency) < FrequencyBand::From210kHz
                                ? std::uint16_t{100}
                                : std::uint16_t{60};
  return interval > cap ? cap : interval;
}

std::uint16_t DeploymentModel::LimitByMode(std::int16_t mode, std::uint16_t interval) const {
  if (mode == 0) {
    // A family value outside 1 to 6 behaves as family 0.
    const bool limited = Family == 2 || Family == 5 || Family < 1 || Family > 6;
    return limited && interval > 1 ? std::uint16_t{1} : interval;
  }
  if (mode == 1) return interval > 2 ? std::uint16_t{2} : interval;
  return interval;
}

std::int32_t DeploymentModel::FineCountForVelocity(double velocity) const {
  const bool high = BandOf(Frequency) >= FrequencyBand::From1010kHz;
  const double a = high ? 2000000.0 : 1000000.0;
  const double b = high ? 111111.11111111111 : 55555.555555555555;
  // The beam angle, already in radians.
  const double s = std::sin(0.4363323129985824);
  return ToInt32(((1500.0 / (a + a)) * b) / (s * velocity + s * velocity));
}

void DeploymentModel::DeriveSettings() {
  const std::int16_t interval_mode = Low16Signed(IntervalMode);

  switch (Family) {
    case 0:
      AveragingInterval = CapAveragingInterval(MeasurementInterval);
      PingsFromIntervalFlag = 1;
      BlankingDistance = DefaultBlanking(*this);
      SecondaryInterval = LimitByMode(interval_mode, MeasurementInterval);
      ModeFlag0 = 0;
      ModeWord = 0;
      ModeCodeA = 0;
      ModeCodeB = 0;
      ShortAverageFlag = 0;
      SecondaryBurstEnabled = 1;
      SecondaryBurstIntervalMinutes = 720;
      SecondaryBurstDuration = 20;
      break;

    case 1:
      TimingDistanceA = WordAToDistance(*this, 2);
      TimingDistanceD = WordDToDistance(*this, 7);
      PingsFromIntervalFlag = 1;
      SecondaryInterval = 1;
      ModeCodeA = 0;
      ModeCodeB = 0;
      break;

    case 6:
      PingsFromIntervalFlag = 1;
      SecondaryInterval = 1;
      ModeCodeA = 0;
      ModeCodeB = 0;
      break;

    case 2:
      AveragingInterval = CapAveragingInterval(MeasurementInterval);
      BlankingDistance = DefaultBlanking(*this);
      PingsFromIntervalFlag = 1;
      ModeWord = 0;
      ModeFlag0 = 0;
      ModeCodeA = 0;
      ModeCodeB = 0;
      if (IsFine(*this)) {
        PingsFromIntervalFlag = 0;
        DutyPercent = 100;
        // A vertical 5 cm along the beam.
        BlankingDistance = VerticalToBeam(5.0);
        VerticalRanges[0] = RangeTargetA + 0.1;
        VerticalRanges[1] = RangeTargetB * 0.5;
        const double v = FineCountToMetres(*this, Low16(FineCountForVelocity(FineVelocitySetting)));
        VerticalRanges[2] = BeamToVerticalDigits(v, 3);
        if (RangeModeSelector == 0) {
          ProfileRange = VerticalToBeamDigits(VerticalRanges[0], 5);
        } else if (RangeModeSelector == 1) {
          ProfileRange = VerticalToBeamDigits(VerticalRanges[1], 5);
        } else {
          ProfileRange = v;
        }
        BeamCount = 3;
        BurstSampling = 0;
        BurstSampleCount = 512;
        RateSetting = 0;
      } else {
        SecondaryInterval = LimitByMode(interval_mode, MeasurementInterval);
        SeriesMode = 0;
        SeriesRateCode = 0;
        SeriesSampleCount = 1024;
        SeriesInterval = 6 * static_cast<std::int32_t>(MeasurementInterval);
        const FrequencyBand band = BandOf(Frequency);
        if (band >= FrequencyBand::From1010kHz) {
          SeriesBinSize = 1.0;
        } else if (band >= FrequencyBand::From610kHz) {
          SeriesBinSize = 2.0;
        } else {
          SeriesBinSize = 4.0;
        }
      }
      break;

    case 3: {
      // Series bursts take their five seconds out of the averaging; the
      // difference wraps in 16 bits and is then read unsigned.
      const std::uint16_t t = SeriesMode != 0
                                  ? Low16(static_cast<std::int32_t>(MeasurementInterval) - 5)
                                  : MeasurementInterval;
      AveragingInterval = CapAveragingInterval(t);
      BlankingDistance = DefaultBlanking(*this);
      PingsFromIntervalFlag = 1;
      SecondaryInterval = LimitByMode(2, MeasurementInterval);
      ModeWord = 0;
      ModeFlag0 = 0;
      ModeCodeA = 0;
      ModeCodeB = 0;
      SeriesBinPosition = 10.0;
      SeriesBinSpan = 4.0;
      SeriesAutoCell = 2;
      SeriesOptionFlag = 0;
      SeriesOptionValue = 100;
      break;
    }

    case 4:
      PingsFromIntervalFlag = 1;
      ModeWord = 1;
      ModeFlag0 = 0;
      SecondaryBurstEnabled = 0;
      SecondaryBurstIntervalMinutes = 1440;
      SecondaryBurstDuration = 10;
      ModeCodeA = 0;
      ModeCodeB = 0;
      break;

    case 5: {
      AveragingInterval = CapAveragingInterval(MeasurementInterval);
      BlankingDistance = DefaultBlanking(*this);
      ModeCodeA = 0;
      ModeCodeB = 0;
      SecondaryBurstEnabled = 0;
      SecondaryBurstIntervalMinutes = 720;
      SecondaryBurstDuration = 20;
      ScheduleMode = 0;
      // The schedule starts tomorrow and its first period lasts 120 days.
      const double now = clock_->Now();
      ScheduleStartDate = now + 1.0;
      ScheduleIntervalA = MeasurementInterval;
      ScheduleEndDate = ScheduleStartDate + 120.0;
      ScheduleIntervalB = MeasurementInterval;
      if (VariantFlag5678 != 0) {
        SecondaryInterval = 1;
        PingsFromIntervalFlag = 0;
      } else {
        SecondaryInterval = LimitByMode(interval_mode, MeasurementInterval);
        PingsFromIntervalFlag = 1;
      }
      ModeWord = 0;
      ModeFlag0 = 0;
      break;
    }

    default:  // a family value outside 0 to 6 changes nothing
      break;
  }
}

}  // namespace velmora
