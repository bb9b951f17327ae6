// Planning estimates of a deployment: power and energy, data volume,
// velocity precision and limits, duty figure and profile extent.
//
// Every expression keeps the grouping and left-to-right order of the
// instrument software's arithmetic; a regrouped sum or product changes the
// last bit, so nothing here may be simplified.
#include <cmath>
#include <cstdint>

#include "format/recording_format.h"
#include "model/deployment_model.h"
#include "model/frequency_bands.h"
#include "model/rounding.h"
#include "platform/numeric.h"
#include "platform/ole_date.h"

namespace velmora {
namespace {

// Power tables indexed by a two-bit code.
constexpr double kReceiveFactors[4] = {1.2, 0.68, 0.23, 0.11};                // family 0
constexpr double kTransmitFactors24[4] = {20000.0, 10000.0, 2500.0, 1000.0};  // families 2, 4
constexpr double kTransmitFactors3[4] = {30000.0, 24000.0, 8700.0, 5400.0};
constexpr double kTransmitFactors5[4] = {60000.0, 30000.0, 10000.0, 3000.0};

// The codes come from two-bit fields, but a model can hold any value: an index
// outside the table contributes no power rather than reading past it.
double TableFactor(const double (&table)[4], std::int32_t index) {
  return index >= 0 && index < 4 ? table[index] : 0.0;
}

double TransmitFactor(std::int32_t family, std::int32_t index) {
  switch (family) {
    case 3:
      return TableFactor(kTransmitFactors3, index);
    case 5:
      return TableFactor(kTransmitFactors5, index);
    default:  // families 2 and 4; no other family asks
      return TableFactor(kTransmitFactors24, index);
  }
}

// Two-way travel time of sound over one metre, seconds.
constexpr double kRangeTime = 0.0013333333333333333;

// A fixed time above 106 counts, growing with the count below.
double LengthTerm(double x) {
  return x > 106.0 ? 0.003204345703125 : (x + 122.0) * 3.0517578125e-05;
}

// Settings every figure shares.
struct Shared {
  std::int32_t beams = 0;        // n
  double measurement = 1.0;      // M
  double averaging = 1.0;        // A
  double secondary = 1.0;        // S
  double burst_interval = 60.0;  // Q, seconds
  double duty = 0.0;             // d
  double distance_a = 1.0;       // dA, centimetres
  double hours = 0.0;            // H
  double seconds = 0.0;          // Hs
  double averaged_hours = 0.0;   // HA
  double burst_samples = 0.0;    // b
  double sample_rate = 0.0;      // r
};

double AtLeastOne(std::uint16_t v) {
  return v < 1 ? 1.0 : static_cast<double>(v);
}

Shared SharedValues(const DeploymentModel& m) {
  Shared s;
  s.beams = m.BeamCount;
  if (m.Family == 2 && m.ExtraBeamFlag != 0) s.beams += 1;
  s.measurement = AtLeastOne(m.MeasurementInterval);
  s.averaging = AtLeastOne(m.AveragingInterval);
  s.secondary = AtLeastOne(m.SecondaryInterval);
  s.burst_interval = AtLeastOne(m.SecondaryBurstIntervalMinutes) * 60.0;
  s.duty = AsDouble(Low16Signed(
               m.DutyPercentForPings(m.PingCount, Low16Signed(s.beams), m.ValueF128Flag))) *
           0.01;
  const double a = m.WordAToDistance(Signed(m.TimingWordA));
  s.distance_a = a > 1.0 ? a : 1.0;
  s.hours = m.DeploymentDays * 24.0;
  s.seconds = m.DeploymentDays * 86400.0;
  s.averaged_hours = (s.averaging / s.measurement) * s.hours;
  s.burst_samples = static_cast<double>(m.BurstSampleCount);
  s.sample_rate = m.SampleRateValue;
  return s;
}

// --- Schedule ---------------------------------------------------------------

// Whole hours of the schedule: the first segment, then those that ended a
// period of interval A and those that ended a period of interval B.
struct ScheduleHours {
  std::int32_t first = 0;       // h0
  std::int32_t interval_a = 0;  // hA, segments that ran to an end
  std::int32_t interval_b = 0;  // hB, segments that ran to a start
};

// The same month and day one year on at midnight; 29 February becomes
// 28 February. False, and the date untouched, when it is no calendar date or
// the next year lies past the calendar's range.
bool MoveOneYearOn(double& date) {
  DateParts parts;
  if (!SplitOleDate(date, parts)) return false;
  const int day = parts.month == 2 && parts.day == 29 ? 28 : parts.day;
  return MakeOleDate(parts.year + 1, parts.month, day, 0, 0, 0, date);
}

ScheduleHours CountScheduleHours(const DeploymentModel& m) {
  ScheduleHours hours;
  DateParts today;
  double cur = 0.0;
  // A defaults time that is no calendar date leaves no schedule to walk.
  if (!SplitOleDate(m.DefaultsTime, today) ||
      !MakeOleDate(today.year, today.month, today.day, 0, 0, 0, cur)) {
    return hours;
  }
  double next_start = m.ScheduleStartDate;
  double next_end = m.ScheduleEndDate;
  std::int32_t left = MulWrap32(ToInt32(m.DeploymentDays), 24);
  bool start_is_next = true;
  while (left > 0) {
    const bool to_start = CompareOleDates(cur, next_start) < 0 && start_is_next;
    double& target = to_start ? next_start : next_end;
    // The small addend absorbs the rounding of a whole number of hours.
    std::int32_t h = ToInt32(OleDateDifference(target, cur) * 24.0 + 5.787037037037037e-06);
    if (h > left) h = left;
    cur = target;
    left = SubWrap32(left, h);
    if (hours.first == 0) {
      hours.first = h;
    } else if (to_start) {
      hours.interval_b = AddWrap32(hours.interval_b, h);
    } else {
      hours.interval_a = AddWrap32(hours.interval_a, h);
    }
    start_is_next = !to_start;
    // Every pass moves one of the two dates a year on, so the walk ends at the
    // latest when a date can no longer move (past the year 9999, or no date).
    if (!MoveOneYearOn(target)) break;
  }
  return hours;
}

// --- Power and energy -------------------------------------------------------

void FamilyZeroEnergy(DeploymentModel& m, const Shared& s) {
  const double p =
      s.distance_a * 0.013333333333333334 * TableFactor(kReceiveFactors, m.PowerLevelCode) + 0.43;
  double e = ((1.0 - s.duty) * 0.06 + (0.5 / s.secondary) * 0.045 + p * s.duty) * s.averaged_hours +
             s.hours * 0.0017;
  m.PowerEstimate = p;
  if (m.ValueF128Flag != 0) {
    e = e * 4.0;
    m.PowerEstimate = m.PowerEstimate * 4.0;
  }
  if (m.SecondaryBurstEnabled != 0) {
    const double d2 = AsDouble(Low16Signed(m.DutyPercentForPings(
                          Signed(m.SecondaryPingCount), Low16Signed(s.beams), m.ValueF128Flag))) *
                      0.01;
    e = e + ((1.0 - d2) * 0.06 + d2 * p + 0.0225) *
                ((static_cast<double>(m.SecondaryBurstDuration) / s.burst_interval) * s.hours);
  }
  m.EnergyEstimateRaw = e;
  m.EnergyEstimate = AsDouble(ToInt32(2.0 * e));
}

void FamilyOneEnergy(DeploymentModel& m, const Shared& s) {
  const double word_a = static_cast<double>(m.TimingWordA);
  const double x =
      m.RateWordAlt == 0 ? word_a : (word_a + static_cast<double>(m.TimingWordB)) * 0.5;
  const double e = static_cast<double>(m.TimingWordE);
  double t = (x * 2.666666666666667e-06) * (32768.0 / e);
  t = t * 2.0;
  const double c = m.BurstOptionFlag == 1 ? 0.55 : 0.5;
  const double k = m.PowerLevelCode > 1 ? 4.0 : 20.0;
  const double w =
      t * k +
      ((((static_cast<double>(m.RateWord) * 2.0833333333333334e-06 + 0.0003) * 15237.12) / e + c) +
       s.sample_rate * 0.00409);
  double energy = 0.0;
  if (m.BurstSampling == 0) {
    m.PowerEstimate = w;
    energy = w * s.hours;
  } else {
    const double b = s.burst_samples;
    const double r = s.sample_rate;
    m.PowerEstimate = w * (b / r) + ((s.measurement - b / r - 2.0) * 0.00135 + 0.8);
    energy = (s.hours / s.measurement) * m.PowerEstimate;
  }
  m.EnergyEstimateRaw = energy;
  m.EnergyEstimate = AsDouble(ToInt32(2.0 * energy));
}

// Terms shared by the ping and series models.
struct PingTerms {
  double s16 = 0.0;
  double s8 = 0.0;
  double blanking = 0.0;  // B, metres
};

// Power of one series burst, families 2 and 3 in the coarse variant.
double SeriesBurstPower(const DeploymentModel& m, const PingTerms& pt, double s) {
  const double u = kRangeTime;
  const double w = m.SeriesBinSize;
  const double wb = m.Family == 2 ? m.SeriesBlanking * 0.01 : 25.0;
  const double x2 = (wb + w) * 43.690666666666665;
  const double w1 = w * u;
  const double t4 = (2.0 * w + wb) * u + pt.s16 + 0.00372314453125;
  const double t5 = LengthTerm(x2) + w1;
  const double t6 = (pt.s8 + w) * u;
  const double ew =
      w1 * TransmitFactor(m.Family, m.SeriesTableIndex) + t6 * 197.0 + t5 * 140.0 + t4 * 80.0;
  const double sp = AsDouble(Signed(m.SecondaryPingCount));
  const double e = m.Family == 2 ? 3.0 : 4.0;
  if (m.VariantFlag4321 == 0) return s * 16.79 + ew * (s * sp * e) + 50.0;
  const double q = AsDouble(m.Fam3Word450) * w;
  const double t7 = (q + pt.blanking) * u + pt.s16 + 0.00372314453125;
  const double t8 = q * u;
  const double t9 = LengthTerm(x2);
  return s * 16.79 +
         (((q + pt.s8) * u * 197.0 + (t9 + t8) * 140.0 + t7 * 80.0) * (s * sp) +
          ew * (s * (e - 1.0) * sp)) +
         50.0;
}

// Receiver idle power between measurements, added when the averaging leaves
// part of the measurement interval free.
double WithIdleTerm(double x, double measurement, double averaging) {
  if (measurement - averaging == 1.0) return x + 50.0 / measurement;
  if (measurement > averaging) {
    return x + ((measurement - averaging - 1.0) * 1.3 + 400.0) / measurement;
  }
  return x;
}

void PingFamilyEnergy(DeploymentModel& m, const Shared& s, const ScheduleHours& schedule) {
  const std::int32_t family = m.Family;
  const bool fine = m.VariantFlag6767 != 0;
  const double u = kRangeTime;
  const double cs = family == 4 ? m.TimingDistanceD * 0.01 : m.CellSize;
  PingTerms pt;
  pt.blanking = m.BlankingDistance * 0.01;
  const double b = pt.blanking;
  const double cells = AsDouble(m.CellCount);
  const double l = cs * cells;
  const double t_power = TransmitFactor(family, m.PowerLevelCode);
  const double f = static_cast<double>(m.TimingWordF);
  const double pings = AsDouble(m.PingCount);
  const double n = family == 4 ? 3.0 : AsDouble(s.beams);

  const double g64 = 750.0 / (m.Frequency * 0.01568627450980392);
  pt.s16 = g64 * 0.010666666666666666;
  pt.s8 = g64 * 8.0;
  const double t1 = (l + cs + b) * u + pt.s16 + 0.00372314453125;
  const double x1 = (cs + b) * 43.690666666666665;
  const double t2 = LengthTerm(x1) + l * u;
  const double t3 = (l + pt.s8) * u;
  const double c0 = family == 4 ? 0.0 : 55.6;

  double a = s.averaging;
  double pw = 0.0;
  double x = 0.0;
  double zw = 0.0;  // prepared only in the coarse branch of families 2 and 3
  if (family == 5) {
    pw = ((((cs * u * t_power) * (512.0 / f)) * n * pings + ((a / s.secondary) * c0) / a) +
          (l + cs + b + 3.0) * u * 1000.0) +
         8596.48 / f + 50.0;
    x = pw * a / s.measurement;
  } else if (fine) {
    const double p2 = m.RateWordAlt != 0 ? 2.0 * pings : pings;
    const double e4 = ((p2 * n) * m.TimingDistanceE) * 1.3333333333333333e-05;
    const double r =
        ((cs * u * t_power + (l * 2.2 * u) * 197.0) * p2 * n + e4 * 470.0) * (512.0 / f);
    pw = r + ((a / s.secondary) * c0) / a +
         n * (512.0 / f) * cells * 0.00023999999999999998 * 197.0 + 8596.48 / f + 50.0;
    // Burst sampling: the burst's duration stands for the averaging interval.
    if (m.BurstSampling == 1) a = f * 0.001953125 * s.burst_samples;
    x = WithIdleTerm(pw * a / s.measurement, s.measurement, a);
  } else {
    const double k = cs * u * t_power + t3 * 197.0 + t2 * 140.0 + t1 * 80.0;
    pw = k * (512.0 / f) * n * pings + ((a / s.secondary) * c0) / a + 8596.48 / f + 50.0;
    x = WithIdleTerm(pw * a / s.measurement, s.measurement, a);
    if (family == 2 || family == 3) {
      zw = SeriesBurstPower(m, pt, m.SeriesRateCode == 1 ? 2.0 : 1.0);
    }
  }
  // The schedule weighs the ping power alone, without the later factors.
  const double x_schedule = x;

  if (family == 4 && m.SeriesMode != 0) {
    x = x + ((static_cast<double>(m.Fam4Word444) * TransmitFactor(4, m.Fam4SeriesTableIndex) *
                  0.00014666666666666666 +
              350.0) *
             static_cast<double>(m.SeriesBurstDuration)) /
                s.measurement;
    if (m.SecondaryBurstEnabled != 0) {
      x = x + ((AsDouble(Signed(m.SecondaryPingCount)) * t_power * AsDouble(Signed(m.AuxWord64)) *
                    0.0002666666666666667 +
                350.0) *
               static_cast<double>(m.SecondaryBurstDuration)) /
                  s.burst_interval;
    }
  }
  const bool series_family = family == 2 || family == 3 || family == 5;
  if (series_family && fine) x = x * 1.3;
  if (series_family && !fine && m.SeriesMode != 0) {
    if (m.SeriesSampleCount == 0) {
      x = zw;
    } else {
      const std::int32_t rate = m.SeriesRateCode == 1 ? 2 : 1;
      const double bs = AsDouble(DivOrZero(m.SeriesSampleCount, rate));
      const double b3 = bs + 3.0;
      const double c = std::ceil((b3 + a) / s.measurement);
      const double i = AsDouble(m.SeriesInterval);
      const double h = (i - c * s.measurement) / s.measurement + 1.0;
      x = (h * a * pw + h * 400.0) / i + ((i - h * a - b3) * 1.3) / i + (b3 * zw) / i;
    }
  }

  m.PowerEstimate = x * 0.001;
  double energy = x * s.hours * 0.001;
  m.EnergyEstimateRaw = energy;
  if (family == 5 && m.ScheduleMode != 0) {
    energy = (AsDouble(schedule.interval_b) * (pw * a) / AtLeastOne(m.ScheduleIntervalB) +
              AsDouble(schedule.interval_a) * (pw * a) / AtLeastOne(m.ScheduleIntervalA) +
              AsDouble(schedule.first) * x_schedule) *
             0.001;
  }
  if (family == 2 || family == 4) {
    m.EnergyEstimate = AsDouble(ToInt32(2.0 * energy));
  } else {
    m.EnergyEstimate = AsDouble(ToInt32(energy * 0.1851851851851852));
  }
}

// --- Data volume ------------------------------------------------------------

double ByteCount(DeploymentModel& m, const Shared& s, const ScheduleHours& schedule) {
  const auto record = [&m](std::uint8_t id) {
    return AsDouble(RecordSize(id, m.BeamCount, m.CellCount));
  };
  const auto single_cell_record = [&m](std::uint8_t id) {
    return AsDouble(RecordSize(id, m.BeamCount, 1));
  };
  // Secondary bursts: a record per second of burst plus a 36-byte header.
  const auto secondary_bursts = [&] {
    return (record(0x80) * static_cast<double>(m.SecondaryBurstDuration) + 36.0) *
           (s.seconds / s.burst_interval);
  };
  const auto series_bursts = [&] {
    return (s.seconds / AsDouble(m.SeriesInterval)) * (AsDouble(m.SeriesSampleCount) * 24.0 + 60.0);
  };
  const double per_measurement = s.seconds / s.measurement;
  const bool fine = m.VariantFlag6767 != 0;
  double v = 0.0;
  switch (m.Family) {
    case 1: {
      const double r1 = single_cell_record(0x10);
      if (m.BurstSampling == 0) {
        v = r1 * s.sample_rate * s.seconds + (s.seconds / s.secondary) * 28.0;
      } else {
        const std::int32_t per_rate =
            DivOrZero(static_cast<std::int32_t>(m.BurstSampleCount), ToInt32(s.sample_rate));
        const std::int32_t headers = DivOrZero(per_rate, ToInt32(s.secondary)) + 1;
        v = AsDouble(headers) * per_measurement * 28.0 + r1 * per_measurement * s.burst_samples;
      }
      break;
    }
    case 2:
      if (fine) {
        v = record(0x2A) * per_measurement;
        if (m.BurstSampling == 1) v = v * s.burst_samples;
      } else {
        v = record(0x21) * per_measurement;
        if (m.SeriesMode != 0) v = v + series_bursts();
      }
      break;
    case 3:
      v = record(0x20) * per_measurement;
      if (m.SeriesMode != 0) {
        if (m.SeriesSampleCount == 0) {
          v = (m.SeriesRateCode == 1 ? 2.0 : 1.0) * s.seconds * 24.0 + 60.0;
        } else {
          v = v + series_bursts();
        }
      }
      break;
    case 4:
      v = record(0x40) * per_measurement;
      if (m.SeriesMode != 0) v = v + (AsDouble(m.CellCount) + 34.0) * per_measurement;
      break;
    case 5:
      if (m.ScheduleMode != 0) {
        v = record(0x24) *
            (AsDouble(schedule.interval_b) * 3600.0 / AtLeastOne(m.ScheduleIntervalB) +
             AsDouble(schedule.interval_a) * 3600.0 / AtLeastOne(m.ScheduleIntervalA) +
             AsDouble(schedule.first) * 3600.0 / s.measurement);
      } else {
        v = record(0x24) * per_measurement;
      }
      if (m.SecondaryBurstEnabled != 0) v = v + secondary_bursts();
      break;
    case 6:
      m.ByteRateEstimate = ToInt32(single_cell_record(0x51) * s.sample_rate);
      break;
    default:  // family 0 and any value outside 1 to 6
      v = record(0x01) * per_measurement;
      if (m.ValueF128Flag != 0) v = v * 4.0;
      if (m.SecondaryBurstEnabled != 0) v = v + secondary_bursts();
      break;
  }
  return v;
}

// --- Precision and velocity limits ------------------------------------------

// Frequency factor of families 2 and 3; 2 is applied as a sum.
double WithBandFactor(double v, double frequency) {
  const FrequencyBand band = BandOf(frequency);
  if (band >= FrequencyBand::From1010kHz) return v;
  if (band >= FrequencyBand::From610kHz) return v + v;
  if (band >= FrequencyBand::From410kHz) return v * 3.33;
  return v * 5.0;
}

void Precision(DeploymentModel& m, const Shared& s) {
  const bool burst_time = (m.Family == 2 || m.Family == 3 || m.Family == 4) &&
                          m.VariantFlag6767 != 0 && m.BurstSampling == 1;
  const double t0 =
      burst_time ? static_cast<double>(m.TimingWordF) * 0.001953125 * s.burst_samples : s.averaging;
  const double p0 = 843.75 / (std::sqrt(AsDouble(m.PingCount) * t0) * s.distance_a);
  switch (m.Family) {
    case 0:
      m.PrecisionEstimateA = p0;
      m.PrecisionEstimateB = p0 * 1.7;
      break;
    case 1:
    case 6:
      break;  // these families keep their figures
    case 2:
    case 3:
      m.PrecisionEstimateA = WithBandFactor(p0 * 1.93, m.Frequency);
      m.PrecisionEstimateB = WithBandFactor(p0 * 0.64, m.Frequency);
      break;
    case 5: {
      const bool low = BandOf(m.Frequency) < FrequencyBand::From210kHz;
      m.PrecisionEstimateA = low ? p0 * 7.72 * 2.5 : p0 * 7.72;
      m.PrecisionEstimateB = low ? p0 * 2.56 * 2.5 : p0 * 2.56;
      break;
    }
    default:  // family 4 and any value outside 0 to 6, unlike family 0
      m.PrecisionEstimateA = 0.0;
      m.PrecisionEstimateB = 0.0;
      break;
  }
}

void VelocityLimits(DeploymentModel& m) {
  switch (m.Family) {
    case 1:
      m.VelocityLimitA = 1500.0 / (static_cast<double>(m.RateWord) * 50.0);
      m.VelocityLimitB = m.VelocityLimitA * 3.5;
      break;
    case 6:
      m.VelocityLimitA = 1500.0 / (static_cast<double>(m.RateWord) * 40.0);
      m.VelocityLimitB = m.VelocityLimitA * 3.5;
      break;
    case 2:
    case 3: {
      if (m.VariantFlag6767 == 0) break;
      const double w = static_cast<double>(m.RateLimitFlag != 0 ? m.RateWordAlt : m.RateWord);
      const bool high = BandOf(m.Frequency) >= FrequencyBand::From1010kHz;
      const double k1 = high ? 2000000.0 : 1000000.0;
      const double k2 = high ? 111111.11111111111 : 55555.555555555555;
      const double r = (k2 * 750.0 * 0.5) / (w * k1);
      m.VelocityLimitA = r;
      // Along the beam, 25 degrees from the vertical.
      m.VelocityLimitB = r / std::sin(0.4363323129985824);
      break;
    }
    default:  // the other families, and any value outside 0 to 6, keep their limits
      break;
  }
}

}  // namespace

void DeploymentModel::ComputeEstimates() {
  const Shared s = SharedValues(*this);
  ScheduleHours schedule;
  if (Family == 5 && ScheduleMode != 0) schedule = CountScheduleHours(*this);

  switch (Family) {
    case 1:
      FamilyOneEnergy(*this, s);
      break;
    case 2:
    case 3:
    case 4:
    case 5:
      PingFamilyEnergy(*this, s, schedule);
      break;
    case 6:
      break;  // no power figure for this family
    default:  // family 0 and any value outside 1 to 6
      FamilyZeroEnergy(*this, s);
      break;
  }

  DataVolume = RoundHalfAway(ByteCount(*this, s, schedule) * 9.5367431640625e-07, 1);

  // Only families 2 and 4 have a profile extent; the others keep theirs.
  if (Family == 2) {
    ProfileExtent = ProfileSpan(CellCount, CellSize);
  } else if (Family == 4) {
    ProfileExtent = ProfileSpan(CellCount, CellSize) + BeamToVertical(BlankingDistance) * 0.01;
  }

  DutyEstimate = IsFine() ? Low16Signed(ScaledCeilCount(PingCount)) : DutyPercent;

  Precision(*this, s);
  VelocityLimits(*this);
  PrecisionEstimateA = RoundHalfAway(PrecisionEstimateA, 1);
  PrecisionEstimateB = RoundHalfAway(PrecisionEstimateB, 1);
  VelocityLimitA = RoundHalfAway(VelocityLimitA, 2);
  VelocityLimitB = RoundHalfAway(VelocityLimitB, 2);
}

}  // namespace velmora
