// Planning estimates of a deployment: power and energy, data volume,
// velocity precision and limits, duty figure and profile extent.
//
// Every expression keeps the grouping and left-to-right order of the
// instrument software's arithmetic; a regrouped sum or product changes the
// last bit, so nothing here may be simplified.
#include "model/planning_estimates.h"

#include <cmath>
#include <cstdint>

#include "format/recording_format.h"
#include "model/count_limits.h"
#include "model/deployment_model.h"
#include "model/frequency_bands.h"
#include "model/model_constants.h"
#include "model/model_rules.h"
#include "model/rounding.h"
#include "model/settings_tables.h"
#include "model/unit_conversions.h"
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

// Two-way travel time of sound over one metre, seconds: 1/750.
constexpr double kRangeTime = 1.0 / 750.0;
static_assert(kRangeTime == 0.0013333333333333333);

// A metre in coarse counts of the timing words (4096/9375 a centimetre).
constexpr double kCountsPerMetre = 16384.0 / 375.0;
static_assert(kCountsPerMetre == 43.690666666666665);

// Times in 32768ths of a second.
constexpr double kClockTick = 1.0 / 32768.0;
static_assert(kClockTick == 3.0517578125e-05);  // exact
constexpr double kLongLengthTime = 105.0 / 32768.0;
static_assert(kLongLengthTime == 0.003204345703125);  // exact
constexpr double kSpanFixedTime = 122.0 / 32768.0;
static_assert(kSpanFixedTime == 0.00372314453125);  // exact

// A fixed time above 106 counts, growing with the count below.
double LengthTerm(double x) {
  return x > 106.0 ? kLongLengthTime : (x + 122.0) * kClockTick;
}

// Settings every figure shares.
// Intervals are in seconds and at least 1.
struct Shared {
  std::int32_t beams = 0;        // with the extra beam of family 2
  double measurement = 1.0;      // measurement interval
  double averaging = 1.0;        // averaging interval
  double secondary = 1.0;        // secondary interval
  double burst_interval = 60.0;  // secondary burst interval
  double duty = 0.0;             // duty of the pings, a fraction
  double distance_a = 1.0;       // distance A, centimetres, at least 1
  double hours = 0.0;            // of the deployment
  double seconds = 0.0;          // of the deployment
  double averaged_hours = 0.0;   // hours spent averaging
  double burst_samples = 0.0;
  double sample_rate = 0.0;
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
               DutyPercentForPings(m, m.PingCount, Low16Signed(s.beams), m.ValueF128Flag))) *
           0.01;
  const double a = WordAToDistance(m, Signed(m.TimingWordA));
  s.distance_a = a > 1.0 ? a : 1.0;
  s.hours = m.DeploymentDays * 24.0;
  s.seconds = m.DeploymentDays * 86400.0;
  s.averaged_hours = (s.averaging / s.measurement) * s.hours;
  s.burst_samples = static_cast<double>(m.BurstSampleCount);
  s.sample_rate = m.SampleRateValue;
  return s;
}

// --- Schedule ---------------------------------------------------------------

// The same month and day one year on at midnight; 29 February becomes
// 28 February. False, and the date untouched, when it is no calendar date or
// the next year lies past the calendar's range.
bool MoveOneYearOn(double& date) {
  DateParts parts;
  if (!SplitOleDate(date, parts)) return false;
  const int day = parts.month == 2 && parts.day == 29 ? 28 : parts.day;
  return MakeOleDate(parts.year + 1, parts.month, day, 0, 0, 0, date);
}

constexpr double kWholeHourMargin = 1.0 / 172800.0;
static_assert(kWholeHourMargin == 5.787037037037037e-06);

}  // namespace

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
    // The small addend, 1/172800 of an hour, absorbs the rounding of a whole
    // number of hours.
    std::int32_t h = ToInt32(OleDateDifference(target, cur) * 24.0 + kWholeHourMargin);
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

namespace {

// --- Power and energy -------------------------------------------------------

// Family 0's ping power: 1/75 for each centimetre of distance A, times the
// receive factor.
constexpr double kFam0PowerPerCm = 1.0 / 75.0;
static_assert(kFam0PowerPerCm == 0.013333333333333334);

void FamilyZeroEnergy(DeploymentModel& m, const Shared& s) {
  const double ping_power =
      s.distance_a * kFam0PowerPerCm * TableFactor(kReceiveFactors, m.PowerLevelCode) + 0.43;
  double energy = ((1.0 - s.duty) * 0.06 + (0.5 / s.secondary) * 0.045 + ping_power * s.duty) *
                      s.averaged_hours +
                  s.hours * 0.0017;
  m.PowerEstimate = ping_power;
  if (m.ValueF128Flag != 0) {
    energy = energy * 4.0;
    m.PowerEstimate = m.PowerEstimate * 4.0;
  }
  if (m.SecondaryBurstEnabled != 0) {
    const double burst_duty =
        AsDouble(Low16Signed(DutyPercentForPings(m, Signed(m.SecondaryPingCount),
                                                 Low16Signed(s.beams), m.ValueF128Flag))) *
        0.01;
    // The bursts ping with the power before the factor 4.
    energy =
        energy + ((1.0 - burst_duty) * 0.06 + burst_duty * ping_power + 0.0225) *
                     ((static_cast<double>(m.SecondaryBurstDuration) / s.burst_interval) * s.hours);
  }
  m.EnergyEstimateRaw = energy;
  m.EnergyEstimate = AsDouble(ToInt32(2.0 * energy));
}

// Family 1's power terms for each count of word A and of the rate word.
constexpr double kFam1PowerPerWordA = 1.0 / 375000.0;
static_assert(kFam1PowerPerWordA == 2.666666666666667e-06);
constexpr double kFam1PowerPerRateWord = 1.0 / 480000.0;
static_assert(kFam1PowerPerRateWord == 2.0833333333333334e-06);

void FamilyOneEnergy(DeploymentModel& m, const Shared& s) {
  const double word_a = static_cast<double>(m.TimingWordA);
  // With a second rate word, word A is the mean of words A and B.
  const double mean_word_a =
      m.RateWordAlt == 0 ? word_a : (word_a + static_cast<double>(m.TimingWordB)) * 0.5;
  const double word_e = static_cast<double>(m.TimingWordE);
  // Word A (or the mean) against word E, doubled.
  double word_a_share = (mean_word_a * kFam1PowerPerWordA) * (32768.0 / word_e);
  word_a_share = word_a_share * 2.0;
  const double option_power = m.BurstOptionFlag == 1 ? 0.55 : 0.5;
  const double level_factor = m.PowerLevelCode > 1 ? 4.0 : 20.0;
  const double power =
      word_a_share * level_factor +
      ((((static_cast<double>(m.RateWord) * kFam1PowerPerRateWord + 0.0003) * 15237.12) / word_e +
        option_power) +
       s.sample_rate * 0.00409);
  double energy = 0.0;
  if (m.BurstSampling == 0) {
    m.PowerEstimate = power;
    energy = power * s.hours;
  } else {
    // Sampling for samples / rate seconds of each measurement interval, idle
    // for the rest but two seconds.
    const double samples = s.burst_samples;
    const double rate = s.sample_rate;
    m.PowerEstimate =
        power * (samples / rate) + ((s.measurement - samples / rate - 2.0) * 0.00135 + 0.8);
    energy = (s.hours / s.measurement) * m.PowerEstimate;
  }
  m.EnergyEstimateRaw = energy;
  m.EnergyEstimate = AsDouble(ToInt32(2.0 * energy));
}

// Terms shared by the ping and series models.
struct PingTerms {
  double eight_counts_time = 0.0;  // two-way travel time over 8 counts of Step64
  double eight_counts_m = 0.0;     // 8 counts of Step64, metres
  double blanking_m = 0.0;
};

// The energy of a ping over a stretch of water sums three times, weighted by
// 80, 140 and 197:
//   span time     two-way time over the blanking, the cells and one cell
//                 more, plus 8 counts and a fixed time;
//   sample time   the length term of the first cell and its blanking, plus
//                 the two-way time over the cells;
//   receive time  two-way time over the cells and 8 counts;
// and the transmit factor of the table times the two-way time over a cell.

// Power of one series burst, families 2, 3 and 5 in the coarse variant, for
// a series sampled `rate` times a second. Family 3 is the special case: a
// fixed 25 m of series blanking, and the bin energy weighed 4 times, not 3.
double SeriesBurstPower(const DeploymentModel& m, const PingTerms& pt, double rate) {
  const bool family3 = m.Family == 3;
  const double time_per_metre = kRangeTime;
  const double bin_m = m.SeriesBinSize;
  const double bin_blanking_m = family3 ? 25.0 : m.SeriesBlanking * 0.01;
  const double bin_blanking_counts = (bin_blanking_m + bin_m) * kCountsPerMetre;
  const double bin_time = bin_m * time_per_metre;
  const double span_time =
      (2.0 * bin_m + bin_blanking_m) * time_per_metre + pt.eight_counts_time + kSpanFixedTime;
  const double sample_time = LengthTerm(bin_blanking_counts) + bin_time;
  const double receive_time = (pt.eight_counts_m + bin_m) * time_per_metre;
  const double bin_energy = bin_time * TransmitFactor(m.Family, m.SeriesTableIndex) +
                            receive_time * 197.0 + sample_time * 140.0 + span_time * 80.0;
  const double pings = AsDouble(Signed(m.SecondaryPingCount));
  const double bin_weight = family3 ? 4.0 : 3.0;
  if (m.VariantFlag4321 == 0) return rate * 16.79 + bin_energy * (rate * pings * bin_weight) + 50.0;
  // This variant adds the energy over a span of Fam3Word450 bins and weighs
  // the bin energy one less.
  const double span_m = AsDouble(m.Fam3Word450) * bin_m;
  const double wide_span_time =
      (span_m + pt.blanking_m) * time_per_metre + pt.eight_counts_time + kSpanFixedTime;
  const double wide_bin_time = span_m * time_per_metre;
  const double wide_length_time = LengthTerm(bin_blanking_counts);
  return rate * 16.79 +
         (((span_m + pt.eight_counts_m) * time_per_metre * 197.0 +
           (wide_length_time + wide_bin_time) * 140.0 + wide_span_time * 80.0) *
              (rate * pings) +
          bin_energy * (rate * (bin_weight - 1.0) * pings)) +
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

// Two-way travel time over 8 metres, 8/750 s: over 8 counts of Step64 when
// multiplied by it.
constexpr double kEightCountsTime = 8.0 / 750.0;
static_assert(kEightCountsTime == 0.010666666666666666);
// The fine variant's power per centimetre of distance E a ping, and per
// cell a beam.
constexpr double kFinePowerPerDistanceE = 1.0 / 75000.0;
static_assert(kFinePowerPerDistanceE == 1.3333333333333333e-05);
constexpr double kFinePowerPerCell = OneUlpBelow(3.0 / 12500.0);
static_assert(kFinePowerPerCell == 0.00023999999999999998);
// Family 4's series and secondary bursts, per count of their words.
constexpr double kFam4SeriesPowerPerCount = 11.0 / 75000.0;
static_assert(kFam4SeriesPowerPerCount == 0.00014666666666666666);
constexpr double kFam4SecondaryPowerPerCount = 1.0 / 3750.0;
static_assert(kFam4SecondaryPowerPerCount == 0.0002666666666666667);
// The energy figure of families 3 and 5: 5/27 of the energy.
constexpr double kEnergyFigureShare = OneUlpAbove(5.0 / 27.0);
static_assert(kEnergyFigureShare == 0.1851851851851852);

void PingFamilyEnergy(DeploymentModel& m, const Shared& s, const ScheduleHours& schedule) {
  const std::int32_t family = m.Family;
  const bool fine = m.VariantFlag6767 != 0;
  const double time_per_metre = kRangeTime;
  const double cell_m = family == 4 ? m.TimingDistanceD * 0.01 : m.CellSize;
  PingTerms pt;
  pt.blanking_m = m.BlankingDistance * 0.01;
  const double blanking_m = pt.blanking_m;
  const double cells = AsDouble(m.CellCount);
  const double profile_m = cell_m * cells;
  const double transmit = TransmitFactor(family, m.PowerLevelCode);
  const double word_f = static_cast<double>(m.TimingWordF);
  const double pings = AsDouble(m.PingCount);
  const double beams = family == 4 ? 3.0 : AsDouble(s.beams);

  const double step64 = Step64(m);
  pt.eight_counts_time = step64 * kEightCountsTime;
  pt.eight_counts_m = step64 * 8.0;
  const double span_time =
      (profile_m + cell_m + blanking_m) * time_per_metre + pt.eight_counts_time + kSpanFixedTime;
  const double first_cell_counts = (cell_m + blanking_m) * kCountsPerMetre;
  const double sample_time = LengthTerm(first_cell_counts) + profile_m * time_per_metre;
  const double receive_time = (profile_m + pt.eight_counts_m) * time_per_metre;
  // A fixed draw once per secondary interval, none in family 4.
  const double per_secondary = family == 4 ? 0.0 : 55.6;

  // The power while averaging, then the mean power over a measurement
  // interval, in thousandths of the unit of PowerEstimate.
  double averaging = s.averaging;
  double ping_power = 0.0;
  double mean_power = 0.0;
  double series_power = 0.0;  // prepared only for the coarse variant of families 2, 3 and 5
  if (family == 5) {
    ping_power = ((((cell_m * time_per_metre * transmit) * (512.0 / word_f)) * beams * pings +
                   ((averaging / s.secondary) * per_secondary) / averaging) +
                  (profile_m + cell_m + blanking_m + 3.0) * time_per_metre * 1000.0) +
                 8596.48 / word_f + 50.0;
    mean_power = ping_power * averaging / s.measurement;
    if (!fine) series_power = SeriesBurstPower(m, pt, m.SeriesRateCode == 1 ? 2.0 : 1.0);
  } else if (fine) {
    // A second range doubles the pings.
    const double fine_pings = m.RateWordAlt != 0 ? 2.0 * pings : pings;
    const double distance_e_time =
        ((fine_pings * beams) * m.TimingDistanceE) * kFinePowerPerDistanceE;
    const double ping_energy =
        ((cell_m * time_per_metre * transmit + (profile_m * 2.2 * time_per_metre) * 197.0) *
             fine_pings * beams +
         distance_e_time * 470.0) *
        (512.0 / word_f);
    ping_power = ping_energy + ((averaging / s.secondary) * per_secondary) / averaging +
                 beams * (512.0 / word_f) * cells * kFinePowerPerCell * 197.0 + 8596.48 / word_f +
                 50.0;
    // Burst sampling: the burst's duration stands for the averaging interval.
    if (m.BurstSampling == 1) averaging = word_f * kWordFCount * s.burst_samples;
    mean_power = WithIdleTerm(ping_power * averaging / s.measurement, s.measurement, averaging);
  } else {
    const double ping_energy = cell_m * time_per_metre * transmit + receive_time * 197.0 +
                               sample_time * 140.0 + span_time * 80.0;
    ping_power = ping_energy * (512.0 / word_f) * beams * pings +
                 ((averaging / s.secondary) * per_secondary) / averaging + 8596.48 / word_f + 50.0;
    mean_power = WithIdleTerm(ping_power * averaging / s.measurement, s.measurement, averaging);
    if (family == 2 || family == 3) {
      series_power = SeriesBurstPower(m, pt, m.SeriesRateCode == 1 ? 2.0 : 1.0);
    }
  }
  // The schedule weighs the ping power alone, without the later factors.
  const double schedule_power = mean_power;

  if (family == 4 && m.SeriesMode != 0) {
    // Series bursts, and secondary bursts, each over its own interval.
    mean_power =
        mean_power + ((static_cast<double>(m.Fam4Word444) *
                           TransmitFactor(4, m.Fam4SeriesTableIndex) * kFam4SeriesPowerPerCount +
                       350.0) *
                      static_cast<double>(m.SeriesBurstDuration)) /
                         s.measurement;
    if (m.SecondaryBurstEnabled != 0) {
      mean_power = mean_power + ((AsDouble(Signed(m.SecondaryPingCount)) * transmit *
                                      AsDouble(Signed(m.AuxWord64)) * kFam4SecondaryPowerPerCount +
                                  350.0) *
                                 static_cast<double>(m.SecondaryBurstDuration)) /
                                    s.burst_interval;
    }
  }
  const bool series_family = family == 2 || family == 3 || family == 5;
  if (series_family && fine) mean_power = mean_power * 1.3;
  if (series_family && !fine && m.SeriesMode != 0) {
    if (m.SeriesSampleCount == 0) {
      mean_power = series_power;
    } else {
      // Over one series interval: the measurements that the series burst
      // leaves, idle time, and the burst of its samples plus 3 seconds.
      const std::int32_t rate = m.SeriesRateCode == 1 ? 2 : 1;
      const double series_seconds = AsDouble(DivOrZero(m.SeriesSampleCount, rate));
      const double burst_seconds = series_seconds + 3.0;
      const double intervals_taken = std::ceil((burst_seconds + averaging) / s.measurement);
      const double series_interval = AsDouble(m.SeriesInterval);
      const double measurements =
          (series_interval - intervals_taken * s.measurement) / s.measurement + 1.0;
      mean_power =
          (measurements * averaging * ping_power + measurements * 400.0) / series_interval +
          ((series_interval - measurements * averaging - burst_seconds) * 1.3) / series_interval +
          (burst_seconds * series_power) / series_interval;
    }
  }

  m.PowerEstimate = mean_power * 0.001;
  double energy = mean_power * s.hours * 0.001;
  m.EnergyEstimateRaw = energy;
  if (family == 5 && m.ScheduleMode != 0) {
    energy = (AsDouble(schedule.interval_b) * (ping_power * averaging) /
                  AtLeastOne(m.ScheduleIntervalB) +
              AsDouble(schedule.interval_a) * (ping_power * averaging) /
                  AtLeastOne(m.ScheduleIntervalA) +
              AsDouble(schedule.first) * schedule_power) *
             0.001;
  }
  if (family == 2 || family == 4) {
    m.EnergyEstimate = AsDouble(ToInt32(2.0 * energy));
  } else {
    m.EnergyEstimate = AsDouble(ToInt32(energy * kEnergyFigureShare));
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
  // The byte counts of a burst are 32-bit integer arithmetic, wrapping where
  // absurd counts make them overflow; they meet the doubles only as a whole.
  // Secondary bursts: a record per second of burst plus a 36-byte header.
  const auto secondary_bursts = [&] {
    const std::int32_t burst_bytes =
        AddWrap32(MulWrap32(RecordSize(kSecondaryBurstSample, m.BeamCount, m.CellCount),
                            static_cast<std::int32_t>(m.SecondaryBurstDuration)),
                  36);
    return AsDouble(burst_bytes) * (s.seconds / s.burst_interval);
  };
  // Series bursts: 24 bytes a sample plus a 60-byte header.
  const auto series_bursts = [&] {
    const std::int32_t burst_bytes = AddWrap32(MulWrap32(m.SeriesSampleCount, 24), 60);
    return (s.seconds / AsDouble(m.SeriesInterval)) * AsDouble(burst_bytes);
  };
  const double per_measurement = s.seconds / s.measurement;
  const bool fine = m.VariantFlag6767 != 0;
  double bytes = 0.0;
  switch (m.Family) {
    case 1: {
      const double single_cell_bytes = single_cell_record(kFam1Sample);
      if (m.BurstSampling == 0) {
        bytes = single_cell_bytes * s.sample_rate * s.seconds + (s.seconds / s.secondary) * 28.0;
      } else {
        const std::int32_t per_rate =
            DivOrZero(static_cast<std::int32_t>(m.BurstSampleCount), ToInt32(s.sample_rate));
        const std::int32_t headers = DivOrZero(per_rate, ToInt32(s.secondary)) + 1;
        bytes = AsDouble(headers) * per_measurement * 28.0 +
                single_cell_bytes * per_measurement * s.burst_samples;
      }
      break;
    }
    case 2:
      if (fine) {
        bytes = record(kProfileTwoArrays) * per_measurement;
        if (m.BurstSampling == 1) bytes = bytes * s.burst_samples;
      } else {
        bytes = record(kProfileShort) * per_measurement;
        if (m.SeriesMode != 0) bytes = bytes + series_bursts();
      }
      break;
    case 3:
      bytes = record(kProfileLong) * per_measurement;
      if (m.SeriesMode != 0) {
        if (m.SeriesSampleCount == 0) {
          bytes = (m.SeriesRateCode == 1 ? 2.0 : 1.0) * s.seconds * 24.0 + 60.0;
        } else {
          bytes = bytes + series_bursts();
        }
      }
      break;
    case 4:
      bytes = record(kFam4Profile) * per_measurement;
      if (m.SeriesMode != 0) {
        // A 16-bit count plus 34 cannot overflow 32 bits.
        bytes = bytes + AsDouble(static_cast<std::int32_t>(m.CellCount) + 34) * per_measurement;
      }
      break;
    case 5:
      if (m.ScheduleMode != 0) {
        bytes = record(kProfileLongAlt) *
                (AsDouble(schedule.interval_b) * 3600.0 / AtLeastOne(m.ScheduleIntervalB) +
                 AsDouble(schedule.interval_a) * 3600.0 / AtLeastOne(m.ScheduleIntervalA) +
                 AsDouble(schedule.first) * 3600.0 / s.measurement);
      } else {
        bytes = record(kProfileLongAlt) * per_measurement;
      }
      if (m.SecondaryBurstEnabled != 0) bytes = bytes + secondary_bursts();
      break;
    case 6:
      m.ByteRateEstimate = ToInt32(single_cell_record(kFam6Sample) * s.sample_rate);
      break;
    default:  // family 0 and any value outside 1 to 6
      bytes = record(kFam0Profile) * per_measurement;
      if (m.ValueF128Flag != 0) bytes = bytes * 4.0;
      if (m.SecondaryBurstEnabled != 0) bytes = bytes + secondary_bursts();
      break;
  }
  return bytes;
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
  const double ping_time =
      burst_time ? static_cast<double>(m.TimingWordF) * kWordFCount * s.burst_samples : s.averaging;
  const double precision = 843.75 / (std::sqrt(AsDouble(m.PingCount) * ping_time) * s.distance_a);
  switch (m.Family) {
    case 0:
      m.PrecisionEstimateA = precision;
      m.PrecisionEstimateB = precision * 1.7;
      break;
    case 1:
    case 6:
      break;  // these families keep their figures
    case 2:
    case 3:
      m.PrecisionEstimateA = WithBandFactor(precision * 1.93, m.Frequency);
      m.PrecisionEstimateB = WithBandFactor(precision * 0.64, m.Frequency);
      break;
    case 5: {
      const bool low = BandOf(m.Frequency) < FrequencyBand::From210kHz;
      m.PrecisionEstimateA = low ? precision * 7.72 * 2.5 : precision * 7.72;
      m.PrecisionEstimateB = low ? precision * 2.56 * 2.5 : precision * 2.56;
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
      const double rate_word =
          static_cast<double>(m.RateLimitFlag != 0 ? m.RateWordAlt : m.RateWord);
      const bool high = BandOf(m.Frequency) >= FrequencyBand::From1010kHz;
      const double k1 = high ? 2000000.0 : 1000000.0;
      const double k2 = high ? kFineVelocityScaleHigh : kFineVelocityScaleLow;
      const double limit = (k2 * 750.0 * 0.5) / (rate_word * k1);
      m.VelocityLimitA = limit;
      // Along the beam, slanted from the vertical.
      m.VelocityLimitB = limit / std::sin(BeamAngleRadians);
      break;
    }
    default:  // the other families, and any value outside 0 to 6, keep their limits
      break;
  }
}

// DataVolume counts units of 1048576 bytes.
constexpr double kMiBPerByte = 1.0 / 1048576.0;
static_assert(kMiBPerByte == 9.5367431640625e-07);  // exact

}  // namespace

void ComputeEstimates(DeploymentModel& m) {
  const Shared s = SharedValues(m);
  ScheduleHours schedule;
  if (m.Family == 5 && m.ScheduleMode != 0) schedule = CountScheduleHours(m);

  switch (m.Family) {
    case 1:
      FamilyOneEnergy(m, s);
      break;
    case 2:
    case 3:
    case 4:
    case 5:
      PingFamilyEnergy(m, s, schedule);
      break;
    case 6:
      break;  // no power figure for this family
    default:  // family 0 and any value outside 1 to 6
      FamilyZeroEnergy(m, s);
      break;
  }

  m.DataVolume = RoundHalfAway(ByteCount(m, s, schedule) * kMiBPerByte, 1);

  // Only families 2 and 4 have a profile extent; the others keep theirs.
  if (m.Family == 2) {
    m.ProfileExtent = ProfileSpan(m, m.CellCount, m.CellSize);
  } else if (m.Family == 4) {
    m.ProfileExtent =
        ProfileSpan(m, m.CellCount, m.CellSize) + BeamToVertical(m.BlankingDistance) * 0.01;
  }

  m.DutyEstimate = IsFine(m) ? Low16Signed(ScaledCeilCount(m, m.PingCount)) : m.DutyPercent;

  Precision(m, s);
  VelocityLimits(m);
  m.PrecisionEstimateA = RoundHalfAway(m.PrecisionEstimateA, 1);
  m.PrecisionEstimateB = RoundHalfAway(m.PrecisionEstimateB, 1);
  m.VelocityLimitA = RoundHalfAway(m.VelocityLimitA, 2);
  m.VelocityLimitB = RoundHalfAway(m.VelocityLimitB, 2);
}

}  // namespace velmora
