/*
 * Renders a deployment model as a sectioned text report, and supplies the number and date
 * formatting for it. WriteModelText streams the sections in a fixed order and only reads the
 * model. Its floating-point values pass through FormatDouble and its dates through FormatDate,
 * which itself falls back on FormatDouble. A few lines depend on a variant flag or on the family;
 * the others print whatever the settings are.
 */
#include "cli/model_report.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "model/rounding.h"
#include "model/unit_conversions.h"
#include "platform/ole_date.h"

namespace velmora::cli {

// Uses std::to_chars, so neither the locale nor the precision of the stream that receives the text
// can change the digits.
std::string FormatDouble(double value) {
  // NaN and the infinities are answered first, so the range test below sees finite values only.
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // Plain decimals read better than exponents; both read back exactly.
  const double magnitude = std::fabs(value);
  // Zero needs its own test because it fails the lower bound. 0.00001 is still plain, while
  // 0.000001 comes out as 1e-06. Outside the range std::to_chars picks the shorter form, so 1e15
  // gives 1e+15 but 1234567890123456 keeps all its digits.
  const bool plain = magnitude == 0.0 || (magnitude >= 1e-5 && magnitude < 1e15);
  // Fixed notation is asked for only between 1e-5 and 1e15, where the shortest digits take a few
  // dozen characters at most. The buffer therefore cannot run out, and result.ec is not consulted.
  char text[400];
  const auto result = plain
                          ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed)
                          : std::to_chars(text, text + sizeof text, value);
  // std::to_chars writes no terminating null, so the length has to come from result.ptr.
  return std::string(text, result.ptr);
}

std::string FormatDate(double date) {
  DateParts p;
  // The parts are read only after the split succeeded; otherwise the raw number is shown.
  if (!SplitOleDate(date, p)) return FormatDouble(date);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour,
                p.minute, p.second);
  return text;
}

namespace {

// Any nonzero flag counts as on, negative values included.
const char* OnOff(std::int32_t flag) {
  return flag != 0 ? "on" : "off";
}
const char* YesNo(std::int32_t flag) {
  return flag != 0 ? "yes" : "no";
}

}  // namespace

// Integers go to the stream directly and follow its format flags, so a stream left in hexadecimal
// would change them but not the doubles.
void WriteModelText(std::ostream& out, const DeploymentModel& m) {
  const auto d = [](double v) { return FormatDouble(v); };
  out << "Instrument\n"
      << "  Family: " << m.Family << "\n"
      << "  Frequency: " << d(m.Frequency) << " Hz\n"
      << "  Beams: " << m.BeamCount << " (head " << m.HeadBeamCount << ", extra beam "
      << YesNo(m.ExtraBeamFlag) << ")\n"
      << "  Variants: 4321 " << YesNo(m.VariantFlag4321) << ", 6767 (fine) "
      << YesNo(m.VariantFlag6767) << ", 5678 " << YesNo(m.VariantFlag5678) << "\n";

  // The cell size is in metres but the blanking distance in centimetres, hence the factor 0.01
  // before its conversion: 50 cm goes in as 0.5 m. The length along the beam is cells times size,
  // so 20 cells of 0.5 m print as 10 m, without the blanking.
  const double vertical_cell = BeamToVertical(m.CellSize);
  out << "Profile\n"
      << "  Cells: " << m.CellCount << " of " << d(m.CellSize) << " m along the beam, "
      << d(vertical_cell) << " m vertical\n"
      << "  Blanking: " << d(m.BlankingDistance) << " cm along the beam, "
      << d(BeamToVertical(m.BlankingDistance * 0.01)) << " m vertical\n"
      << "  Profile: " << d(m.CellCount * m.CellSize) << " m along the beam, "
      << d(ProfileSpan(m, m.CellCount, m.CellSize)) << " m vertical\n";
  if (m.VariantFlag6767 != 0) {
    out << "  Profile range: " << d(m.ProfileRange) << " m along the beam; vertical ranges "
        << d(m.VerticalRanges[0]) << ", " << d(m.VerticalRanges[1]) << ", "
        << d(m.VerticalRanges[2]) << " m (selector " << m.RangeModeSelector << ")\n";
  }

  out << "Timing words\n"
      << "  A: " << m.TimingWordA << " = " << d(m.TimingDistanceA) << " cm\n"
      << "  B: " << m.TimingWordB << "\n"
      << "  C: " << m.TimingWordC << " = blanking " << d(m.BlankingDistance) << " cm + A\n"
      << "  D: " << m.TimingWordD << " = " << d(m.TimingDistanceD) << " cm\n"
      << "  E: " << m.TimingWordE << " = " << d(m.TimingDistanceE) << " cm\n"
      << "  F: " << m.TimingWordF << " = " << d(m.TimingValueF) << "\n";

  out << "Intervals\n"
      << "  Measurement interval: " << m.MeasurementInterval << " s\n"
      << "  Averaging interval: " << m.AveragingInterval << " s\n"
      << "  Secondary interval: " << m.SecondaryInterval << " s\n"
      << "  Pings: " << m.PingCount << ", duty " << m.DutyPercent << " %\n"
      << "  Mode word: " << m.ModeWord << ", mode codes " << m.ModeCodeA << " and " << m.ModeCodeB
      << ", mode flag 0: " << m.ModeFlag0 << "\n";

  // The settings in brackets are printed even when the switch before them is off.
  out << "Bursts\n"
      << "  Burst sampling: " << OnOff(m.BurstSampling) << " (" << m.BurstSampleCount
      << " samples, rate setting " << m.RateSetting << ", " << d(m.SampleRateValue)
      << " samples/s, pulse code " << m.PulseCode << ")\n"
      << "  Secondary bursts: " << OnOff(m.SecondaryBurstEnabled) << " (every "
      << m.SecondaryBurstIntervalMinutes << " min for " << m.SecondaryBurstDuration << " s, "
      << m.SecondaryPingCount << " pings)\n";

  out << "Series\n"
      << "  Series mode: " << OnOff(m.SeriesMode) << " (" << m.SeriesSampleCount
      << " samples, rate code " << m.SeriesRateCode << ", every " << m.SeriesInterval << " s)\n"
      << "  Series cell: " << d(m.SeriesBinSize) << " m, blanking " << d(m.SeriesBlanking)
      << " cm, depth " << d(m.SeriesDepth) << " m, position " << d(m.SeriesBinPosition)
      << " m, span " << d(m.SeriesBinSpan) << " m\n";

  out << "Schedule\n"
      << "  Schedule: " << OnOff(m.ScheduleMode) << "\n"
      << "  Start: " << FormatDate(m.ScheduleStartDate) << ", interval " << m.ScheduleIntervalA
      << " s\n"
      << "  End: " << FormatDate(m.ScheduleEndDate) << ", interval " << m.ScheduleIntervalB
      << " s\n"
      << "  Defaults applied: " << FormatDate(m.DefaultsTime) << "\n";

  out << "Estimates\n"
      << "  Deployment: " << d(m.DeploymentDays) << " days\n"
      << "  Power: " << d(m.PowerEstimate) << " W\n"
      << "  Energy: " << d(m.EnergyEstimate) << " Wh (before conversion " << d(m.EnergyEstimateRaw)
      << ")\n"
      << "  Data volume: " << d(m.DataVolume) << " MB\n"
      << "  Precision: " << d(m.PrecisionEstimateA) << " and " << d(m.PrecisionEstimateB)
      << " cm/s\n"
      << "  Velocity limits: " << d(m.VelocityLimitA) << " and " << d(m.VelocityLimitB) << " m/s\n"
      << "  Duty: " << m.DutyEstimate << " %\n";
  // The two conditions exclude each other, so at most one of these lines closes the report.
  if (m.Family == 6) out << "  Byte rate: " << m.ByteRateEstimate << " bytes/s\n";
  if (m.Family == 2 || m.Family == 4) out << "  Profile extent: " << d(m.ProfileExtent) << " m\n";
}

}  // namespace velmora::cli
