#include "model/model_report.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/field_value.h"
#include "model/model_fields.h"
#include "model/rounding.h"
#include "model/unit_conversions.h"
#include "platform/ole_date.h"

namespace velmora {

std::string FormatDouble(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // Plain decimals read better than exponents; both read back exactly.
  const double magnitude = std::fabs(value);
  const bool plain = magnitude == 0.0 || (magnitude >= 1e-5 && magnitude < 1e15);
  char text[400];
  const auto result = plain
                          ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed)
                          : std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string FormatDate(double date) {
  DateParts p;
  if (!SplitOleDate(date, p)) return FormatDouble(date);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour,
                p.minute, p.second);
  return text;
}

namespace {

constexpr double kDecimalScale[5] = {1.0, 10.0, 100.0, 1000.0, 10000.0};

int FigureDecimals(int decimals) {
  return decimals > 4 ? 4 : decimals;
}

// To `decimals` decimals without trailing zeros, whole numbers with halves
// away from zero as the model rounds them (the other figures come rounded,
// or as sums of rounded pieces, so their halves never arise).
std::string RoundedText(double value, int decimals) {
  // Past 1e15 a double holds hardly a decimal: the shortest form, an
  // exponent, says as much in fewer digits.
  if (std::fabs(value) >= 1e15) return FormatDouble(value);
  char text[400];
  const auto result =
      decimals == 0
          ? std::to_chars(text, text + sizeof text, std::round(value), std::chars_format::fixed, 0)
          : std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  std::string shown(text, result.ptr);
  if (shown.find('.') != std::string::npos) {
    shown.erase(shown.find_last_not_of('0') + 1);
    if (shown.back() == '.') shown.pop_back();
  }
  return shown == "-0" ? "0" : shown;
}

std::string WithUnit(std::string number, std::string_view unit) {
  if (!unit.empty()) {
    number += ' ';
    number += unit;
  }
  return number;
}

std::string NotDefined(double raw) {
  return "not defined by these settings (" + FormatDouble(raw) + ")";
}

// RoundHalfAway's result for a value that was not finite or lay beyond 32
// bits: the most negative 32-bit integer moved one step, either way (up
// for a large positive value, down and wrapped for NaN and the negative
// ones), times the step. A true value of that size is beyond what the
// field holds anyway.
bool IsRoundingFallback(double value, int decimals) {
  return std::round(std::fabs(value) * kDecimalScale[decimals]) == 2147483647.0;
}

}  // namespace

std::string FigureText(double value, int decimals, std::string_view unit) {
  if (!std::isfinite(value)) return NotDefined(value);
  const std::string number =
      decimals < 0 ? FormatDouble(value) : RoundedText(value, FigureDecimals(decimals));
  return WithUnit(number, unit);
}

std::string RoundedFigureText(double value, int decimals, std::string_view unit) {
  const int k = FigureDecimals(decimals < 0 ? 0 : decimals);
  if (!std::isfinite(value) || IsRoundingFallback(value, k)) return NotDefined(value);
  return WithUnit(RoundedText(value, k), unit);
}

std::string CountFigureText(double value, std::string_view unit) {
  if (!std::isfinite(value) || value == -2147483648.0) return NotDefined(value);
  return WithUnit(RoundedText(value, 0), unit);
}

std::string ModelValueText(const ModelField& field, const ModelFieldValue& value) {
  if (const auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&value)) {
    return field.date ? FormatDate(*d) : FormatDouble(*d);
  }
  const auto& ranges = std::get<std::array<double, 3>>(value);
  std::string text = FormatDouble(ranges[0]);
  text += ", ";
  text += FormatDouble(ranges[1]);
  text += ", ";
  text += FormatDouble(ranges[2]);
  return text;
}

const char* VerdictText(std::int32_t verdict) {
  switch (verdict) {
    case 0:
      return "no finding";
    case 1:
      return "warning";
    case -1:
      return "error";
    default:
      return "unknown verdict";
  }
}

namespace {

// The families whose estimates compute each figure; the others keep what
// an earlier update left, which says nothing about these settings.
bool HasEnergy(std::int32_t family) {
  return family != 6;
}
bool HasPrecision(std::int32_t family) {
  return family == 0 || family == 2 || family == 3 || family == 5;
}
bool HasVelocityLimits(const DeploymentModel& m) {
  return m.Family == 1 || m.Family == 6 ||
         ((m.Family == 2 || m.Family == 3) && m.VariantFlag6767 != 0);
}

void WriteInstrument(std::ostream& out, const DeploymentModel& m) {
  const auto d = [](double v) { return FormatDouble(v); };
  out << "Instrument: family " << m.Family << ", " << d(m.Frequency) << " Hz, " << m.BeamCount
      << " beams (head " << m.HeadBeamCount << ")";
  if (m.ExtraBeamFlag != 0) out << ", extra beam";
  if (m.VariantFlag4321 != 0) out << ", variant 4321";
  if (m.VariantFlag6767 != 0) out << ", fine variant 6767";
  if (m.VariantFlag5678 != 0) out << ", variant 5678";
  out << "\n";
  // The vertical figures are rounded to centimetres; the extent is a whole
  // number of vertical cells.
  const double vertical_cell = BeamToVertical(m.CellSize);
  const std::string extent = IsRoundingFallback(vertical_cell, 2)
                                 ? NotDefined(ProfileSpan(m, m.CellCount, m.CellSize))
                                 : FigureText(ProfileSpan(m, m.CellCount, m.CellSize), 2, "m");
  out << "Profile: " << m.CellCount << " cells of " << d(m.CellSize) << " m (vertical "
      << RoundedFigureText(vertical_cell, 2, "m") << "), blanking " << d(m.BlankingDistance)
      << " cm (vertical " << RoundedFigureText(BeamToVertical(m.BlankingDistance * 0.01), 2, "m")
      << "), vertical extent " << extent << "\n";
  if (m.VariantFlag6767 != 0) {
    out << "  Profile range: " << d(m.ProfileRange) << " m along the beam; vertical ranges "
        << d(m.VerticalRanges[0]) << ", " << d(m.VerticalRanges[1]) << ", "
        << d(m.VerticalRanges[2]) << " m (selector " << m.RangeModeSelector << ")\n";
  }
  out << "Timing: a profile every " << m.MeasurementInterval << " s, averaging "
      << m.AveragingInterval << " s, secondary interval " << m.SecondaryInterval << " s; "
      << m.PingCount << " pings, duty " << m.DutyPercent << " %\n";
  out << "Words: A " << m.TimingWordA << " = " << d(m.TimingDistanceA) << " cm, C " << m.TimingWordC
      << ", D " << m.TimingWordD << " = " << d(m.TimingDistanceD) << " cm, E " << m.TimingWordE
      << " = " << d(m.TimingDistanceE) << " cm, F " << m.TimingWordF << " = " << d(m.TimingValueF)
      << "\n";
  out << "Modes: mode word " << m.ModeWord << ", mode codes " << m.ModeCodeA << " and "
      << m.ModeCodeB << "\n";
  if (m.BurstSampling != 0) {
    out << "Burst sampling: " << m.BurstSampleCount << " samples at " << d(m.SampleRateValue)
        << " samples/s (rate setting " << m.RateSetting << ")\n";
  }
  // Only the families that have them; the others may keep a setting that the
  // defaults of another family left.
  const bool secondary_family = m.Family == 0 || m.Family == 2 || m.Family == 4 || m.Family == 5;
  if (m.SecondaryBurstEnabled != 0 && secondary_family) {
    out << "Secondary bursts: every " << m.SecondaryBurstIntervalMinutes << " min for "
        << m.SecondaryBurstDuration << " s, " << m.SecondaryPingCount << " pings\n";
  }
  if (m.SeriesMode != 0 && m.Family >= 2 && m.Family <= 5) {
    out << "Series bursts: " << m.SeriesSampleCount << " samples (rate code " << m.SeriesRateCode
        << ") every " << m.SeriesInterval << " s; cell " << d(m.SeriesBinSize) << " m, blanking "
        << d(m.SeriesBlanking) << " cm, depth " << d(m.SeriesDepth) << " m\n";
  }
  if (m.ScheduleMode != 0 && m.Family == 5) {
    out << "Schedule: from " << FormatDate(m.ScheduleStartDate) << " every " << m.ScheduleIntervalA
        << " s, from " << FormatDate(m.ScheduleEndDate) << " every " << m.ScheduleIntervalB
        << " s\n";
  }
}

void WriteFindings(std::ostream& out, const DeploymentModel& m) {
  const std::vector<FieldChange>& corrections = m.LastCorrections();
  if (corrections.empty()) {
    out << "Corrected: nothing\n";
  } else {
    out << "Corrected (before -> after):\n";
    const std::span<const ModelField> fields = ModelFields();
    for (const FieldChange& c : corrections) {
      const ModelField& field = fields[c.field];
      out << "  " << field.name << ": " << ModelValueText(field, c.before) << " -> "
          << ModelValueText(field, c.after) << "\n";
    }
  }
  out << "Check: " << VerdictText(m.LastVerdict()) << "\n";
  // The message keeps the carriage returns of its pieces as line breaks.
  std::string_view message = m.LastMessage();
  while (!message.empty()) {
    const std::size_t end = message.find('\r');
    out << "  " << message.substr(0, end) << "\n";
    if (end == std::string_view::npos) break;
    message.remove_prefix(end + 1);
  }
}

// Each figure with the precision of its field: energy in whole units, data
// volume and precision to 0.1, limits to 0.01; a figure these settings give
// no value says so.
void WriteEstimates(std::ostream& out, const DeploymentModel& m) {
  const char* const not_estimated = "not estimated for this family";
  out << "Estimates for " << FormatDouble(m.DeploymentDays) << " days from "
      << FormatDate(m.DefaultsTime) << ":\n";
  out << "  Energy: ";
  if (HasEnergy(m.Family)) {
    out << FigureText(m.EnergyEstimateRaw, 0, "Wh") << " over "
        << FigureText(m.DeploymentDays * 24.0, -1, "h") << ", mean power "
        << FigureText(m.PowerEstimate, -1, "W") << "; energy figure "
        << CountFigureText(m.EnergyEstimate, "") << "\n";
  } else {
    out << not_estimated << "\n";
  }
  out << "  Data volume: " << RoundedFigureText(m.DataVolume, 1, "MiB") << ", " << m.CellCount
      << " cells on " << m.BeamCount << " beams every " << m.MeasurementInterval << " s\n";
  if (m.Family == 6) {
    out << "  Byte rate: " << CountFigureText(m.ByteRateEstimate, "bytes/s") << "\n";
  }
  out << "  Duty: " << m.DutyEstimate << " %, from " << m.PingCount << " pings on " << m.BeamCount
      << " beams\n";
  out << "  Precision: ";
  if (HasPrecision(m.Family)) {
    out << RoundedFigureText(m.PrecisionEstimateA, 1, "cm/s") << " and "
        << RoundedFigureText(m.PrecisionEstimateB, 1, "cm/s") << ", from " << m.PingCount
        << " pings in " << m.AveragingInterval << " s of averaging at " << FormatDouble(m.Frequency)
        << " Hz\n";
  } else {
    out << not_estimated << "\n";
  }
  out << "  Velocity limits: ";
  if (HasVelocityLimits(m)) {
    out << RoundedFigureText(m.VelocityLimitA, 2, "m/s") << " and "
        << RoundedFigureText(m.VelocityLimitB, 2, "m/s") << ", from rate word "
        << (m.RateLimitFlag != 0 && m.Family != 1 && m.Family != 6 ? m.RateWordAlt : m.RateWord)
        << "\n";
  } else {
    out << not_estimated << "\n";
  }
  // Family 2: whole vertical cells of centimetres; family 4 adds the
  // vertical blanking in hundredths of its centimetres.
  if (m.Family == 2 || m.Family == 4) {
    const bool fallback =
        IsRoundingFallback(BeamToVertical(m.CellSize), 2) ||
        (m.Family == 4 && IsRoundingFallback(BeamToVertical(m.BlankingDistance), 2));
    out << "  Profile extent: "
        << (fallback ? NotDefined(m.ProfileExtent)
                     : FigureText(m.ProfileExtent, m.Family == 2 ? 2 : 4, "m"))
        << "\n";
  }
}

}  // namespace

void WriteModelText(std::ostream& out, const DeploymentModel& m) {
  WriteInstrument(out, m);
  WriteFindings(out, m);
  WriteEstimates(out, m);
}

}  // namespace velmora
