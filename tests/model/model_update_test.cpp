#include <gtest/gtest.h>

#include "model/deployment_model.h"
#include "model/model_test_context.h"
#include "model/rounding.h"
#include "platform/ole_date.h"
#include "test_support.h"

namespace velmora {
namespace {

class ModelUpdate : public testing::Test {
 protected:
  test::TestContext context_{test::OleDateAt(2026, 3, 10, 8, 0, 0)};
};

TEST_F(ModelUpdate, Family3DerivesTheSeriesCellFromTheDepth) {
  const struct {
    double frequency, depth, size;
  } cases[] = {
      {1000000.0, 20.0, 20.0 * 0.12},                          // 2.4
      {1000000.0, 2.0, 0.5},                                   // 0.24 raised to the bound
      {1000000.0, 100.0, 4.0},        {600000.0, 100.0, 8.0},  // 12.0 lowered to the bound
      {600000.0, 5.0, 1.0},           {610000.0, 5.0, 0.6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frequency << " Hz, depth " << c.depth);
    DeploymentModel m(context_.context);
    m.ApplyFamilyDefaults(3, 3, c.frequency);  // series auto cell is on by default
    m.SeriesDepth = c.depth;
    m.Update();
    EXPECT_SAME_DOUBLE(m.SeriesBinSize, c.size);
    EXPECT_SAME_DOUBLE(m.SeriesBlanking, c.depth * 78.0);
    EXPECT_SAME_DOUBLE(m.SeriesBinPosition, c.depth * 0.9 - c.size - 0.5);
    EXPECT_SAME_DOUBLE(m.SeriesBinSpan, (c.depth - m.SeriesBinPosition) * 2.0);
  }
  DeploymentModel m(context_.context);
  m.ApplyFamilyDefaults(3, 3, 1000000.0);
  EXPECT_SAME_DOUBLE(m.SeriesBinSize, 2.4);
  EXPECT_SAME_DOUBLE(m.SeriesBlanking, 1560.0);
  EXPECT_SAME_DOUBLE(m.SeriesBinPosition, 15.1);
  EXPECT_SAME_DOUBLE(m.SeriesBinSpan, 9.8);
}

TEST_F(ModelUpdate, ImportedWordsAreTheSource) {
  DeploymentModel m(context_.context);
  m.ApplyFamilyDefaults(3, 2, 1000000.0);
  m.SettingsImported = 1;
  m.WordsAuthoritative = 1;
  m.TimingWordA = 42;
  m.TimingWordC = 300;
  m.TimingWordD = 50;
  m.TimingWordE = 437;
  m.TimingWordF = 7;
  m.BlankingDistance = -1.0;
  m.PingCount = 5;
  m.ExtraBeamFlag = 1;
  m.BeamCount = 3;
  m.Update();
  EXPECT_SAME_DOUBLE(m.TimingDistanceA, m.WordAToDistance(42));
  EXPECT_SAME_DOUBLE(m.BlankingDistance, m.WordCToBlanking(42, 300));
  EXPECT_SAME_DOUBLE(m.TimingDistanceD, m.WordDToDistance(50));
  EXPECT_SAME_DOUBLE(m.TimingDistanceE, m.WordEToDistance(437));
  EXPECT_SAME_DOUBLE(m.TimingValueF, 7.0);
  // The fourth beam counts in family 2's duty: four beams, not three.
  EXPECT_EQ(m.DutyPercent,
            m.DutyPercentForPings(5, 4, 0) < 100 ? m.DutyPercentForPings(5, 4, 0) : 100);
  EXPECT_NE(m.DutyPercentForPings(5, 4, 0), m.DutyPercentForPings(5, 3, 0));
}

TEST_F(ModelUpdate, VerdictIsThatOfTheChecksAndEstimatesRunAnyway) {
  DeploymentModel m(context_.context);
  m.ApplyFamilyDefaults(3, 2, 1000000.0);
  // A vertical cell far beyond what the band allows: an error.
  m.CellSize = 50.0;
  m.PowerEstimate = -12345.0;
  EXPECT_EQ(m.Update(), -1);
  EXPECT_NE(m.PowerEstimate, -12345.0);
  DeploymentModel fresh(context_.context);
  fresh.ApplyFamilyDefaults(3, 2, 1000000.0);
  EXPECT_EQ(fresh.Update(), fresh.CheckSettings());
}

TEST_F(ModelUpdate, FineVariantLimitsTheCellCount) {
  DeploymentModel m(context_.context);
  m.ApplyFamilyDefaults(3, 2, 1000000.0);
  m.VariantFlag6767 = 1;
  m.SettingsImported = 1;  // keep the settings below
  m.WordsAuthoritative = 0;
  m.CellSize = 0.01;
  m.ProfileRange = 100.0;  // far more than 128 cells
  m.RangeModeSelector = 0;
  m.Update();
  EXPECT_EQ(m.CellCount, 128);
  EXPECT_SAME_DOUBLE(m.ProfileRange,
                     m.ProfileEndDistance(128, 0.01, m.BlankingDistance, m.TimingDistanceA));
  EXPECT_SAME_DOUBLE(m.VerticalRanges[0], BeamToVerticalDigits(m.ProfileRange, 3));
}

TEST_F(ModelUpdate, AnyFamilyAndExtremeWordsFinishWithoutFault) {
  for (std::int32_t family = -2; family <= 8; ++family) {
    for (const std::int32_t words : {0, 1}) {
      for (const std::int32_t fine : {0, 1}) {
        DeploymentModel m(context_.context);
        m.Family = family;
        m.VariantFlag6767 = fine;
        m.SettingsImported = words;
        m.WordsAuthoritative = words;
        m.Frequency = 0.0;
        m.TimingWordA = m.TimingWordC = m.TimingWordD = m.TimingWordE = m.TimingWordF = 0xFFFF;
        m.AveragingInterval = 0;
        m.MeasurementInterval = 0;
        m.CellSize = 0.0;
        m.BeamCount = 0;
        m.HeadBeamCount = 0;
        m.RateWord = 0x8000;
        m.Update();
      }
    }
  }
}

}  // namespace
}  // namespace velmora
