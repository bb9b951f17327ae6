// CheckSettings: corrections of settings the instrument cannot carry out, and
// the judging of the settings against the limits of each family.
//
// The corrections always apply; three of the corrected settings reach the
// converted file. The judging records a verdict and one message text; the
// first error ends the check, so the corrections made before it stay and
// those after it are not made.

#include "model/consistency_checks.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "model/deployment_model.h"
#include "model/frequency_bands.h"
#include "model/message_catalogue.h"
#include "model/rounding.h"
#include "model/settings_tables.h"
#include "platform/numeric.h"
#include "platform/ole_date.h"

namespace velmora {

void DeploymentModel::SetLastMessage(std::vector<MessagePiece> pieces) {
  last_message_ = ComposePieces(pieces);
  last_message_pieces_ = std::move(pieces);
}

namespace {

constexpr std::int32_t kNoFinding = 0;
constexpr std::int32_t kWarning = 1;
constexpr std::int32_t kError = -1;

// A message as the pieces it is composed of; its text follows from them.
using Message = std::vector<MessagePiece>;

// The verdict of one check on a model. Each finding replaces the model's
// message; an error is final, so callers return as soon as Fail is called.
class Findings {
 public:
  explicit Findings(DeploymentModel& m) : m_(m) {}
  // The start of a judging pass.
  void ClearMessage() { m_.SetLastMessage({}); }
  void Warn(Message message) {
    m_.SetLastMessage(std::move(message));
    verdict_ = kWarning;
  }
  std::int32_t Fail(Message message) {
    m_.SetLastMessage(std::move(message));
    verdict_ = kError;
    return verdict_;
  }
  std::int32_t verdict() const { return verdict_; }

 private:
  DeploymentModel& m_;
  std::int32_t verdict_ = kNoFinding;
};

using enum MessageId;

MessagePiece Piece(MessageId id, std::initializer_list<FormatArg> args = {}) {
  return {static_cast<std::int32_t>(id), args};
}

// T(id).
Message Text(MessageId id) {
  return {Piece(id)};
}

// T(first) + T(second).
Message Pieces(MessageId first, MessageId second) {
  return {Piece(first), Piece(second)};
}

// F(id; args).
Message Formatted(MessageId id, std::initializer_list<FormatArg> args) {
  return {Piece(id, args)};
}

// F(id; args) + T(tail).
Message WithTail(MessageId id, std::initializer_list<FormatArg> args, MessageId tail) {
  return {Piece(id, args), Piece(tail)};
}

std::uint16_t Smaller(std::uint16_t a, std::uint16_t b) {
  return a < b ? a : b;
}
std::uint16_t Larger(std::uint16_t a, std::uint16_t b) {
  return a > b ? a : b;
}

bool Outside(double value, double low, double high) {
  return value < low || value > high;
}

// "Not later than" in calendar order; a NaN date is later than nothing and
// earlier than nothing, as with plain comparisons.
bool NotLaterThan(double date, double other) {
  if (std::isnan(date) || std::isnan(other)) return false;
  return CompareOleDates(date, other) <= 0;
}
bool EarlierThan(double date, double other) {
  return CompareOleDates(date, other) < 0;
}

// The profile as seen from the vertical, in metres.
struct ProfileGeometry {
  double blanking;  // VB
  double cell;      // VC
  double range;     // VR
};

ProfileGeometry MeasureProfile(const DeploymentModel& m) {
  const double blanking = BeamToVertical(m.BlankingDistance * 0.01);
  const double cell = BeamToVertical(m.CellSize);
  return {blanking, cell, static_cast<double>(m.CellCount) * cell};
}

// The recommended and the allowed extents of the profile in one frequency
// band, or run of bands, of a family.
struct ProfileLimits {
  double advised_blanking;  // warning below
  double advised_cell;      // warning below
  double advised_range;     // warning above
  double blanking_low, blanking_high;
  double cell_low, cell_high;
  double range_high;
};

// Families 2 and 3: below 410 kHz, below 610 kHz, below 1010 kHz, above.
constexpr ProfileLimits kLimitsFamily23[4] = {
    {1.0, 1.0, 70.0, 1.0, 40.0, 1.0, 8.0, 100.0},
    {0.5, 1.0, 40.0, 0.3, 40.0, 0.5, 8.0, 70.0},
    {0.4, 0.5, 25.0, 0.2, 15.0, 0.25, 4.0, 40.0},
    {0.1, 0.1, 10.0, 0.05, 8.0, 0.1, 2.0, 20.0},
};
// Family 4: below 610 kHz, below 1010 kHz, above.
constexpr ProfileLimits kLimitsFamily4[3] = {
    {0.5, 1.0, 40.0, 0.3, 40.0, 0.5, 8.0, 70.0},
    {0.4, 0.2, 25.0, 0.2, 15.0, 0.2, 8.0, 40.0},
    {0.1, 0.1, 10.0, 0.05, 8.0, 0.1, 4.0, 20.0},
};
// Family 5: below 210 kHz, above.
constexpr ProfileLimits kLimitsFamily5[2] = {
    {2.0, 2.0, 200.0, 1.0, 80.0, 2.0, 20.0, 350.0},
    {1.0, 1.0, 100.0, 1.0, 30.0, 1.0, 10.0, 200.0},
};

// The row of each table for a band; the tables list the lowest band first
// and give several bands one row where a family does not tell them apart.
// Bands: Below210kHz, From210kHz, From410kHz, From610kHz, From1010kHz.
const ProfileLimits& LimitsFamily23(FrequencyBand band) {
  static constexpr std::size_t kRowOfBand[kFrequencyBandCount] = {0, 0, 1, 2, 3};
  return kLimitsFamily23[kRowOfBand[BandIndex(band)]];
}
const ProfileLimits& LimitsFamily4(FrequencyBand band) {
  static constexpr std::size_t kRowOfBand[kFrequencyBandCount] = {0, 0, 0, 1, 2};
  return kLimitsFamily4[kRowOfBand[BandIndex(band)]];
}
const ProfileLimits& LimitsFamily5(FrequencyBand band) {
  static constexpr std::size_t kRowOfBand[kFrequencyBandCount] = {0, 1, 1, 1, 1};
  return kLimitsFamily5[kRowOfBand[BandIndex(band)]];
}

// Recommended extents first (warnings), then allowed ones (errors). True
// when an error ended the check.
bool JudgeProfile(const ProfileGeometry& g, const ProfileLimits& l, Findings& findings) {
  if (g.blanking < l.advised_blanking) {
    findings.Warn(WithTail(kVerticalBlankingBelowAdvised, {l.advised_blanking}, kQualityMaySuffer));
  }
  if (g.cell < l.advised_cell) {
    findings.Warn(WithTail(kVerticalCellBelowAdvised, {l.advised_cell}, kQualityMaySuffer));
  }
  if (g.range > l.advised_range) {
    findings.Warn(WithTail(kVerticalRangeAboveAdvised, {l.advised_range}, kQualityMaySuffer));
  }
  if (Outside(g.blanking, l.blanking_low, l.blanking_high)) {
    findings.Fail(Formatted(kBlankingOutsideRange, {l.blanking_low, l.blanking_high}));
    return true;
  }
  if (Outside(g.cell, l.cell_low, l.cell_high)) {
    findings.Fail(Formatted(kVerticalCellOutsideRange, {l.cell_low, l.cell_high}));
    return true;
  }
  if (g.range > l.range_high) {
    findings.Fail(WithTail(kVerticalRangeAboveAllowed, {l.range_high}, kReduceCells));
    return true;
  }
  return false;
}

bool BothModesHigh(const DeploymentModel& m) {
  return m.ModeCodeA >= 2 && m.ModeCodeB >= 2;
}

// --- Family 1 -----------------------------------------------------------------

std::int32_t CheckFamily1(DeploymentModel& m) {
  Findings findings(m);
  findings.ClearMessage();

  std::int32_t pings =
      CeilToCount(static_cast<double>(m.TimingWordD) * 32768.0 / (m.SampleRateValue * 30.0));
  if (m.RateWordAlt != 0) pings = Low16Signed(pings) / 2;

  const std::int16_t needed = DutyPercentForWordE(m, Low16Signed(pings), m.PulseCode);
  if (m.DutyPercent < needed) {
    if (m.SettingsImported == 0 && m.WordsAuthoritative == 0) {
      return findings.Fail(Pieces(kCannotBeCarriedOut, kDutyTooLowForPings));
    }
    // A recording ran with these pings, so its duty cycle is what they took.
    findings.Warn(Text(kDutyRaisedForPings));
    m.DutyPercent = needed;
  }

  m.TimingWordE = Smaller(m.TimingWordE, 200);

  if (m.BurstSampling != 0 &&
      std::ceil(static_cast<double>(m.BurstSampleCount) / m.SampleRateValue) + 5.0 >
          static_cast<double>(m.MeasurementInterval)) {
    return findings.Fail(Text(kBurstLongerThanInterval));
  }
  if (m.ModeCodeA == 1 && m.ModeCodeB == 1) return findings.Fail(Text(kModeCodesBothOne));
  return findings.verdict();
}

// --- Family 6 -----------------------------------------------------------------

std::int32_t CheckFamily6(DeploymentModel& m) {
  std::int32_t rate = m.RateSetting;
  if (rate >= 25) rate = 25;
  if (rate <= 1) rate = 1;
  m.RateSetting = rate;
  m.SampleRateValue = static_cast<double>(rate);
  m.AveragingInterval = ToUInt16(50000.0 / static_cast<double>(rate));
  m.SetLastMessage({});
  return kNoFinding;
}

// --- Families 2 and 3 -----------------------------------------------------------

void CorrectSeriesTiming(DeploymentModel& m) {
  if (m.SeriesSampleCount == 0) {
    // Without samples the series burst is only the averaging and its margin;
    // this may shorten the measurement interval.
    m.MeasurementInterval = Low16(static_cast<std::int32_t>(m.AveragingInterval) + 5);
    m.SeriesInterval = m.MeasurementInterval;
    return;
  }
  m.MeasurementInterval = Larger(m.MeasurementInterval, 60);
  m.SeriesSampleCount = std::min(m.SeriesSampleCount, 65535);
  const std::int32_t samples_per_second = m.SeriesRateCode == 1 ? 2 : 1;
  const std::int32_t duration =
      AddWrap32(AddWrap32(DivOrZero(m.SeriesSampleCount, samples_per_second),
                          static_cast<std::int32_t>(m.AveragingInterval)),
                5);
  std::int32_t interval = std::max(m.SeriesInterval, duration);
  const std::int32_t measurement = m.MeasurementInterval;
  interval = std::max(interval, measurement);
  // The measurement interval is at least 60 here, so the remainder never
  // meets a zero divisor; were it zero, the interval would stay as it is.
  const std::int32_t rest = ModOrZero(interval, measurement);
  if (rest != 0) interval = AddWrap32(interval, measurement - rest);
  m.SeriesInterval = interval;
}

void CorrectFamilies23(DeploymentModel& m) {
  m.AveragingInterval = Smaller(m.AveragingInterval, m.MeasurementInterval);
  m.SecondaryInterval = Smaller(m.SecondaryInterval, m.MeasurementInterval);
  if (m.SeriesMode != 0) CorrectSeriesTiming(m);
  if (m.ModeResetFlag != 0) {
    m.ModeWord = 0;
    if (m.ModeCodeA == 2 || m.ModeCodeA == 3) m.ModeCodeA = 0;
    if (m.ModeCodeB == 2 || m.ModeCodeB == 3) m.ModeCodeB = 0;
  }
  if (m.VariantFlag6767 != 0) {
    const double velocity_limit = BandOf(m.Frequency) >= FrequencyBand::From1010kHz ? 0.25 : 0.5;
    if (m.RangeModeSelector == 2 && m.FineVelocitySetting > velocity_limit) m.RateLimitFlag = 1;
    if (m.RateLimitFlag != 0) m.RateSetting = std::min(m.RateSetting, 4);
  }
}

// Family 3: depth, cell size and the placing of the series cell. True when
// an error ended the check.
bool JudgeSeriesCellFamily3(const DeploymentModel& m, Findings& findings) {
  const bool high = BandOf(m.Frequency) >= FrequencyBand::From610kHz;
  const double depth_low = high ? 2.0 : 5.0;
  const double depth_high = high ? 40.0 : 70.0;
  if (Outside(m.SeriesDepth, depth_low, depth_high)) {
    findings.Fail(Formatted(kSeriesDepthOutsideRange, {depth_low, depth_high}));
    return true;
  }
  // A cell derived from the depth fits by construction.
  if (m.SeriesAutoCell != 0) return false;

  const double size_low = high ? 0.5 : 1.0;
  const double size_high = high ? 4.0 : 8.0;
  if (Outside(m.SeriesBinSize, size_low, size_high)) {
    findings.Fail(Formatted(kSeriesCellSizeOutsideRange, {size_low, size_high}));
    return true;
  }

  if (m.VariantFlag4321 != 0) {
    const double position_low = m.SeriesBinSize + 0.1;
    const double position_high = (high ? 40.0 : 70.0) - m.SeriesBinSize;
    if (Outside(m.SeriesBinPosition, position_low, position_high)) {
      findings.Fail(Formatted(kSeriesCellPositionOutsideRange, {position_low, position_high}));
      return true;
    }
    const double span_low = high ? 1.0 : 2.0;
    const double span_high = ((high ? 42.0 : 60.0) - m.SeriesBinPosition) * 2.0;
    if (Outside(m.SeriesBinSpan, span_low, span_high)) {
      findings.Fail(Formatted(kSeriesCellSpanOutsideRange, {span_low, span_high}));
      return true;
    }
    if (m.SeriesOptionFlag != 0 && m.SeriesOptionValue < 50) {
      findings.Fail(Formatted(kSeriesOptionBelowMinimum, {std::int32_t{50}}));
      return true;
    }
    return false;
  }

  const double blanking = m.SeriesBlanking * 0.01;
  const double blanking_low = m.SeriesBinSize + (high ? 0.3 : 0.5);
  const double blanking_high = high ? 40.0 : 70.0;
  if (Outside(blanking, blanking_low, blanking_high)) {
    findings.Fail(
        Formatted(kSeriesBlankingOutsideRange, {blanking_low * 0.01, blanking_high * 0.01}));
    return true;
  }
  return false;
}

// Family 2: the series cell size, never smaller than the profile's cell.
bool JudgeSeriesCellFamily2(const DeploymentModel& m, FrequencyBand band, double vertical_cell,
                            Findings& findings) {
  double low = 2.0;
  double high = 8.0;
  if (band == FrequencyBand::From610kHz) {
    low = 1.0;
    high = 4.0;
  } else if (band == FrequencyBand::From1010kHz) {
    low = 0.5;
    high = 2.0;
  }
  if (vertical_cell > low) low = vertical_cell;
  if (Outside(m.SeriesBinSize, low, high)) {
    findings.Fail(Formatted(kSeriesCellSizeOutsideRange, {low, high}));
    return true;
  }
  return false;
}

// True when an error ended the check.
bool JudgeFamilies23(const DeploymentModel& m, Findings& findings) {
  const FrequencyBand band = BandOf(m.Frequency);
  const ProfileLimits& limits = LimitsFamily23(band);
  const ProfileGeometry profile = MeasureProfile(m);
  if (JudgeProfile(profile, limits, findings)) return true;
  if (m.SeriesMode == 0) return false;

  const bool family3 = m.Family == 3;
  const bool high = band >= FrequencyBand::From610kHz;
  const bool variant4321 = m.VariantFlag4321 != 0;

  if (family3 && m.AveragingInterval < 55) {
    findings.Warn(Formatted(variant4321 ? kSeriesAveragingBelowAdvised : kAveragingBelowAdvised,
                            {std::int32_t{55}}));
  }
  if (family3) {
    const double deepest = high ? 35.0 : 55.0;
    if (Outside(m.SeriesDepth, limits.cell_low, deepest)) {
      findings.Warn(Formatted(kSeriesDepthOutsideAdvised, {deepest}));
    }
  }
  if (variant4321) {
    if (m.SeriesAutoCell == 0 && m.SeriesOptionFlag != 0 &&
        (m.SeriesOptionValue < 70 || m.SeriesOptionValue > 110)) {
      findings.Warn({Piece(kCheckSeriesSettings),
                     Piece(kSeriesOptionOutsideAdvised, {std::int32_t{70}, std::int32_t{110}})});
    }
  } else if (family3) {
    const double most = high ? 25.0 : 45.0;
    if (m.SeriesAutoCell == 0 && m.SeriesBlanking * 0.01 > most) {
      findings.Warn(WithTail(kSeriesBlankingAboveAdvised, {most}, kSeriesCellOutOfReach));
    }
  }
  if (m.SeriesSampleCount == 0) findings.Warn(Text(kNoSeriesSamples));

  const bool ended = family3 ? JudgeSeriesCellFamily3(m, findings)
                             : JudgeSeriesCellFamily2(m, band, profile.cell, findings);
  if (ended) return true;

  if (static_cast<std::int32_t>(m.AveragingInterval) + 2 >
      static_cast<std::int32_t>(m.MeasurementInterval)) {
    findings.Fail(Pieces(kCannotBeCarriedOut, kAveragingTooLongForInterval));
    return true;
  }
  return false;
}

std::int32_t CheckFamilies23(DeploymentModel& m) {
  Findings findings(m);
  CorrectFamilies23(m);
  if (m.WordsAuthoritative == 0) {
    findings.ClearMessage();
    if (JudgeFamilies23(m, findings)) return findings.verdict();
  }
  if (BothModesHigh(m)) return findings.Fail(Pieces(kModeCodesBothHigh, kSetOneModeCodeLow));
  return findings.verdict();
}

// --- Family 4 -----------------------------------------------------------------

std::int32_t CheckFamily4(DeploymentModel& m) {
  Findings findings(m);
  m.AveragingInterval = Smaller(m.AveragingInterval, m.MeasurementInterval);
  m.SeriesBurstDuration = Smaller(m.SeriesBurstDuration, 120);
  if (m.WordsAuthoritative == 0) {
    findings.ClearMessage();
    if (JudgeProfile(MeasureProfile(m), LimitsFamily4(BandOf(m.Frequency)), findings)) {
      return findings.verdict();
    }
  }
  std::int32_t busy = m.AveragingInterval;
  if (m.SeriesMode != 0) busy += static_cast<std::int32_t>(m.SeriesBurstDuration) + 5;
  if (m.SecondaryBurstEnabled != 0) busy += static_cast<std::int32_t>(m.SecondaryBurstDuration) + 2;
  if (busy > static_cast<std::int32_t>(m.MeasurementInterval)) {
    return findings.Fail(Pieces(kCannotBeCarriedOut, kBurstsLongerThanInterval));
  }
  return findings.verdict();
}

// --- Family 5 -----------------------------------------------------------------

void CorrectSchedule(DeploymentModel& m) {
  // Two seconds of every period stay free of averaging.
  std::int32_t averaging = m.AveragingInterval;
  averaging = std::min(averaging, static_cast<std::int32_t>(m.MeasurementInterval) - 2);
  averaging = std::min(averaging, static_cast<std::int32_t>(m.ScheduleIntervalA) - 2);
  averaging = std::min(averaging, static_cast<std::int32_t>(m.ScheduleIntervalB) - 2);
  m.AveragingInterval = Low16(averaging);

  // A schedule cannot start in the past.
  const double today = m.Context().clock.Today();
  if (NotLaterThan(m.ScheduleStartDate, today)) m.ScheduleStartDate = today;
  if (NotLaterThan(m.ScheduleEndDate, today)) m.ScheduleEndDate = today;
  if (EarlierThan(m.ScheduleEndDate, m.ScheduleStartDate)) m.ScheduleEndDate = m.ScheduleStartDate;
}

std::int32_t CheckFamily5(DeploymentModel& m) {
  Findings findings(m);
  m.AveragingInterval = Smaller(m.AveragingInterval, m.MeasurementInterval);
  m.SecondaryInterval = Smaller(m.SecondaryInterval, m.MeasurementInterval);
  if (m.ScheduleMode != 0) CorrectSchedule(m);
  if (m.WordsAuthoritative == 0) {
    findings.ClearMessage();
    if (JudgeProfile(MeasureProfile(m), LimitsFamily5(BandOf(m.Frequency)), findings)) {
      return findings.verdict();
    }
  }
  if (BothModesHigh(m)) return findings.Fail(Pieces(kModeCodesBothHigh, kSetOneModeCodeLow));
  if (m.SecondaryBurstEnabled != 0) {
    const std::int32_t measurement = m.MeasurementInterval;
    const std::int32_t averaging = m.AveragingInterval;
    std::int32_t idle = measurement - averaging - 5;
    if (idle <= 0) idle = 0;
    const std::int32_t duration = m.SecondaryBurstDuration;
    if (duration > idle && m.SettingsImported != 0) {
      return findings.Fail(
          Formatted(kSecondaryBurstLongerThanIdle, {measurement, averaging, idle}));
    }
    const std::int32_t minutes = m.SecondaryBurstIntervalMinutes;
    if (duration > minutes * 60 && m.SettingsImported != 0) {
      return findings.Fail(
          Formatted(kSecondaryBurstLongerThanItsInterval, {minutes, minutes * 60}));
    }
  }
  return findings.verdict();
}

// --- Family 0 and any other value ------------------------------------------------

std::int32_t CheckFamily0(DeploymentModel& m) {
  Findings findings(m);
  m.AveragingInterval = Smaller(m.AveragingInterval, m.MeasurementInterval);
  if (m.ShortAverageFlag == 1 && m.AveragingInterval < 15) {
    // The instrument cannot average for less than 15 seconds; the user is
    // told, and the conversion goes on with the raised value.
    m.AveragingInterval = 15;
    m.MeasurementInterval = Larger(m.MeasurementInterval, 15);
    m.SetLastMessage(Text(kAveragingRaisedTo15));
    m.Context().prompt.ShowMessage(m.LastMessage());
  }
  m.SecondaryInterval = Smaller(m.SecondaryInterval, m.MeasurementInterval);
  if (m.WordsAuthoritative != 0) return findings.verdict();

  findings.ClearMessage();
  // Along the beam, not projected.
  const double blanking = m.BlankingDistance * 0.01;
  if (blanking < 0.35 || blanking > 5.0)
    return findings.Fail(Formatted(kBlankingOutsideRange, {0.35, 5.0}));
  if (static_cast<double>(m.PingCount) * m.TimingDistanceE * static_cast<double>(m.BeamCount) >
      69000.0) {
    return findings.Fail(Pieces(kCannotBeCarriedOut, kTooManyPingsForDistanceE));
  }
  if (m.TimingDistanceA / (static_cast<double>(m.BeamCount) * 0.066) > m.TimingDistanceE) {
    return findings.Fail(Pieces(kCannotBeCarriedOut, kDistanceATooLongForE));
  }
  return findings.verdict();
}

}  // namespace

std::int32_t CheckSettings(DeploymentModel& m) {
  if (m.DutyPercent > 100) m.DutyPercent = 100;
  switch (m.Family) {
    case 1:
      return CheckFamily1(m);
    case 2:
    case 3:
      return CheckFamilies23(m);
    case 4:
      return CheckFamily4(m);
    case 5:
      return CheckFamily5(m);
    case 6:
      return CheckFamily6(m);
    default:  // family 0 and any value outside 1 to 6
      return CheckFamily0(m);
  }
}

}  // namespace velmora
