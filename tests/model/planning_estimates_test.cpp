// The planning estimates. Each expected figure is written out from the
// formula, term by term in its own order, so that a regrouped expression or a
// wrong constant shows up in the last bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "model/deployment_model.h"
#include "model/model_test_context.h"
#include "model/rounding.h"
#include "platform/numeric.h"
#include "platform/ole_date.h"
#include "test_support.h"

namespace velmora {
namespace {

constexpr double kU = 0.0013333333333333333;
constexpr double kMiB = 9.5367431640625e-07;

double V(double x) {
  return x > 106.0 ? 0.003204345703125 : (x + 122.0) * 3.0517578125e-05;
}

double Date(int year, int month, int day, int hour = 0, int minute = 0) {
  double date = 0.0;
  EXPECT_TRUE(MakeOleDate(year, month, day, hour, minute, 0, date));
  return date;
}

double Truncated(double v) {
  return static_cast<double>(ToInt32(v));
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

  const struct {
    std::int32_t flag;
    double duty, duty2;  // DutyPercentForPings for 2 and 4 pings on 3 beams
  } cases[] = {{0, 9.0, 17.0}, {1, 33.0, 67.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "flag " << c.flag);
    m.ValueF128Flag = c.flag;
    m.ComputeEstimates();

    const double p = 50.0 * 0.013333333333333334 * 0.68 + 0.43;
    const double d = c.duty * 0.01;
    const double h = 30.0 * 24.0;
    const double ha = (60.0 / 600.0) * h;
    double e = ((1.0 - d) * 0.06 + (0.5 / 1.0) * 0.045 + p * d) * ha + h * 0.0017;
    double power = p;
    if (c.flag != 0) {
      e = e * 4.0;
      power = power * 4.0;
    }
    const double d2 = c.duty2 * 0.01;
    e = e + ((1.0 - d2) * 0.06 + d2 * p + 0.0225) * ((20.0 / (720.0 * 60.0)) * h);
    EXPECT_SAME_DOUBLE(m.PowerEstimate, power);
    EXPECT_SAME_DOUBLE(m.EnergyEstimateRaw, e);
    EXPECT_SAME_DOUBLE(m.EnergyEstimate, Truncated(2.0 * e));

    // Records of 3 x 3 + 32 = 41 bytes, rounded up to 42.
    const double hs = 30.0 * 86400.0;
    double v = 42.0 * (hs / 600.0);
    if (c.flag != 0) v = v * 4.0;
    v = v + (42.0 * 20.0 + 36.0) * (hs / 43200.0);
    EXPECT_SAME_DOUBLE(m.DataVolume, RoundHalfAway(v * kMiB, 1));

    const double p0 = 843.75 / (std::sqrt(2.0 * 60.0) * 50.0);
    EXPECT_SAME_DOUBLE(m.PrecisionEstimateA, RoundHalfAway(p0, 1));
    EXPECT_SAME_DOUBLE(m.PrecisionEstimateB, RoundHalfAway(p0 * 1.7, 1));
    EXPECT_EQ(m.DutyEstimate, 37);
  }
  EXPECT_SAME_DOUBLE(m.VelocityLimitA, 1.23);
}

TEST_F(PlanningEstimates, Family0RoundingOfPrecisionAndVolume) {
  // One ping over one second with a distance A below 1 cm: P0 = 843.75.
  m.Family = 0;
  m.Frequency = 1000000.0;
  m.PingCount = 1;
  m.AveragingInterval = 1;
  // 2048-byte records (3 x 672 + 32), 86400 / 75 = 1152 of them: 2.25 x 1048576 bytes.
  m.BeamCount = 672;
  m.MeasurementInterval = 75;
  m.DeploymentDays = 1.0;
  m.ComputeEstimates();
  EXPECT_SAME_DOUBLE(m.PrecisionEstimateA, 843.8000000000001);
  EXPECT_SAME_DOUBLE(m.PrecisionEstimateB, 1434.4);
  EXPECT_SAME_DOUBLE(m.DataVolume, 2.3000000000000003);
}

TEST_F(PlanningEstimates, FamilyValuesOutsideTheRange) {
  // Power and volume as family 0, precision figures 0.0.
  DeploymentModel reference{DeploymentModel::Zeroed{}, test::AnyContext()};
  for (DeploymentModel* model : {&m, &reference}) {
    model->Frequency = 1000000.0;
    model->TimingWordA = 42;
    model->PingCount = 2;
    model->BeamCount = 3;
    model->MeasurementInterval = 600;
    model->AveragingInterval = 60;
    model->DeploymentDays = 30.0;
  }
  reference.ComputeEstimates();
  for (const std::int32_t family : {7, -1, INT32_MIN}) {
    SCOPED_TRACE(family);
    m.Family = family;
    m.PrecisionEstimateA = m.PrecisionEstimateB = 5.0;
    m.ComputeEstimates();
    EXPECT_SAME_DOUBLE(m.PowerEstimate, reference.PowerEstimate);
    EXPECT_SAME_DOUBLE(m.EnergyEstimateRaw, reference.EnergyEstimateRaw);
    EXPECT_SAME_DOUBLE(m.DataVolume, reference.DataVolume);
    EXPECT_SAME_DOUBLE(m.PrecisionEstimateA, 0.0);
    EXPECT_SAME_DOUBLE(m.PrecisionEstimateB, 0.0);
  }
  EXPECT_NE(reference.PrecisionEstimateA, 0.0);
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
      m.ComputeEstimates();
      EXPECT_SAME_DOUBLE(m.PowerEstimate, 0.43);
    }
  }
  m.Family = 0;
  m.PowerLevelCode = 3;
  m.ComputeEstimates();
  EXPECT_SAME_DOUBLE(m.PowerEstimate, 50.0 * 0.013333333333333334 * 0.11 + 0.43);
}

// --- Family 1 ---------------------------------------------------------------

TEST_F(PlanningEstimates, Family1ContinuousAndBurstSampling) {
  m.Family = 1;
  m.TimingWordA = 51;
  m.TimingWordB = 61;
  m.RateWordAlt = 1;      // x is the mean of words A and B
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

  const double x = (51.0 + 61.0) * 0.5;
  double t = (x * 2.666666666666667e-06) * (32768.0 / 40000.0);
  t = t * 2.0;
  const double w =
      t * 4.0 +
      ((((50.0 * 2.0833333333333334e-06 + 0.0003) * 15237.12) / 40000.0 + 0.55) + 14.5 * 0.00409);
  const double h = 240.0;
  const double hs = 864000.0;
  const double r1 = 24.0;  // 4 x 3 + 12, one cell

  m.BurstSampling = 0;
  m.ComputeEstimates();
  EXPECT_SAME_DOUBLE(m.PowerEstimate, w);
  EXPECT_SAME_DOUBLE(m.EnergyEstimateRaw, w * h);
  EXPECT_SAME_DOUBLE(m.EnergyEstimate, Truncated(2.0 * (w * h)));
  EXPECT_SAME_DOUBLE(m.DataVolume, RoundHalfAway((r1 * 14.5 * hs + (hs / 3.0) * 28.0) * kMiB, 1));
  EXPECT_SAME_DOUBLE(m.PrecisionEstimateA, 0.1);

  m.BurstSampling = 1;
  m.ComputeEstimates();
  const double power = w * (300.0 / 14.5) + ((900.0 - 300.0 / 14.5 - 2.0) * 0.00135 + 0.8);
  EXPECT_SAME_DOUBLE(m.PowerEstimate, power);
  EXPECT_SAME_DOUBLE(m.EnergyEstimateRaw, (h / 900.0) * power);
  EXPECT_SAME_DOUBLE(m.EnergyEstimate, Truncated(2.0 * ((h / 900.0) * power)));
  // (300 / trunc(14.5)) / 3 + 1 = 8 header records per measurement.
  const double v = 8.0 * (hs / 900.0) * 28.0 + r1 * (hs / 900.0) * 300.0;
  EXPECT_SAME_DOUBLE(m.DataVolume, RoundHalfAway(v * kMiB, 1));

  EXPECT_SAME_DOUBLE(m.VelocityLimitA, RoundHalfAway(1500.0 / (50.0 * 50.0), 2));
  EXPECT_SAME_DOUBLE(m.VelocityLimitB, RoundHalfAway(1500.0 / (50.0 * 50.0) * 3.5, 2));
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
  m.ComputeEstimates();
  const double v = 1.0 * (86400.0 / 60.0) * 28.0 + 24.0 * (86400.0 / 60.0) * 10.0;
  EXPECT_SAME_DOUBLE(m.DataVolume, RoundHalfAway(v * kMiB, 1));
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

  // Ping power and the per-measurement figure with its idle term.
  static double Pw() {
    const double g64 = 750.0 / (1000000.0 * 0.01568627450980392);
    const double s16 = g64 * 0.010666666666666666;
    const double s8 = g64 * 8.0;
    const double cs = 0.5, b = 0.44, l = cs * 17.0;
    const double t1 = (l + cs + b) * kU + s16 + 0.00372314453125;
    const double t2 = V((cs + b) * 43.690666666666665) + l * kU;
    const double t3 = (l + s8) * kU;
    const double k = cs * kU * 10000.0 + t3 * 197.0 + t2 * 140.0 + t1 * 80.0;
    return k * (512.0 / 300.0) * 4.0 * 5.0 + ((120.0 / 60.0) * 55.6) / 120.0 + 8596.48 / 300.0 +
           50.0;
  }
  static double Zw() {
    const double g64 = 750.0 / (1000000.0 * 0.01568627450980392);
    const double s16 = g64 * 0.010666666666666666;
    const double s8 = g64 * 8.0;
    const double w = 0.5, wb = 50.0 * 0.01;
    const double x2 = (wb + w) * 43.690666666666665;
    const double w1 = w * kU;
    const double t4 = (2.0 * w + wb) * kU + s16 + 0.00372314453125;
    const double t5 = V(x2) + w1;
    const double t6 = (s8 + w) * kU;
    const double ew = w1 * 2500.0 + t6 * 197.0 + t5 * 140.0 + t4 * 80.0;
    return 2.0 * 16.79 + ew * (2.0 * 2.0 * 3.0) + 50.0;
  }
};

TEST_F(PlanningEstimatesCoarseFamily2, PingPowerWithIdleTerm) {
  m.ComputeEstimates();
  const double x = Pw() * 120.0 / 600.0 + ((600.0 - 120.0 - 1.0) * 1.3 + 400.0) / 600.0;
  EXPECT_SAME_DOUBLE(m.PowerEstimate, x * 0.001);
  EXPECT_SAME_DOUBLE(m.EnergyEstimateRaw, x * 1680.0 * 0.001);
  EXPECT_SAME_DOUBLE(m.EnergyEstimate, Truncated(2.0 * (x * 1680.0 * 0.001)));

  // 3 x 3 x 17 + 32 bytes per profile with the beam count as stored, rounded up to 186.
  EXPECT_SAME_DOUBLE(m.DataVolume, RoundHalfAway(186.0 * (6048000.0 / 600.0) * kMiB, 1));
  EXPECT_SAME_DOUBLE(m.ProfileExtent, (45.0 * 0.01) * 17.0);
  const double p0 = 843.75 / (std::sqrt(5.0 * 120.0) * 50.0);
  // Factor 2 at 1 MHz, applied as a sum.
  EXPECT_SAME_DOUBLE(m.PrecisionEstimateA, RoundHalfAway(p0 * 1.93 + p0 * 1.93, 1));
  EXPECT_SAME_DOUBLE(m.PrecisionEstimateB, RoundHalfAway(p0 * 0.64 + p0 * 0.64, 1));
  EXPECT_EQ(m.DutyEstimate, 12);
}

TEST_F(PlanningEstimatesCoarseFamily2, SeriesBursts) {
  m.SeriesMode = 1;
  m.SeriesSampleCount = 1025;  // 512 samples at rate code 1
  m.ComputeEstimates();
  const double pw = Pw();
  const double zw = Zw();
  const double b3 = 512.0 + 3.0;
  const double c = std::ceil((b3 + 120.0) / 600.0);
  const double h = (10000.0 - c * 600.0) / 600.0 + 1.0;
  const double x = (h * 120.0 * pw + h * 400.0) / 10000.0 +
                   ((10000.0 - h * 120.0 - b3) * 1.3) / 10000.0 + (b3 * zw) / 10000.0;
  EXPECT_SAME_DOUBLE(m.PowerEstimate, x * 0.001);
  EXPECT_SAME_DOUBLE(m.EnergyEstimate, Truncated(2.0 * (x * 1680.0 * 0.001)));
  const double v = 186.0 * (6048000.0 / 600.0) + (6048000.0 / 10000.0) * (1025.0 * 24.0 + 60.0);
  EXPECT_SAME_DOUBLE(m.DataVolume, RoundHalfAway(v * kMiB, 1));

  // Without series samples the series burst power is the whole figure.
  m.SeriesSampleCount = 0;
  m.ComputeEstimates();
  EXPECT_SAME_DOUBLE(m.PowerEstimate, zw * 0.001);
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
  m.ComputeEstimates();

  const double g64 = 750.0 / (500000.0 * 0.01568627450980392);
  const double s16 = g64 * 0.010666666666666666;
  const double s8 = g64 * 8.0;
  const double w = 0.4, wb = 25.0, b = 100.0 * 0.01;
  const double x2 = (wb + w) * 43.690666666666665;
  const double w1 = w * kU;
  const double t4 = (2.0 * w + wb) * kU + s16 + 0.00372314453125;
  const double t5 = V(x2) + w1;
  const double t6 = (s8 + w) * kU;
  const double ew = w1 * 5400.0 + t6 * 197.0 + t5 * 140.0 + t4 * 80.0;
  const double q = 5.0 * w;
  const double t7 = (q + b) * kU + s16 + 0.00372314453125;
  const double t8 = q * kU;
  const double t9 = V(x2);
  const double zw = 1.0 * 16.79 +
                    (((q + s8) * kU * 197.0 + (t9 + t8) * 140.0 + t7 * 80.0) * (1.0 * 2.0) +
                     ew * (1.0 * (4.0 - 1.0) * 2.0)) +
                    50.0;
  EXPECT_SAME_DOUBLE(m.PowerEstimate, zw * 0.001);
  EXPECT_SAME_DOUBLE(m.EnergyEstimateRaw, zw * 48.0 * 0.001);
  EXPECT_SAME_DOUBLE(m.EnergyEstimate, Truncated(zw * 48.0 * 0.001 * 0.1851851851851852));
  // The whole volume is the series stream.
  EXPECT_SAME_DOUBLE(m.DataVolume, RoundHalfAway((1.0 * 172800.0 * 24.0 + 60.0) * kMiB, 1));
  EXPECT_SAME_DOUBLE(m.ProfileExtent, 0.0);

  const double p0 = 843.75 / (std::sqrt(4.0 * 300.0) * 1.0);
  EXPECT_SAME_DOUBLE(m.PrecisionEstimateA, RoundHalfAway(p0 * 1.93 * 3.33, 1));
  EXPECT_SAME_DOUBLE(m.PrecisionEstimateB, RoundHalfAway(p0 * 0.64 * 3.33, 1));

  m.SeriesRateCode = 1;  // two samples a second
  m.ComputeEstimates();
  EXPECT_SAME_DOUBLE(m.DataVolume, RoundHalfAway((2.0 * 172800.0 * 24.0 + 60.0) * kMiB, 1));
  m.SeriesRateCode = 0;

  // With samples, the series stream adds to the profiles (3 x 3 x 15 + 120 = 255 bytes,
  // rounded up to 256).
  m.SeriesSampleCount = 100;
  m.SeriesInterval = 900;
  m.ComputeEstimates();
  const double v = 256.0 * (172800.0 / 60.0) + (172800.0 / 900.0) * (100.0 * 24.0 + 60.0);
  EXPECT_SAME_DOUBLE(m.DataVolume, RoundHalfAway(v * kMiB, 1));
}

TEST_F(PlanningEstimates, FineVariantPerFamily) {
  const struct {
    std::int32_t family;
    double n, cs, transmit, c0, factor;
  } cases[] = {
      {2, 4.0, 0.2, 2500.0, 55.6, 1.3},  // the fourth beam counts
      {3, 3.0, 0.2, 8700.0, 55.6, 1.3},
      {4, 3.0, 1.75, 2500.0, 0.0, 1.0},  // three beams, cell from distance D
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
    m.ComputeEstimates();

    const double l = c.cs * 30.0;
    const double p2 = 6.0;
    const double e4 = ((p2 * c.n) * 2000.0) * 1.3333333333333333e-05;
    const double r = ((c.cs * kU * c.transmit + (l * 2.2 * kU) * 197.0) * p2 * c.n + e4 * 470.0) *
                     (512.0 / 256.0);
    const double pw = r + ((60.0 / 30.0) * c.c0) / 60.0 +
                      c.n * (512.0 / 256.0) * 30.0 * 0.00023999999999999998 * 197.0 +
                      8596.48 / 256.0 + 50.0;
    const double a = 256.0 * 0.001953125 * 64.0;
    double x = pw * a / 300.0 + ((300.0 - a - 1.0) * 1.3 + 400.0) / 300.0;
    if (c.factor != 1.0) x = x * c.factor;
    EXPECT_SAME_DOUBLE(m.PowerEstimate, x * 0.001);
    const double e = x * 72.0 * 0.001;
    EXPECT_SAME_DOUBLE(m.EnergyEstimate,
                       c.family == 3 ? Truncated(e * 0.1851851851851852) : Truncated(2.0 * e));

    // Precision over the burst, not the averaging interval.
    const double p0 = 843.75 / (std::sqrt(3.0 * a) * 1.0);
    EXPECT_SAME_DOUBLE(m.PrecisionEstimateA, c.family == 4 ? 0.0 : RoundHalfAway(p0 * 1.93, 1));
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
  const struct {
    double frequency;
    std::int32_t limit_flag, burst;
    double k1, k2, w, bursts;
  } cases[] = {
      {1200000.0, 1, 1, 2000000.0, 111111.11111111111, 40.0, 64.0},
      {1010000.0, 0, 0, 2000000.0, 111111.11111111111, 30.0, 1.0},
      {1000000.0, 0, 2, 1000000.0, 55555.555555555555, 30.0, 1.0},  // burst 2 is not 1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frequency << " Hz");
    m.Frequency = c.frequency;
    m.RateLimitFlag = c.limit_flag;
    m.BurstSampling = c.burst;
    m.ComputeEstimates();
    const double r = (c.k2 * 750.0 * 0.5) / (c.w * c.k1);
    EXPECT_SAME_DOUBLE(m.VelocityLimitA, RoundHalfAway(r, 2));
    EXPECT_SAME_DOUBLE(m.VelocityLimitB, RoundHalfAway(r / std::sin(0.4363323129985824), 2));
    // 4 x 3 x 30 + 56 bytes per profile.
    double v = 416.0 * (259200.0 / 300.0);
    if (c.bursts != 1.0) v = v * c.bursts;
    EXPECT_SAME_DOUBLE(m.DataVolume, RoundHalfAway(v * kMiB, 1));
    EXPECT_SAME_DOUBLE(m.ProfileExtent, (23.0 * 0.01) * 30.0);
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
  m.ComputeEstimates();

  const double g64 = 750.0 / (600000.0 * 0.01568627450980392);
  const double s16 = g64 * 0.010666666666666666;
  const double s8 = g64 * 8.0;
  const double cs = 150.0 * 0.01, b = 50.0 * 0.01, l = cs * 12.0;
  const double t1 = (l + cs + b) * kU + s16 + 0.00372314453125;
  const double t2 = V((cs + b) * 43.690666666666665) + l * kU;
  const double t3 = (l + s8) * kU;
  const double k = cs * kU * 1000.0 + t3 * 197.0 + t2 * 140.0 + t1 * 80.0;
  const double pw =
      k * (512.0 / 400.0) * 3.0 * 3.0 + ((1199.0 / 10.0) * 0.0) / 1199.0 + 8596.48 / 400.0 + 50.0;
  double x = pw * 1199.0 / 1200.0 + 50.0 / 1200.0;
  x = x + ((107.0 * 10000.0 * 0.00014666666666666666 + 350.0) * 30.0) / 1200.0;
  x = x + ((5.0 * 1000.0 * 4.0 * 0.0002666666666666667 + 350.0) * 20.0) / 3600.0;
  EXPECT_SAME_DOUBLE(m.PowerEstimate, x * 0.001);
  EXPECT_SAME_DOUBLE(m.EnergyEstimateRaw, x * 96.0 * 0.001);
  EXPECT_SAME_DOUBLE(m.EnergyEstimate, Truncated(2.0 * (x * 96.0 * 0.001)));

  // 3 x 4 x 12 + 30 bytes per profile, plus 12 + 34 for the series.
  const double per_measurement = 345600.0 / 1200.0;
  EXPECT_SAME_DOUBLE(m.DataVolume,
                     RoundHalfAway((174.0 * per_measurement + 46.0 * per_measurement) * kMiB, 1));
  EXPECT_SAME_DOUBLE(m.ProfileExtent, (181.0 * 0.01) * 12.0 + (4532.0 * 0.01) * 0.01);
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
  m.ComputeEstimates();
  // No cells and no pings: the ping power is the fixed part alone.
  const double pw = 8596.48 / 512.0 + 50.0;
  double x = pw * 100.0 / 100.0;
  x = x + ((0.0 * 20000.0 * 0.00014666666666666666 + 350.0) * 0.0) / 100.0;
  x = x + ((-1.0 * 20000.0 * -2.0 * 0.0002666666666666667 + 350.0) * 10.0) / 60.0;
  EXPECT_SAME_DOUBLE(m.PowerEstimate, x * 0.001);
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
  // In the order the instrument software sums the terms.
  static double Pw() {
    const double cs = 2.0, b = 1.0, l = cs * 25.0;
    return ((((cs * kU * 30000.0) * (512.0 / 1000.0)) * 3.0 * 3.0 +
             ((120.0 / 60.0) * 55.6) / 120.0) +
            (l + cs + b + 3.0) * kU * 1000.0) +
           8596.48 / 1000.0 + 50.0;
  }
  static double X() { return Pw() * 120.0 / 3600.0; }
  static constexpr double kRecord = 346.0;  // 3 x 3 x 25 + 120, rounded up to even

  // Energy and volume of a schedule split into h0, hA and hB hours.
  void ExpectScheduleHours(double h0, double ha, double hb) {
    const double pa = Pw() * 120.0;
    const double e = (hb * pa / 1.0 + ha * pa / 30.0 + h0 * X()) * 0.001;
    EXPECT_SAME_DOUBLE(m.EnergyEstimate, Truncated(e * 0.1851851851851852));
    const double v = kRecord * (hb * 3600.0 / 1.0 + ha * 3600.0 / 30.0 + h0 * 3600.0 / 3600.0);
    EXPECT_SAME_DOUBLE(m.DataVolume, RoundHalfAway(v * kMiB, 1));
  }
};

TEST_F(PlanningEstimatesFamily5, PingPowerPrecisionAndFineFactor) {
  m.ComputeEstimates();
  EXPECT_SAME_DOUBLE(m.PowerEstimate, X() * 0.001);
  EXPECT_SAME_DOUBLE(m.EnergyEstimateRaw, X() * 132.0 * 0.001);
  EXPECT_SAME_DOUBLE(m.EnergyEstimate, Truncated(X() * 132.0 * 0.001 * 0.1851851851851852));
  EXPECT_SAME_DOUBLE(m.DataVolume, RoundHalfAway(kRecord * (475200.0 / 3600.0) * kMiB, 1));
  const double p0 = 843.75 / (std::sqrt(3.0 * 120.0) * 100.0);
  EXPECT_SAME_DOUBLE(m.PrecisionEstimateA, RoundHalfAway(p0 * 7.72, 1));
  EXPECT_SAME_DOUBLE(m.PrecisionEstimateB, RoundHalfAway(p0 * 2.56, 1));

  m.Frequency = 200000.0;  // g = 2.5; the power does not read the frequency
  m.ComputeEstimates();
  EXPECT_SAME_DOUBLE(m.PrecisionEstimateA, RoundHalfAway(p0 * 7.72 * 2.5, 1));
  EXPECT_SAME_DOUBLE(m.PrecisionEstimateB, RoundHalfAway(p0 * 2.56 * 2.5, 1));

  m.VariantFlag6767 = 1;
  m.ComputeEstimates();
  EXPECT_SAME_DOUBLE(m.PowerEstimate, X() * 1.3 * 0.001);

  m.VariantFlag6767 = 0;
  m.SecondaryBurstEnabled = 1;
  m.SecondaryBurstDuration = 10;
  m.SecondaryBurstIntervalMinutes = 30;
  m.ComputeEstimates();
  const double v = kRecord * (475200.0 / 3600.0) + (42.0 * 10.0 + 36.0) * (475200.0 / 1800.0);
  EXPECT_SAME_DOUBLE(m.DataVolume, RoundHalfAway(v * kMiB, 1));
}

TEST_F(PlanningEstimatesFamily5, ScheduleSegments) {
  // From midnight of 11 January 2023: 8761 h to the start (h0; 8760.99999999994
  // as a difference), 47 h to the end (hA), then toward the start a year on,
  // cut to the 72 h left of 370 days (hB).
  m.ScheduleMode = 1;
  m.DefaultsTime = Date(2023, 1, 11, 15, 30);
  m.DeploymentDays = 370.5;
  m.ScheduleStartDate = Date(2024, 1, 11, 1, 0);
  m.ScheduleEndDate = Date(2024, 1, 13);
  m.ScheduleIntervalA = 30;
  m.ScheduleIntervalB = 0;  // counts as 1
  for (const std::int32_t fine : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "fine " << fine);
    m.VariantFlag6767 = fine;
    m.ComputeEstimates();
    ExpectScheduleHours(8761.0, 47.0, 72.0);  // the fine factor 1.3 stays out
    EXPECT_SAME_DOUBLE(m.EnergyEstimateRaw, X() * (fine ? 1.3 : 1.0) * 8892.0 * 0.001);
  }
}

TEST_F(PlanningEstimatesFamily5, ScheduleMoves29FebruaryTo28February) {
  // 24 h to 29 Feb (h0), 30 h to 1 Mar 06:00 (hA), 8730 h to 28 Feb 2025 (hB),
  // 24 h to 1 Mar 2025 00:00 (hA), and the 792 h left toward 28 Feb 2026 (hB).
  m.ScheduleMode = 1;
  m.DefaultsTime = Date(2024, 2, 28, 6, 0);
  m.ScheduleStartDate = Date(2024, 2, 29);
  m.ScheduleEndDate = Date(2024, 3, 1, 6, 0);
  m.ScheduleIntervalA = 30;
  m.DeploymentDays = 400.0;
  m.ComputeEstimates();
  ExpectScheduleHours(24.0, 54.0, 8730.0 + 792.0);
}

TEST_F(PlanningEstimatesFamily5, ScheduleEndsWhereDatesCannotMove) {
  m.ScheduleMode = 1;
  m.ScheduleIntervalA = 30;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    double now, start, end, days;
    double h0, ha, hb;
  } cases[] = {
      // 24 h to 31 Dec 9999, which cannot move to the year 10000.
      {"calendar end", Date(9999, 12, 30, 12), Date(9999, 12, 31), Date(9999, 12, 31), 100.0, 24.0,
       0.0, 0.0},
      {"no defaults time", nan, Date(2024, 1, 11), Date(2024, 1, 13), 5.0, 0.0, 0.0, 0.0},
      // Never earlier than a start that is no date: every segment runs to an end.
      {"no start", Date(2024, 1, 10), nan, Date(2024, 1, 12), 3.0, 48.0, 24.0, 0.0},
      // The difference to an end that is no date truncates to INT32_MIN hours.
      {"no end", Date(2024, 1, 10), Date(2024, 1, 11), nan, 3.0, 24.0, -2147483648.0, 0.0},
      // The same date everywhere: a 0-hour first segment leaves h0 to the next one;
      // the start is never ahead, so every segment runs to an end.
      {"one date", Date(2024, 1, 10), Date(2024, 1, 10), Date(2024, 1, 10), 400.0, 8784.0, 816.0,
       0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m.DefaultsTime = c.now;
    m.ScheduleStartDate = c.start;
    m.ScheduleEndDate = c.end;
    m.DeploymentDays = c.days;
    m.ComputeEstimates();
    ExpectScheduleHours(c.h0, c.ha, c.hb);
  }
}

TEST_F(PlanningEstimatesFamily5, ScheduleWalkEndsForAnyDuration) {
  m.ScheduleMode = 1;
  m.DefaultsTime = Date(2024, 1, 10);
  m.ScheduleStartDate = Date(2024, 1, 11);
  m.ScheduleEndDate = Date(2024, 1, 13);
  for (const double days : {89478485.0, 1e300, -5.0, 0.0}) {
    SCOPED_TRACE(days);
    m.DeploymentDays = days;
    m.ComputeEstimates();  // dates stop moving at the year 9999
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
  m.ComputeEstimates();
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
      {1, 1010000.0, 256.0, 6, 30},       // ceil(12 x 2.4390243902439024)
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
    m.ComputeEstimates();
    EXPECT_EQ(m.DutyEstimate, c.expected);
  }
}

TEST_F(PlanningEstimates, DegenerateSettingsGiveDefinedResults) {
  // Zero frequency, zero TimingWordF, zero intervals: IEEE results, no guards.
  m.Family = 2;
  m.PingCount = 1;
  m.BeamCount = 3;
  m.DeploymentDays = 1.0;
  m.ComputeEstimates();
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
      z.ComputeEstimates();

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
      x.ComputeEstimates();
    }
  }
}

}  // namespace
}  // namespace velmora
