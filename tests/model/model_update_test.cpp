#include <gtest/gtest.h>

#include <cstdint>

#include "model/consistency_checks.h"
#include "model/deployment_model.h"
#include "model/model_invariants.h"
#include "model/model_test_context.h"
#include "model/settings_tables.h"
#include "platform/ole_date.h"
#include "test_support.h"

namespace velmora {
namespace {

class ModelUpdate : public testing::Test {
 protected:
  test::TestContext context_{test::OleDateAt(2026, 3, 10, 8, 0, 0)};
};

TEST_F(ModelUpdate, Family3DerivesTheSeriesCellFromTheDepth) {
  // Blanking = depth x 78; position = depth x 0.9 - size - 0.5;
  // span = (depth - position) x 2.
  const struct {
    double frequency, depth, size, blanking, position, span;
  } cases[] = {
      {1000000.0, 20.0, 2.4, 1560.0, 15.1, 9.8},  // 20 x 0.12
      {1000000.0, 2.0, 0.5, 156.0, 0.8, 2.4},     // 0.24 raised to the bound
      {1000000.0, 100.0, 4.0, 7800.0, 85.5, 29.0},
      {600000.0, 100.0, 8.0, 7800.0, 81.5, 37.0},  // 12.0 lowered to the bound
      {600000.0, 5.0, 1.0, 390.0, 3.0, 4.0},
      {610000.0, 5.0, 0.6, 390.0, 3.4, 3.2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frequency << " Hz, depth " << c.depth);
    DeploymentModel m(context_.context);
    m.ApplyFamilyDefaults(3, 3, c.frequency);  // series auto cell is on by default
    m.SeriesDepth = c.depth;
    m.Update();
    EXPECT_SAME_DOUBLE(m.SeriesBinSize, c.size);
    EXPECT_SAME_DOUBLE(m.SeriesBlanking, c.blanking);
    EXPECT_SAME_DOUBLE(m.SeriesBinPosition, c.position);
    EXPECT_SAME_DOUBLE(m.SeriesBinSpan, c.span);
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
  // Coarse words at 1 MHz, where Step64 is 0.0478125.
  EXPECT_SAME_DOUBLE(m.TimingDistanceA, 50.0);    // floor(0.012 x 42 x 100)
  EXPECT_SAME_DOUBLE(m.BlankingDistance, 636.0);  // floor(300 x 2.288818359375 - 50)
  EXPECT_SAME_DOUBLE(m.TimingDistanceD, 239.0);   // floor(0.0478125 x 50 x 100)
  EXPECT_SAME_DOUBLE(m.TimingDistanceE, 1000.0);  // floor(437 x 2.288818359375)
  EXPECT_SAME_DOUBLE(m.TimingValueF, 7.0);
  // The fourth beam counts in family 2's duty: four beams, not three.
  EXPECT_EQ(m.DutyPercent, 83);
  EXPECT_EQ(DutyPercentForPings(m, 5, 3, 0), 62);
}

TEST_F(ModelUpdate, VerdictIsThatOfTheChecksAndEstimatesRunAnyway) {
  DeploymentModel m(context_.context);
  m.ApplyFamilyDefaults(3, 2, 1000000.0);
  // A vertical cell far beyond what the band allows: an error.
  m.CellSize = 50.0;
  m.PowerEstimate = -12345.0;
  EXPECT_EQ(m.Update(), -1);
  EXPECT_SAME_DOUBLE(m.PowerEstimate, 0.5772031656549479);
  DeploymentModel fresh(context_.context);
  fresh.ApplyFamilyDefaults(3, 2, 1000000.0);
  EXPECT_EQ(CheckSettings(fresh), 0);
  EXPECT_EQ(fresh.Update(), 0);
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
  // The range follows the 128 cells; 1.73 x 0.9063077870366499 = 1.568 vertical.
  EXPECT_SAME_DOUBLE(m.ProfileRange, 1.73);
  EXPECT_SAME_DOUBLE(m.VerticalRanges[0], 1.568);
}

// Any family with extreme words, a zero frequency, a zero measurement
// interval and the longest averaging: the
// update returns the verdict it keeps, with the message of its pieces; it
// changes neither the family nor where the settings come from; the checks
// leave the averaging within the measurement interval (families 1 and 6 set
// their own) and the duty percentage at most 100 (family 1 raises it to what
// its pings need); and the rounded figures stay in range.
TEST_F(ModelUpdate, AnyFamilyAndExtremeWordsHoldTogether) {
  for (std::int32_t family = -2; family <= 8; ++family) {
    for (const std::int32_t words : {0, 1}) {
      for (const std::int32_t fine : {0, 1}) {
        SCOPED_TRACE(testing::Message()
                     << "family " << family << " words " << words << " fine " << fine);
        DeploymentModel m(context_.context);
        m.Family = family;
        m.VariantFlag6767 = fine;
        m.SettingsImported = words;
        m.WordsAuthoritative = words;
        m.Frequency = 0.0;
        m.TimingWordA = m.TimingWordC = m.TimingWordD = m.TimingWordE = m.TimingWordF = 0xFFFF;
        m.AveragingInterval = 0xFFFF;  // longer than the measurement interval
        m.MeasurementInterval = 0;
        m.CellSize = 0.0;
        m.BeamCount = 0;
        m.HeadBeamCount = 0;
        m.RateWord = 0x8000;
        const std::int32_t verdict = m.Update();
        EXPECT_EQ(verdict, m.LastVerdict());
        test::ExpectVerdictAndMessage(m);
        // The constructed model had no finding, so a message is this update's.
        EXPECT_EQ(m.LastMessage().empty(), verdict == 0);
        EXPECT_EQ(m.Family, family);
        EXPECT_EQ(m.VariantFlag6767, fine);
        EXPECT_EQ(m.SettingsImported, words);
        EXPECT_EQ(m.WordsAuthoritative, words);
        if (family != 1 && family != 6) {
          EXPECT_LE(m.AveragingInterval, m.MeasurementInterval);
          EXPECT_LE(m.DutyPercent, 100);
        }
        test::ExpectRoundedFiguresInRange(m);
      }
    }
  }
}

}  // namespace
}  // namespace velmora
