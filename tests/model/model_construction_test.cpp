#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <variant>

#include "model/deployment_model.h"
#include "model/model_fields.h"
#include "model/model_invariants.h"
#include "model/model_test_context.h"
#include "platform/ole_date.h"
#include "test_support.h"

namespace velmora {
namespace {

TEST(ModelConstruction, EndsAsAFamilyZeroModelKeepingOtherFamiliesFields) {
  const test::TestContext at(test::OleDateAt(2026, 12, 18, 10, 20, 30));
  const DeploymentModel m(at.context);
  EXPECT_EQ(m.Family, 0);
  EXPECT_SAME_DOUBLE(m.Frequency, 2000000.0);
  EXPECT_EQ(m.MeasurementInterval, 600);
  EXPECT_EQ(m.IntervalMode, 1);
  EXPECT_SAME_DOUBLE(m.DeploymentDays, 30.0);
  // Set only by the family 3 and family 4 defaults, never overwritten by family 0.
  EXPECT_EQ(m.SeriesBurstDuration, 60);
  EXPECT_SAME_DOUBLE(m.SeriesDepth, 20.0);
  EXPECT_SAME_DOUBLE(m.Fam3ValueA, 10.0);
  // Fine-variant settings are never reached while constructing.
  EXPECT_SAME_DOUBLE(m.FineVelocitySetting, 0.0);
  EXPECT_EQ(m.RateLimitFlag, 0);
  EXPECT_EQ(m.SettingsImported, 0);
  EXPECT_EQ(m.WordsAuthoritative, 0);
  EXPECT_SAME_DOUBLE(m.DefaultsTime, test::OleDateAt(2026, 12, 18, 10, 20, 30));
  // The family 0 defaults through DeriveWords.
  EXPECT_SAME_DOUBLE(m.TimingDistanceA, 75.0);
  EXPECT_SAME_DOUBLE(m.TimingDistanceE, 1000.0);
  EXPECT_SAME_DOUBLE(m.TimingValueF, 512.0);
  EXPECT_EQ(m.BeamCount, 3);
  EXPECT_EQ(m.ShortAverageFlag, 0);
}

// Families 1, 6, 9 and -1 replace the frequency passed in: 500000 becomes 6 MHz, 10 MHz and, for
// the two unknown families, 2 MHz. The others keep it. The two rows of family 5 sit on either side
// of the 210 kHz threshold, where the cell count goes from 30 to 40.
TEST(ModelConstruction, FamilyDefaultsByFamilyAndFrequency) {
  const test::TestContext at(test::OleDateAt(2026, 1, 1));
  const struct {
    std::int32_t family;
    double frequency;
    std::int16_t cells;
    double expected_frequency;
    std::uint16_t measurement;
  } cases[] = {
      {5, 200000.0, 30, 200000.0, 600},   {5, 210000.0, 40, 210000.0, 600},
      {1, 500000.0, 1, 6000000.0, 600},   {6, 500000.0, 1, 10000000.0, 600},
      {2, 1000000.0, 20, 1000000.0, 600}, {3, 400000.0, 20, 400000.0, 600},
      {4, 1500000.0, 3, 1500000.0, 300},  {9, 500000.0, 1, 2000000.0, 600},
      {-1, 500000.0, 1, 2000000.0, 600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "family " << c.family << " at " << c.frequency);
    // A new model per row, so no field set for an earlier family can satisfy a later one.
    DeploymentModel m(at.context);
    m.ApplyFamilyDefaults(3, c.family, c.frequency);
    EXPECT_EQ(m.Family, c.family);  // an unknown family keeps its value
    EXPECT_SAME_DOUBLE(m.Frequency, c.expected_frequency);
    EXPECT_EQ(m.MeasurementInterval, c.measurement);
    // Families 2 and 3 are checked for frequency and interval only.
    if (c.family != 2 && c.family != 3) {
      EXPECT_EQ(m.CellCount, c.cells);
    }
  }
}

TEST(ModelConstruction, CommonStartSetsBeams) {
  const test::TestContext at(test::OleDateAt(2026, 1, 1));
  DeploymentModel m(at.context);
  m.ApplyFamilyDefaults(5, 0, 2000000.0);
  EXPECT_EQ(m.HeadBeamCount, 5);
  EXPECT_EQ(m.BeamCount, 5);
  // The same model is reused on purpose: the second call must replace the 5 beams left by the
  // first.
  m.ApplyFamilyDefaults(2, 0, 2000000.0);
  EXPECT_EQ(m.HeadBeamCount, 2);
  // Family 0 derives its beam count from the head afterwards.
  EXPECT_EQ(m.BeamCount, 2);
  m.ApplyFamilyDefaults(2, 4, 2000000.0);
  EXPECT_EQ(m.HeadBeamCount, 2);
}

// The defaults of any family, band and beam count leave a model that holds
// together: the family asked for, the frequency its defaults set, a verdict
// with a message exactly when the checks found something (the defaults are
// judged, never imported), the duty percentage limited to 100, every double
// finite for a positive frequency and at least one beam (without a beam,
// families 3 and 4 divide distance E by zero), and the rounded figures in
// range.
TEST(ModelConstruction, DefaultsForEveryFamilyAndBandHoldTogether) {
  const test::TestContext at(test::OleDateAt(2026, 2, 28, 23, 59, 59));
  for (std::int32_t family = -1; family <= 7; ++family) {
    for (const double f : {0.0, 150000.0, 209999.0, 210000.0, 409999.0, 410000.0, 609999.0,
                           610000.0, 1009999.0, 1010000.0, 3000000.0}) {
      for (const std::int32_t beams : {0, 1, 3, 4, 40000}) {
        SCOPED_TRACE(testing::Message()
                     << "family " << family << " at " << f << " Hz, " << beams << " beams");
        DeploymentModel m(at.context);
        m.ApplyFamilyDefaults(beams, family, f);
        EXPECT_EQ(m.Family, family);
        const double frequency = family == 1                  ? 6000000.0
                                 : family == 6                ? 10000000.0
                                 : family >= 2 && family <= 5 ? f
                                                              : 2000000.0;
        EXPECT_SAME_DOUBLE(m.Frequency, frequency);
        test::ExpectVerdictAndMessage(m);
        EXPECT_EQ(m.LastMessage().empty(), m.LastVerdict() == 0);
        EXPECT_LE(m.DutyPercent, 100);
        if (m.Frequency > 0.0 && beams > 0) {
          for (const ModelField& field : ModelFields()) {
            const ModelFieldValue value = ReadModelField(m, field);
            if (const double* d = std::get_if<double>(&value)) {
              EXPECT_TRUE(std::isfinite(*d)) << field.name << " " << *d;
            } else if (const auto* ds = std::get_if<std::array<double, 3>>(&value)) {
              for (const double d3 : *ds) EXPECT_TRUE(std::isfinite(d3)) << field.name;
            }
          }
        }
        test::ExpectRoundedFiguresInRange(m);
      }
    }
  }
}

}  // namespace
}  // namespace velmora
