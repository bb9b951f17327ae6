// The planning estimates. Every expected figure is a literal, compared by its
// bits: a regrouped sum or a wrong constant shows up in the last bit. The
// figures of the family 0, 1, 2 (with its series), 4 and 5 settings below were
// worked out term by term from the formulas apart from this code; the rest are
// the values the code gives. The comments give the simple derivations, in
// the names of the code's terms (ping_power, mean_power, series_power, ...);
// a volume is in units of 1048576 bytes, rounded to 0.1.
#include "model/planning_estimates.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "model/deployment_model.h"
#include "model/model_invariants.h"
#include "model/model_test_context.h"
#include "platform/ole_date.h"
#include "test_support.h"

namespace velmora {
namespace {

double Date(int year, int month, int day, int hour = 0, int minute = 0) {
  double date = 0.0;
  EXPECT_TRUE(MakeOleDate(year, month, day, hour, minute, 0, date));
  return date;
}

class PlanningEstimates : public testing::Test {
 protected:
  DeploymentModel m{DeploymentModel::Zeroed{}, test::AnyContext()};
};

// --- Family 0 ---------------------------------------------------------------

TEST_F(PlanningEstimates, Family0EnergyVolumeAndPrecision) {
  m.Family = 0;
  m.Frequency = 1000000.0;
  m.TimingWordA = 42;  // 50 cm: floor(0.012 x 42 x 100)
  m.PowerLevelCode = 1;
  m.PingCount = 2;
  m.BeamCount = 3;
  m.MeasurementInterval = 600;
  m.AveragingInterval = 60;
  m.SecondaryInterval = 0;  // counts as 1
  m.DeploymentDays = 30.0;
  m.SecondaryBurstEnabled = 1;
  m.SecondaryPingCount = 4;
  m.SecondaryBurstDuration = 20;
  m.SecondaryBurstIntervalMinutes = 720;
  m.DutyPercent = 37;
  m.VelocityLimitA = 1.234;  // not computed in this family, but rounded

  // ping_power = 50 cm x 1/75 x 0.68 + 0.43 = 0.8833333333333334,
  // on duties of 9 % (2 pings) and 17 % (4 secondary pings) on 3 beams, or 33 % and
  // 67 % with the flag. Records of 3 x 3 + 32 = 41 bytes, rounded up to 42: 4320
  // profiles (x 4 with the flag) and 60 secondary bursts of 42 x 20 + 36 bytes.
  // precision = 843.75 / (sqrt(2 x 60) x 50) = 1.54, x 1.7 = 2.62, whatever the flag.
  const struct {
    std::int32_t flag;
    double power, energy_raw, energy, volume;
  } cases[] = {
      // 181440 + 52560 bytes.
      {0, 0.8833333333333334, 12.573355555555558, 25.0, 0.2},
      // ping_power x 4; 725760 + 52560 bytes; the secondary term takes
      // ping_power before the x 4.
      {1, 3.5333333333333337, 107.11697777777779, 214.0, 0.7000000000000001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "flag " << c.flag);
    m.ValueF128Flag = c.flag;
    ComputeEstimates(m);
    EXPECT_SAME_DOUBLE(m.PowerEstimate, c.power);
    EXPECT_SAME_DOUBLE(m.EnergyEstimateRaw, c.energy_raw);
    EXPECT_SAME_DOUBLE(m.EnergyEstimate, c.energy);  // 2 x E, truncated
    EXPECT_SAME_DOUBLE(m.DataVolume, c.volume);
    EXPECT_SAME_DOUBLE(m.PrecisionEstimateA, 1.5);
    EXPECT_SAME_DOUBLE(m.PrecisionEstimateB, 2.6);
    EXPECT_EQ(m.DutyEstimate, 37);
  }
  EXPECT_SAME_DOUBLE(m.VelocityLimitA, 1.23);
}

TEST_F(PlanningEstimates, Family0RoundingOfPrecisionAndVolume) {
  // One ping over one second with a distance A below 1 cm: precision = 843.75.
  m.Family = 0;
  m.Frequency = 1000000.0;
  m.PingCount = 1;
  m.AveragingInterval = 1;
  // 2048-byte records (3 x 672 + 32), 86400 / 75 = 1152 of them: 2.25 x 1048576 bytes.
  m.BeamCount = 672;
  m.MeasurementInterval = 75;
  m.DeploymentDays = 1.0;
  ComputeEstimates(m);
  EXPECT_SAME_DOUBLE(m.PrecisionEstimateA, 843.8000000000001);
  EXPECT_SAME_DOUBLE(m.PrecisionEstimateB, 1434.4);
  EXPECT_SAME_DOUBLE(m.DataVolume, 2.3000000000000003);
}

TEST_F(PlanningEstimates, FamilyValuesOutsideTheRange) {
  // Power and volume as family 0, precision figures 0.0.
  m.Frequency = 1000000.0;
  m.TimingWordA = 42;  // 50 cm
  m.PingCount = 2;
  m.BeamCount = 3;
  m.MeasurementInterval = 600;
  m.AveragingInterval = 60;
  m.DeploymentDays = 30.0;
  const struct {
    std::int32_t family;
    double precision_a, precision_b;
  } cases[] = {{0, 1.5, 2.6}, {7, 0.0, 0.0}, {-1, 0.0, 0.0}, {INT32_MIN, 0.0, 0.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.family);
    m.Family = c.family;
    m.PrecisionEstimateA = m.PrecisionEstimateB = 5.0;
    ComputeEstimates(m);
    // ping_power = 50 x 1/75 x 1.2 + 0.43 = 1.23; with a duty of 9 %, energy =
    // (0.91 x 0.06 + 0.5 x 0.045 + 1.23 x 0.09) x 72 h + 720 h x 0.0017 = 14.7456.
    EXPECT_SAME_DOUBLE(m.PowerEstimate, 1.23);
    EXPECT_SAME_DOUBLE(m.EnergyEstimateRaw, 14.7456);
    EXPECT_SAME_DOUBLE(m.DataVolume, 0.2);  // 42 bytes x 4320 profiles
    EXPECT_SAME_DOUBLE(m.PrecisionEstimateA, c.precision_a);
    EXPECT_SAME_DOUBLE(m.PrecisionEstimateB, c.precision_b);
  }
}

TEST_F(PlanningEstimates, PowerLevelOutsideTheTableAddsNoReceivePower) {
  // Any family value outside 1 to 6 takes the family-0 model.
  for (const std::int32_t family : {0, 7, -1}) {
    for (const std::int32_t code : {4, -1, INT32_MIN, INT32_MAX}) {
      SCOPED_TRACE(testing::Message() << "family " << family << " code " << code);
      m.Family = family;
      m.TimingWordA = 42;
      m.Frequency = 1000000.0;
      m.PowerLevelCode = code;
      ComputeEstimates(m);
      EXPECT_SAME_DOUBLE(m.PowerEstimate, 0.43);
    }
  }
  m.Family = 0;
  m.PowerLevelCode = 3;
  ComputeEstimates(m);
  EXPECT_SAME_DOUBLE(m.PowerEstimate, 0.5033333333333333);  // 50 x 1/75 x 0.11 + 0.43
}

// --- Family 1 ---------------------------------------------------------------

TEST_F(PlanningEstimates, Family1ContinuousAndBurstSampling) {
  m.Family = 1;
  m.TimingWordA = 51;
  m.TimingWordB = 61;
  m.RateWordAlt = 1;      // word A counts as the mean of words A and B
  m.TimingWordE = 40000;  // read unsigned
  m.RateWord = 50;
  m.BurstOptionFlag = 1;
  m.PowerLevelCode = 2;
  m.SampleRateValue = 14.5;
  m.BurstSampleCount = 300;
  m.BeamCount = 3;
  m.MeasurementInterval = 900;
  m.SecondaryInterval = 3;
  m.DeploymentDays = 10.0;
  m.PrecisionEstimateA = 0.123456;  // left to this family's previous value

  // Continuous: power = word_a_share x 4.0 + (rate term / 40000 + 0.55 + 14.5 x
  // 0.00409) with word_a_share = 56 x 1/375000 x (32768 / 40000), doubled;
  // energy = power x 240 h.
  // Records of 4 x 3 + 12 = 24 bytes with one cell.
  m.BurstSampling = 0;
  ComputeEstimates(m);
  EXPECT_SAME_DOUBLE(m.PowerEstimate, 0.6104376293333335);
  EXPECT_SAME_DOUBLE(m.EnergyEstimateRaw, 146.50503104000003);
  EXPECT_SAME_DOUBLE(m.EnergyEstimate, 293.0);
  // 24 bytes x 14.5 a second x 864000 s + 288000 headers x 28 = 308736000 bytes.
  EXPECT_SAME_DOUBLE(m.DataVolume, 294.40000000000003);
  EXPECT_SAME_DOUBLE(m.PrecisionEstimateA, 0.1);

  // Bursts: power x (300 / 14.5) + ((900 - 300 / 14.5 - 2) x 0.00135 + 0.8);
  // energy = (240 h / 900) x that.
  m.BurstSampling = 1;
  ComputeEstimates(m);
  EXPECT_SAME_DOUBLE(m.PowerEstimate, 14.614113020689658);
  EXPECT_SAME_DOUBLE(m.EnergyEstimateRaw, 3.897096805517242);
  EXPECT_SAME_DOUBLE(m.EnergyEstimate, 7.0);
  // (300 / trunc(14.5)) / 3 + 1 = 8 headers per measurement:
  // 8 x 960 x 28 + 24 x 960 x 300 = 7127040 bytes.
  EXPECT_SAME_DOUBLE(m.DataVolume, 6.800000000000001);

  EXPECT_SAME_DOUBLE(m.VelocityLimitA, 0.6);  // 1500 / (50 x 50)
  EXPECT_SAME_DOUBLE(m.VelocityLimitB, 2.1);  // x 3.5
}

TEST_F(PlanningEstimates, Family1BurstRateBelowOneCountsNoSamplesPerRate) {
  // trunc(0.5) is 0: the integer division by it gives 0, one header per measurement.
  m.Family = 1;
  m.BurstSampling = 1;
  m.SampleRateValue = 0.5;
  m.BurstSampleCount = 10;
  m.BeamCount = 3;
  m.MeasurementInterval = 60;
  m.DeploymentDays = 1.0;
  ComputeEstimates(m);
  // 1440 x 28 + 24 x 1440 x 10 = 385920 bytes; 21 headers would give 1.1.
  EXPECT_SAME_DOUBLE(m.DataVolume, 0.4);
}

// --- Families 2 to 4 --------------------------------------------------------

class PlanningEstimatesCoarseFamily2 : public PlanningEstimates {
 protected:
  PlanningEstimatesCoarseFamily2() {
    m.Family = 2;
    m.Frequency = 1000000.0;
    m.TimingWordA = 42;  // 50 cm
    m.CellSize = 0.5;
    m.BlankingDistance = 44.0;
    m.CellCount = 17;
    m.TimingWordF = 300;
    m.PingCount = 5;
    m.BeamCount = 3;
    m.ExtraBeamFlag = 1;  // four beams in the power model
    m.PowerLevelCode = 1;
    m.MeasurementInterval = 600;
    m.AveragingInterval = 120;
    m.SecondaryInterval = 60;
    m.SeriesTableIndex = 2;
    m.SeriesRateCode = 1;
    m.SeriesInterval = 10000;
    m.SeriesBinSize = 0.5;
    m.SeriesBlanking = 50.0;
    m.SecondaryPingCount = 2;
    m.DeploymentDays = 70.0;
    m.DutyPercent = 12;
  }
};

TEST_F(PlanningEstimatesCoarseFamily2, PingPowerWithIdleTerm) {
  ComputeEstimates(m);
  // mean_power = ping_power x 120 / 600 + ((600 - 120 - 1) x 1.3 + 400) / 600;
  // energy = mean_power x 1680 h x 0.001.
  EXPECT_SAME_DOUBLE(m.PowerEstimate, 0.10383316719999999);
  EXPECT_SAME_DOUBLE(m.EnergyEstimateRaw, 174.43972089599998);
  EXPECT_SAME_DOUBLE(m.EnergyEstimate, 348.0);

  // 3 x 3 x 17 + 32 bytes per profile with the beam count as stored, rounded up
  // to 186: 186 x 10080 profiles = 1874880 bytes.
  EXPECT_SAME_DOUBLE(m.DataVolume, 1.8);
  EXPECT_SAME_DOUBLE(m.ProfileExtent, 7.65);  // 0.45 m vertical x 17
  // precision = 843.75 / (sqrt(5 x 120) x 50) = 0.703; the factor 2 at 1 MHz is a sum:
  // 0.703 x 1.93 x 2 = 2.71 and 0.703 x 0.64 x 2 = 0.90.
  EXPECT_SAME_DOUBLE(m.PrecisionEstimateA, 2.7);
  EXPECT_SAME_DOUBLE(m.PrecisionEstimateB, 0.9);
  EXPECT_EQ(m.DutyEstimate, 12);
}

TEST_F(PlanningEstimatesCoarseFamily2, SeriesBursts) {
  m.SeriesMode = 1;
  m.SeriesSampleCount = 1025;  // 512 samples at rate code 1
  ComputeEstimates(m);
  // burst_seconds = 515, intervals_taken = ceil(635 / 600) = 2,
  // measurements = (10000 - 1200) / 600 + 1:
  // mean_power = (measurements x 120 x ping_power + measurements x 400) / 10000
  //     + ((10000 - measurements x 120 - 515) x 1.3) / 10000 + (515 x series_power) / 10000.
  EXPECT_SAME_DOUBLE(m.PowerEstimate, 0.10389722142513541);
  EXPECT_SAME_DOUBLE(m.EnergyEstimate, 349.0);
  // 1874880 bytes of profiles + 604.8 series x (1025 x 24 + 60) = 16789248 bytes.
  EXPECT_SAME_DOUBLE(m.DataVolume, 16.0);

  // Without series samples the series burst power is the whole figure:
  // series_power = 2 x 16.79 + bin_energy x (2 x 2 x 3) + 50.
  m.SeriesSampleCount = 0;
  ComputeEstimates(m);
  EXPECT_SAME_DOUBLE(m.PowerEstimate, 0.12196034156249999);
}

TEST_F(PlanningEstimates, Family3SeriesWithoutSamplesAndVariant4321) {
  m.Family = 3;
  m.Frequency = 500000.0;
  m.VariantFlag4321 = 1;
  m.CellSize = 1.0;
  m.BlankingDistance = 100.0;
  m.CellCount = 15;
  m.TimingWordF = 512;
  m.PingCount = 4;
  m.BeamCount = 3;
  m.MeasurementInterval = 60;
  m.AveragingInterval = 300;
  m.SecondaryInterval = 100;
  m.SeriesMode = 1;
  m.SeriesSampleCount = 0;
  m.SeriesRateCode = 0;
  m.SeriesTableIndex = 3;
  m.SeriesBinSize = 0.4;
  m.SeriesBlanking = 999.0;  // family 3 uses 25.0 instead
  m.Fam3Word450 = 5;
  m.SecondaryPingCount = 2;
  m.DeploymentDays = 2.0;
  ComputeEstimates(m);

  // The series_power of the variant alone, over a span of 5 x 0.4 m.
  EXPECT_SAME_DOUBLE(m.PowerEstimate, 0.11232973302083335);
  EXPECT_SAME_DOUBLE(m.EnergyEstimateRaw, 5.391827185);  // x 48 h
  EXPECT_SAME_DOUBLE(m.EnergyEstimate, 0.0);             // 5.39 x 5/27
  EXPECT_SAME_DOUBLE(m.DataVolume, 4.0);                 // the series stream alone:
                                                         // 172800 x 24 + 60 bytes
  EXPECT_SAME_DOUBLE(m.ProfileExtent, 0.0);

  // precision = 843.75 / (sqrt(4 x 300) x 1) = 24.36, x 1.93 x 3.33 and x 0.64 x 3.33.
  EXPECT_SAME_DOUBLE(m.PrecisionEstimateA, 156.5);
  EXPECT_SAME_DOUBLE(m.PrecisionEstimateB, 51.900000000000006);

  m.SeriesRateCode = 1;  // two samples a second
  ComputeEstimates(m);
  EXPECT_SAME_DOUBLE(m.DataVolume, 7.9);  // 2 x 172800 x 24 + 60 bytes
  m.SeriesRateCode = 0;

  // With samples, the series stream adds to the profiles (3 x 3 x 15 + 120 = 255 bytes,
  // rounded up to 256): 256 x 2880 + 192 x (100 x 24 + 60) = 1209600 bytes.
  m.SeriesSampleCount = 100;
  m.SeriesInterval = 900;
  ComputeEstimates(m);
  EXPECT_SAME_DOUBLE(m.DataVolume, 1.2000000000000002);
}

TEST_F(PlanningEstimates, FineVariantPerFamily) {
  // Six pings on 64-sample bursts of 32 s: the averaging becomes 256 / 512 x 64,
  // with the idle term ((300 - 32 - 1) x 1.3 + 400) / 300; families 2 and 3 end
  // with x 1.3.
  const struct {
    std::int32_t family;
    double power, energy, precision_a;
  } cases[] = {
      {2, 0.1275945504888889, 18.0, 166.20000000000002},  // the fourth beam counts
      {3, 0.10772040008888892, 1.0, 166.20000000000002},  // energy x 5/27
      // Three beams, the cell from distance D, no draw per secondary interval.
      {4, 0.1993392293333333, 28.0, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "family " << c.family);
    m.Family = c.family;
    m.VariantFlag6767 = 1;
    m.Frequency = 1200000.0;
    m.ExtraBeamFlag = 1;
    m.BeamCount = 3;
    m.CellSize = 0.2;
    m.TimingDistanceD = 175.0;
    m.CellCount = 30;
    m.BlankingDistance = 20.0;
    m.TimingDistanceE = 2000.0;
    m.TimingWordF = 256;
    m.TimingValueF = 256.0;
    m.PingCount = 3;
    m.RateWordAlt = 40;  // pings doubled
    m.PowerLevelCode = 2;
    m.BurstSampling = 1;
    m.BurstSampleCount = 64;  // a burst of 256 / 512 x 64 = 32 s
    m.MeasurementInterval = 300;
    m.AveragingInterval = 60;
    m.SecondaryInterval = 30;
    m.DeploymentDays = 3.0;
    ComputeEstimates(m);

    EXPECT_SAME_DOUBLE(m.PowerEstimate, c.power);
    EXPECT_SAME_DOUBLE(m.EnergyEstimate, c.energy);
    // Precision over the burst, not the averaging interval:
    // 843.75 / sqrt(3 x 32) x 1.93 = 166.2.
    EXPECT_SAME_DOUBLE(m.PrecisionEstimateA, c.precision_a);
    // ceil(((512 / 256) x 3) x 2.4390243902439024) = 15.
    EXPECT_EQ(m.DutyEstimate, 15);
  }
}

TEST_F(PlanningEstimates, FineFamily2VelocityLimitsAndVolume) {
  m.Family = 2;
  m.VariantFlag6767 = 1;
  m.BeamCount = 3;
  m.CellCount = 30;
  m.CellSize = 0.25;
  m.MeasurementInterval = 300;
  m.BurstSampleCount = 64;
  m.DeploymentDays = 3.0;
  m.RateWord = 30;
  m.RateWordAlt = 40;
  // limit = (k2 x 750 x 0.5) / (rate_word x k1) and limit / sin(25 degrees), with
  // k1 = 2000000 or 1000000 and k2 = 1000000/9 or 500000/9 by band; 4 x 3 x 30 + 56
  // = 416 bytes per profile, 864 profiles = 359424 bytes, x 64 in bursts.
  const struct {
    double frequency;
    std::int32_t limit_flag, burst;
    double limit_a, limit_b, volume;
  } cases[] = {
      // (111111.11111111111 x 375) / (40 x 2000000) = 0.5208; / 0.4226 = 1.2324.
      {1200000.0, 1, 1, 0.52, 1.23, 21.900000000000002},
      // (111111.11111111111 x 375) / (30 x 2000000) = 0.6944; / 0.4226 = 1.6432.
      {1010000.0, 0, 0, 0.6900000000000001, 1.6400000000000001, 0.30000000000000004},
      // (55555.555555555555 x 375) / (30 x 1000000): the same; burst 2 is not 1.
      {1000000.0, 0, 2, 0.6900000000000001, 1.6400000000000001, 0.30000000000000004},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frequency << " Hz");
    m.Frequency = c.frequency;
    m.RateLimitFlag = c.limit_flag;
    m.BurstSampling = c.burst;
    ComputeEstimates(m);
    EXPECT_SAME_DOUBLE(m.VelocityLimitA, c.limit_a);
    EXPECT_SAME_DOUBLE(m.VelocityLimitB, c.limit_b);
    EXPECT_SAME_DOUBLE(m.DataVolume, c.volume);
    EXPECT_SAME_DOUBLE(m.ProfileExtent, 6.9);  // 0.23 m vertical x 30
  }
}

TEST_F(PlanningEstimates, Family4SeriesAndSecondaryBursts) {
  m.Family = 4;
  m.Frequency = 600000.0;
  m.BeamCount = 4;            // the power model counts three beams
  m.TimingDistanceD = 150.0;  // cell of 1.5 m in the power model
  m.CellSize = 2.0;           // the profile extent takes the cell size
  m.BlankingDistance = 50.0;
  m.CellCount = 12;
  m.TimingWordF = 400;
  m.PingCount = 3;
  m.PowerLevelCode = 3;
  m.MeasurementInterval = 1200;
  m.AveragingInterval = 1199;  // one second left: the short idle term
  m.SecondaryInterval = 10;
  m.SeriesMode = 1;
  m.Fam4SeriesTableIndex = 1;
  m.Fam4Word444 = 107;
  m.SeriesBurstDuration = 30;
  m.SecondaryBurstEnabled = 1;
  m.SecondaryPingCount = 5;
  m.AuxWord64 = 4;
  m.SecondaryBurstDuration = 20;
  m.SecondaryBurstIntervalMinutes = 60;
  m.DeploymentDays = 4.0;
  m.PrecisionEstimateA = 5.0;
  m.PrecisionEstimateB = 5.0;
  ComputeEstimates(m);

  // mean_power = ping_power x 1199 / 1200 + 50 / 1200
  //     + ((107 x 10000 x 11/75000 + 350) x 30) / 1200
  //     + ((5 x 1000 x 4 x 1/3750 + 350) x 20) / 3600.
  EXPECT_SAME_DOUBLE(m.PowerEstimate, 0.24322854717282405);
  EXPECT_SAME_DOUBLE(m.EnergyEstimateRaw, 23.34994052859111);  // x 96 h
  EXPECT_SAME_DOUBLE(m.EnergyEstimate, 46.0);

  // 3 x 4 x 12 + 30 bytes per profile, plus 12 + 34 for the series:
  // 220 x 288 = 63360 bytes.
  EXPECT_SAME_DOUBLE(m.DataVolume, 0.1);
  // 1.81 m vertical x 12 + 45.32 cm vertical x 0.01.
  EXPECT_SAME_DOUBLE(m.ProfileExtent, 22.173199999999998);
  EXPECT_SAME_DOUBLE(m.PrecisionEstimateA, 0.0);
  EXPECT_SAME_DOUBLE(m.PrecisionEstimateB, 0.0);
}

TEST_F(PlanningEstimates, Family4SecondaryCountsReadSigned) {
  m.Family = 4;
  m.Frequency = 600000.0;
  m.TimingWordF = 512;
  m.MeasurementInterval = 100;
  m.AveragingInterval = 100;  // no idle term
  m.SeriesMode = 1;
  m.SecondaryBurstEnabled = 1;
  m.SecondaryBurstDuration = 10;
  m.SecondaryPingCount = 0xFFFF;  // -1
  m.AuxWord64 = 0xFFFE;           // -2
  m.DeploymentDays = 1.0;
  ComputeEstimates(m);
  // No cells and no pings: the ping power is the fixed part alone,
  // 8596.48 / 512 + 50 = 66.79, and the series burst is of 0 s. The secondary
  // bursts add ((-1 x 20000 x -2 x 1/3750 + 350) x 10) / 60 = 60.11.
  EXPECT_SAME_DOUBLE(m.PowerEstimate, 0.1269011111111111);
}

// --- Family 5 and the schedule ---------------------------------------------

class PlanningEstimatesFamily5 : public PlanningEstimates {
 protected:
  PlanningEstimatesFamily5() {
    m.Family = 5;
    m.Frequency = 300000.0;
    m.TimingWordA = 44;  // floor(44 x 2.288818359375) = 100 cm
    m.CellSize = 2.0;
    m.CellCount = 25;
    m.BlankingDistance = 100.0;
    m.TimingWordF = 1000;
    m.PingCount = 3;
    m.BeamCount = 3;
    m.PowerLevelCode = 1;
    m.MeasurementInterval = 3600;
    m.AveragingInterval = 120;
    m.SecondaryInterval = 60;
    m.DeploymentDays = 5.5;
  }
};

// ping_power = (((2 x kRangeTime x 30000) x (512 / 1000)) x 3 x 3
//      + ((120 / 60) x 55.6) / 120) + (50 + 2 + 1 + 3) x kRangeTime x 1000
//      + 8596.48 / 1000 + 50, summed in that order, with kRangeTime = 1/750 s
// the two-way travel time over a metre; mean_power = ping_power x 120 / 3600. Records of 3 x 3 x 25
// + 120, rounded up to 346 bytes.
TEST_F(PlanningEstimatesFamily5, PingPowerPrecisionAndFineFactor) {
  ComputeEstimates(m);
  EXPECT_SAME_DOUBLE(m.PowerEstimate, 0.016760993777777778);
  EXPECT_SAME_DOUBLE(m.EnergyEstimateRaw, 2.2124511786666665);  // x 132 h
  EXPECT_SAME_DOUBLE(m.EnergyEstimate, 0.0);                    // x 5/27
  EXPECT_SAME_DOUBLE(m.DataVolume, 0.0);                        // 346 x 132 bytes
  // precision = 843.75 / (sqrt(3 x 120) x 100) = 0.4447, x 7.72 and x 2.56.
  EXPECT_SAME_DOUBLE(m.PrecisionEstimateA, 3.4000000000000004);
  EXPECT_SAME_DOUBLE(m.PrecisionEstimateB, 1.1);

  m.Frequency = 200000.0;  // the low band's x 2.5; the power does not read the frequency
  ComputeEstimates(m);
  EXPECT_SAME_DOUBLE(m.PrecisionEstimateA, 8.6);
  EXPECT_SAME_DOUBLE(m.PrecisionEstimateB, 2.8000000000000003);

  m.VariantFlag6767 = 1;
  ComputeEstimates(m);
  EXPECT_SAME_DOUBLE(m.PowerEstimate, 0.021789291911111112);  // mean_power x 1.3

  m.VariantFlag6767 = 0;
  m.SecondaryBurstEnabled = 1;
  m.SecondaryBurstDuration = 10;
  m.SecondaryBurstIntervalMinutes = 30;
  ComputeEstimates(m);
  // 346 x 132 + (42 x 10 + 36) x 264 bursts = 166056 bytes.
  EXPECT_SAME_DOUBLE(m.DataVolume, 0.2);
}

// Series bursts in family 5 take the series burst power of family 2: the
// blanking of the settings (bin_blanking_m = 200 cm x 0.01) and the bin energy
// weighed 3 times, with the family's transmit table (10000 at index 2). With a
// series cell of 1 m and one sample a second: series_power = 16.79 +
// bin_energy x (1 x 2 x 3) + 50, worked out term by term.
TEST_F(PlanningEstimatesFamily5, SeriesBurstsTakeTheBlankingOfTheSettings) {
  m.SeriesMode = 1;
  m.SeriesSampleCount = 0;
  m.SeriesBinSize = 1.0;
  m.SeriesBlanking = 200.0;
  m.SeriesTableIndex = 2;
  m.SecondaryPingCount = 2;
  ComputeEstimates(m);
  // mean_power = series_power alone; the fixed blanking of family 3 (25 m, weight 4) would give
  // 0.20983021302083332, and no series power at all 0.0.
  EXPECT_SAME_DOUBLE(m.PowerEstimate, 0.159350159765625);
  EXPECT_SAME_DOUBLE(m.EnergyEstimateRaw, 21.0342210890625);  // x 132 h

  // With samples: burst_seconds = 103, intervals_taken = ceil(223 / 3600) = 1,
  // measurements = (7200 - 3600) / 3600 + 1:
  // mean_power = (measurements x 120 x ping_power + measurements x 400) / 7200
  //     + ((7200 - measurements x 120 - 103) x 1.3) / 7200 + (103 x series_power) / 7200.
  m.SeriesSampleCount = 100;
  m.SeriesInterval = 7200;
  ComputeEstimates(m);
  EXPECT_SAME_DOUBLE(m.PowerEstimate, 0.020389766896647135);
  EXPECT_SAME_DOUBLE(m.EnergyEstimateRaw, 2.691449230357422);

  // The fine variant has no series bursts: only its factor 1.3.
  m.VariantFlag6767 = 1;
  ComputeEstimates(m);
  EXPECT_SAME_DOUBLE(m.PowerEstimate, 0.021789291911111112);
}

// The schedule's whole hours: `first` (the first segment), `interval_a` (the
// segments that ran to an end) and `interval_b` (those that ran to a start).
// With the schedule, energy = (interval_b x ping_power x 120 / 1 + interval_a x
// ping_power x 120 / 30 + first x mean_power) x 0.001, and the bytes are
// 346 x (interval_b x 3600 / 1 + interval_a x 3600 / 30 + first x 3600 /
// MeasurementInterval).
TEST_F(PlanningEstimatesFamily5, ScheduleSegments) {
  // From midnight of 11 January 2023: 8761 h to the start (first; 8760.99999999994
  // as a difference), 47 h to the end (interval_a), then toward the start a year
  // on, cut to the 72 h left of 370 days (interval_b).
  m.ScheduleMode = 1;
  m.DefaultsTime = Date(2023, 1, 11, 15, 30);
  m.DeploymentDays = 370.5;
  m.ScheduleStartDate = Date(2024, 1, 11, 1, 0);
  m.ScheduleEndDate = Date(2024, 1, 13);
  m.ScheduleIntervalA = 30;
  m.ScheduleIntervalB = 0;  // counts as 1
  const struct {
    std::int32_t fine;
    double energy_raw;
  } cases[] = {
      {0, 149.038756672},       // mean_power x 8892 h x 0.001
      {1, 193.75038367360003},  // with the factor 1.3, which the schedule leaves out
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "fine " << c.fine);
    m.VariantFlag6767 = c.fine;
    ComputeEstimates(m);
    EXPECT_SAME_DOUBLE(m.EnergyEstimate, 849.0);
    // 346 x (72 x 3600 + 47 x 120 + 8761) = 94665946 bytes.
    EXPECT_SAME_DOUBLE(m.DataVolume, 90.30000000000001);
    EXPECT_SAME_DOUBLE(m.EnergyEstimateRaw, c.energy_raw);
  }
}

TEST_F(PlanningEstimatesFamily5, ScheduleMoves29FebruaryTo28February) {
  // 24 h to 29 Feb (first), 30 h to 1 Mar 06:00 (interval_a), 8730 h to 28 Feb
  // 2025 (interval_b), 24 h to 1 Mar 2025 00:00 (interval_a), and the 792 h left
  // toward 28 Feb 2026 (interval_b).
  m.ScheduleMode = 1;
  m.DefaultsTime = Date(2024, 2, 28, 6, 0);
  m.ScheduleStartDate = Date(2024, 2, 29);
  m.ScheduleEndDate = Date(2024, 3, 1, 6, 0);
  m.ScheduleIntervalA = 30;
  m.DeploymentDays = 400.0;
  ComputeEstimates(m);
  EXPECT_SAME_DOUBLE(m.EnergyEstimate, 106418.0);
  // 346 x (9522 x 3600 + 54 x 120 + 24) = 11862853584 bytes.
  EXPECT_SAME_DOUBLE(m.DataVolume, 11313.300000000001);
}

TEST_F(PlanningEstimatesFamily5, ScheduleEndsWhereDatesCannotMove) {
  m.ScheduleMode = 1;
  m.ScheduleIntervalA = 30;
  m.MeasurementInterval = 1;  // so that every hour of the first segment shows in the volume
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    double now, start, end, days;
    double energy, volume;
  } cases[] = {
      // 24 h to 31 Dec 9999 (first), which cannot move to the year 10000:
      // 346 x 24 x 3600 = 29894400 bytes.
      {"calendar end", Date(9999, 12, 30, 12), Date(9999, 12, 31), Date(9999, 12, 31), 100.0, 268.0,
       28.5},
      {"no defaults time", nan, Date(2024, 1, 11), Date(2024, 1, 13), 5.0, 0.0, 0.0},
      // Never earlier than a start that is no date: every segment runs to an end,
      // 48 h (first) and 24 h (interval_a): 346 x (48 x 3600 + 24 x 120) = 60785280 bytes.
      {"no start", Date(2024, 1, 10), nan, Date(2024, 1, 12), 3.0, 545.0, 58.0},
      // The difference to an end that is no date truncates to INT32_MIN hours
      // (interval_a) after 24 h (first).
      {"no end", Date(2024, 1, 10), Date(2024, 1, 11), nan, 3.0, -799865510.0, -85032931.5},
      // The same date everywhere: a 0-hour first segment leaves `first` to the
      // next one; the start is never ahead, so every segment runs to an end: 8784 h
      // (first) and 816 h (interval_a), 346 x (8784 x 3600 + 816 x 120) =
      // 10975230720 bytes.
      {"one date", Date(2024, 1, 10), Date(2024, 1, 10), Date(2024, 1, 10), 400.0, 98456.0,
       10466.800000000001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m.DefaultsTime = c.now;
    m.ScheduleStartDate = c.start;
    m.ScheduleEndDate = c.end;
    m.DeploymentDays = c.days;
    ComputeEstimates(m);
    EXPECT_SAME_DOUBLE(m.EnergyEstimate, c.energy);
    EXPECT_SAME_DOUBLE(m.DataVolume, c.volume);
  }
}

// The walk shares the deployment's whole hours out among its segments, none
// negative, and ends for any duration: early only when the dates can no
// longer move (past the year 9999). The estimates over it stay in range.
TEST_F(PlanningEstimatesFamily5, ScheduleWalkSharesOutTheDeploymentsHours) {
  m.ScheduleMode = 1;
  m.DefaultsTime = Date(2024, 1, 10);
  m.ScheduleStartDate = Date(2024, 1, 11);
  m.ScheduleEndDate = Date(2024, 1, 13);
  const struct {
    double days;
    std::int64_t hours;  // whole days x 24, as 32-bit integers
    bool whole;          // the walk gets through all of them
  } cases[] = {
      {0.0, 0, true},        {-5.0, 0, true},
      {0.9, 0, true},        {1.0, 24, true},
      {2.5, 48, true},       {370.5, 8880, true},
      {3000.0, 72000, true}, {89478485.0, 2147483640, false},  // more than the calendar holds
      {1e300, 0, true},                                        // INT32_MIN days; x 24 wraps to 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.days);
    m.DeploymentDays = c.days;
    const ScheduleHours walked = CountScheduleHours(m);
    EXPECT_GE(walked.first, 0);
    EXPECT_GE(walked.interval_a, 0);
    EXPECT_GE(walked.interval_b, 0);
    const std::int64_t total = std::int64_t{walked.first} + walked.interval_a + walked.interval_b;
    if (c.whole) {
      EXPECT_EQ(total, c.hours);
    } else {
      EXPECT_GT(total, 0);
      EXPECT_LT(total, c.hours);
    }
    ComputeEstimates(m);
    test::ExpectRoundedFiguresInRange(m);
  }
}

// --- Family 6, duty and degenerate settings ---------------------------------

TEST_F(PlanningEstimates, Family6LimitsAndByteRateLeavePowerAlone) {
  m.Family = 6;
  m.RateWord = 25;
  m.SampleRateValue = 2.5;
  m.BeamCount = 3;
  m.PowerEstimate = 7.0;
  m.EnergyEstimate = 3.0;
  m.EnergyEstimateRaw = 5.0;
  m.DataVolume = 9.9;
  m.PrecisionEstimateA = 2.25;
  ComputeEstimates(m);
  EXPECT_SAME_DOUBLE(m.VelocityLimitA, 1.5);
  EXPECT_SAME_DOUBLE(m.VelocityLimitB, 5.25);
  EXPECT_EQ(m.ByteRateEstimate, 45);  // (4 x 3 + 6) x 2.5
  EXPECT_SAME_DOUBLE(m.PowerEstimate, 7.0);
  EXPECT_SAME_DOUBLE(m.EnergyEstimate, 3.0);
  EXPECT_SAME_DOUBLE(m.EnergyEstimateRaw, 5.0);
  EXPECT_SAME_DOUBLE(m.DataVolume, 0.0);
  EXPECT_SAME_DOUBLE(m.PrecisionEstimateA, 2.3000000000000003);  // rounded again
}

TEST_F(PlanningEstimates, DutyFigure) {
  const struct {
    std::int32_t fine;
    double frequency, value_f;
    std::int16_t pings;
    std::int16_t expected;
  } cases[] = {
      {0, 1000000.0, 256.0, 6, -7},       // DutyPercent as it is
      {1, 1000000.0, 256.0, 6, 60},       // ceil(12 x 5.0)
      {1, 1010000.0, 256.0, 6, 30},       // ceil(12 x 100/41)
      {1, 1000000.0, 1.0, 32767, -2560},  // 83883520, low 16 bits signed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fine << " " << c.frequency << " " << c.pings);
    m.Family = 2;
    m.DutyPercent = -7;
    m.VariantFlag6767 = c.fine;
    m.Frequency = c.frequency;
    m.TimingValueF = c.value_f;
    m.PingCount = c.pings;
    ComputeEstimates(m);
    EXPECT_EQ(m.DutyEstimate, c.expected);
  }
}

// The byte counts of the bursts are 32-bit integer sums and products, which
// wrap before they meet the double of the interval count.
TEST_F(PlanningEstimates, BurstByteCountsAreIntegerArithmetic) {
  // Family 0: a secondary burst sample of 3 x 32767 + 32 bytes, rounded up to
  // 98334; x 65535 wraps to
  // -2145615902, + 36. Half a day of one profile and one burst:
  // 98334 - 2145615866 = -2145517532 bytes (in doubles it would be 6444417024,
  // a volume of 6145.9).
  m.Family = 0;
  m.BeamCount = 32767;
  m.CellCount = 1;
  m.MeasurementInterval = 43200;
  m.SecondaryBurstEnabled = 1;
  m.SecondaryBurstIntervalMinutes = 720;
  m.SecondaryBurstDuration = 65535;
  m.DeploymentDays = 0.5;
  ComputeEstimates(m);
  EXPECT_SAME_DOUBLE(m.DataVolume, -2046.1000000000001);

  // Coarse family 2: 100000000 x 24 wraps to -1894967296, + 60; one series
  // interval and one profile of 3 x 3 x 1 + 32 = 42 bytes.
  DeploymentModel f2{DeploymentModel::Zeroed{}, test::AnyContext()};
  f2.Family = 2;
  f2.BeamCount = 3;
  f2.CellCount = 1;
  f2.MeasurementInterval = 43200;
  f2.SeriesMode = 1;
  f2.SeriesSampleCount = 100000000;
  f2.SeriesInterval = 43200;
  f2.DeploymentDays = 0.5;
  ComputeEstimates(f2);
  EXPECT_SAME_DOUBLE(f2.DataVolume, -1807.2);  // 42 - 1894967236 bytes
}

TEST_F(PlanningEstimates, DegenerateSettingsGiveDefinedResults) {
  // Zero frequency, zero TimingWordF, zero intervals: IEEE results, no guards.
  m.Family = 2;
  m.PingCount = 1;
  m.BeamCount = 3;
  m.DeploymentDays = 1.0;
  ComputeEstimates(m);
  EXPECT_SAME_DOUBLE(m.PowerEstimate, std::numeric_limits<double>::infinity());
  EXPECT_SAME_DOUBLE(m.EnergyEstimate, -2147483648.0);

  for (std::int32_t family = -1; family <= 7; ++family) {
    for (const std::int32_t fine : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "family " << family << " fine " << fine);
      DeploymentModel z{DeploymentModel::Zeroed{}, test::AnyContext()};
      z.Family = family;
      z.VariantFlag6767 = fine;
      z.ScheduleMode = 1;
      z.SeriesMode = 1;
      z.SecondaryBurstEnabled = 1;
      z.BurstSampling = 1;
      ComputeEstimates(z);

      // Extreme words and counts.
      DeploymentModel x{DeploymentModel::Zeroed{}, test::AnyContext()};
      x.Family = family;
      x.VariantFlag6767 = fine;
      x.Frequency = std::numeric_limits<double>::infinity();
      x.ScheduleMode = 1;
      x.SeriesMode = 1;
      x.SecondaryBurstEnabled = 0xFFFF;
      x.BurstSampling = 1;
      x.MeasurementInterval = x.AveragingInterval = x.SecondaryInterval = 0xFFFF;
      x.TimingWordA = x.TimingWordB = x.TimingWordE = x.TimingWordF = 0xFFFF;
      x.RateWord = x.RateWordAlt = x.AuxWord64 = x.SecondaryPingCount = 0xFFFF;
      x.Fam4Word444 = x.BurstSampleCount = x.SecondaryBurstDuration = 0xFFFF;
      x.PingCount = x.BeamCount = x.CellCount = INT16_MIN;
      x.PowerLevelCode = x.SeriesTableIndex = x.Fam4SeriesTableIndex = INT32_MIN;
      x.SeriesSampleCount = x.SeriesInterval = x.Fam3Word450 = INT32_MIN;
      x.SeriesRateCode = 1;
      x.SampleRateValue = -0.5;
      x.DeploymentDays = std::numeric_limits<double>::quiet_NaN();
      x.DefaultsTime = -1e308;
      ComputeEstimates(x);
    }
  }
}

}  // namespace
}  // namespace velmora
