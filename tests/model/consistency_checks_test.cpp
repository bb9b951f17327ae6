/*
 * Tests CheckSettings, which corrects the fields of a DeploymentModel in place, returns 0, 1 for a
 * warning or -1 for an error, and leaves its finding as the model's last message. Most tests build
 * a model that passes, change a few fields per table row, and compare verdict, corrected fields
 * and message text. Each starting model carries an earlier message, which tells a check that
 * empties the message from one that never touches it. Whether the settings count as imported, or
 * the words as their source, decides in several families if a value is judged or silently
 * corrected.
 */
#include "model/consistency_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "model/deployment_model.h"
#include "model/message_catalogue.h"
#include "model/model_test_context.h"
#include "platform/ole_date.h"
#include "test_support.h"

namespace velmora {
namespace {

std::string Text(std::int32_t id) {
  return std::string(MessageText(id));
}
// Joins two catalogue texts with nothing between them, so any line break has to come from the
// texts themselves. Pieces(2104, 2126) gives the heading about settings that cannot be carried
// out, followed by the reason.
std::string Pieces(std::int32_t a, std::int32_t b) {
  return Text(a) + Text(b);
}
// For findings that carry a number and end in fixed advice: the formatted limit comes first, as in
// Tail(FormatMessage(2114, {70.0}), 2115).
std::string Tail(const std::string& formatted, std::int32_t tail) {
  return formatted + Text(tail);
}

// A message left over from an earlier check: a text no check here raises.
const std::vector<MessagePiece> kEarlierPieces = {{2118, {}}};
// The text form of kEarlierPieces, compared with LastMessage. Both must name the same id, or the
// tests for an untouched message fail.
const std::string kEarlier = Text(2118);

// Every test sees a fixed "today", captures message boxes and starts each
// model with a message left over from an earlier check. The fixture has the
// name of the function it tests, so the tests call the function as
// velmora::CheckSettings.
class CheckSettings : public testing::Test {
 protected:
  // Runs after every test body and fails the test if a check asked the user a question; message
  // boxes are allowed and are examined by the tests that expect them. The context is still alive
  // here, as members are destroyed after this body.
  ~CheckSettings() override { EXPECT_TRUE(prompt_.questions.empty()); }

  // A profile that passes every limit of the family in every class:
  // vertical blanking and cell 1.0 m (2.0 m in family 5), 5 cells.
  DeploymentModel Model(std::int32_t family, double frequency) const {
    DeploymentModel m(DeploymentModel::Zeroed{}, context_.context);
    m.SetLastMessage(kEarlierPieces);
    m.Family = family;
    m.Frequency = frequency;
    const bool large = family == 5;
    // The limits apply to vertical distances. In families 2 and 3 a length along the beam is
    // multiplied by 0.9063, so 110 cm comes to 99.7 cm, which the tests below accept as 1.0 m,
    // while 0.99 m is refused. Keep such near-limit values in mind when changing how the product
    // is rounded or compared.
    m.BlankingDistance = large ? 221.0 : 110.0;
    m.CellSize = large ? 2.21 : 1.1;
    m.CellCount = 5;
    m.MeasurementInterval = 600;
    m.AveragingInterval = 60;
    return m;
  }
  DeploymentModel Imported(std::int32_t family, double frequency) const {
    DeploymentModel m = Model(family, frequency);
    // Both flags are set, which is how an import leaves the model. In families 2 to 5 this
    // switches the profile limits off, so tests of pure corrections use this model and tests of
    // verdicts on the profile use Model.
    m.SettingsImported = 1;
    m.WordsAuthoritative = 1;
    return m;
  }

  test::TestContext context_{test::OleDateAt(2026, 3, 10, 8, 30, 0)};
  RecordingPrompt& prompt_ = context_.prompt;
};

// --- Entry ---------------------------------------------------------------------

TEST_F(CheckSettings, DutyPercentIsLimitedTo100BeforeAnyBranch) {
  // 7 and -1 belong to no family of their own and are handled as family 0. They are included
  // because the limit is applied ahead of the choice of family.
  for (std::int32_t family : {0, 1, 2, 3, 4, 5, 6, 7, -1}) {
    SCOPED_TRACE(testing::Message() << "family " << family);
    DeploymentModel m = Imported(family, 500000.0);
    m.DutyPercent = 150;
    velmora::CheckSettings(m);
    EXPECT_EQ(m.DutyPercent, 100);
    if (family == 1) continue;  // family 1 raises it to what its pings need
    m.DutyPercent = -5;         // signed: stays
    velmora::CheckSettings(m);
    EXPECT_EQ(m.DutyPercent, -5);
  }
}

// --- Family 0 ------------------------------------------------------------------

TEST_F(CheckSettings, Family0RaisesAShortAveragingIntervalWithOneMessageBox) {
  // The measurement interval rises only as far as the averaging needs: 12 becomes 15, while 40
  // stays. The third row depends on the order of the steps: 20 is cut to the measurement interval
  // of 12 first, and only that makes it short enough to be raised. In the other order 20 would
  // pass the minimum and end at 12.
  const struct {
    std::int32_t family, flag;
    std::uint16_t averaging, measurement;
    std::uint16_t averaging_after, measurement_after;
    bool shown;
  } cases[] = {
      {0, 1, 10, 12, 15, 15, true},   // both raised
      {0, 1, 10, 40, 15, 40, true},   // the longer measurement interval stays
      {0, 1, 20, 12, 15, 15, true},   // clamped to 12 first, then raised
      {0, 1, 15, 20, 15, 20, false},  // 15 is long enough
      {0, 0, 10, 12, 10, 12, false},  // no minimum without the flag
      {0, 2, 10, 12, 10, 12, false},  // only the value 1 enforces the minimum
      {7, 1, 10, 12, 15, 15, true},   // any other family value is family 0
      {-3, 1, 10, 12, 15, 15, true},  // likewise
      {2, 1, 10, 12, 10, 12, false},  // a family-0 rule only
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "family " << c.family << " flag " << c.flag << " avg "
                                    << c.averaging << " meas " << c.measurement);
    // The prompt belongs to the fixture and collects across rows, so it is emptied before each
    // one; otherwise the count of one box would fail from the second shown row on.
    prompt_.messages.clear();
    DeploymentModel m = Imported(c.family, 500000.0);
    m.ShortAverageFlag = c.flag;
    m.AveragingInterval = c.averaging;
    m.MeasurementInterval = c.measurement;
    EXPECT_EQ(velmora::CheckSettings(m), 0);  // the raise is no finding
    EXPECT_EQ(m.AveragingInterval, c.averaging_after);
    EXPECT_EQ(m.MeasurementInterval, c.measurement_after);
    if (c.shown) {
      ASSERT_EQ(prompt_.messages.size(), 1u);
      EXPECT_EQ(prompt_.messages[0], Text(2314));
      EXPECT_EQ(m.LastMessage(), Text(2314));
    } else {
      EXPECT_TRUE(prompt_.messages.empty());
      EXPECT_EQ(m.LastMessage(), kEarlier);  // imported: nothing judged
    }
  }
}

TEST_F(CheckSettings, Family0ClampsIntervalsToTheMeasurementInterval) {
  DeploymentModel m = Imported(0, 500000.0);
  // Both intervals exceed the 600 s the model starts with and are cut to it. The measurement
  // interval itself does not grow to make room for them.
  m.AveragingInterval = 700;
  m.SecondaryInterval = 900;
  EXPECT_EQ(velmora::CheckSettings(m), 0);
  EXPECT_EQ(m.AveragingInterval, 600);
  EXPECT_EQ(m.SecondaryInterval, 600);
  EXPECT_EQ(m.MeasurementInterval, 600);

  // The secondary interval meets the raised measurement interval.
  m.ShortAverageFlag = 1;
  m.AveragingInterval = 5;
  m.MeasurementInterval = 10;
  m.SecondaryInterval = 14;
  velmora::CheckSettings(m);
  EXPECT_EQ(m.MeasurementInterval, 15);
  // The measurement interval has gone from 10 to 15 by the time the secondary interval is compared
  // with it. Clamped before the raise, 14 would have come down to 10.
  EXPECT_EQ(m.SecondaryInterval, 14);
}

TEST_F(CheckSettings, Family0JudgesBlankingAlongTheBeamAndThePingLoad) {
  // Blanking is taken as it stands here, without the vertical factor: 35 cm is exactly the 0.35 m
  // limit. The ping load is pings x distance E x beams, so 23 x 1000 x 3 = 69000 passes and 24
  // pings make 72000. Two negative factors give a positive product, so -24 x -1000 x 3 fails as
  // well. Distance A is held to a quotient of 100: 20.0 / 0.198 is 101.01. With no beams the
  // divisor is zero, hence infinity for 1.0 and NaN for 0.0.
  const struct {
    double blanking, distance_a, distance_e;
    std::int16_t pings, beams;
    std::int32_t verdict;
    std::string message;
  } cases[] = {
      {35.0, 0.0, 100.0, 1, 3, 0, ""},
      {500.0, 0.0, 100.0, 1, 3, 0, ""},
      {34.99, 0.0, 100.0, 1, 3, -1, FormatMessage(2112, {0.35, 5.0})},
      {500.5, 0.0, 100.0, 1, 3, -1, FormatMessage(2112, {0.35, 5.0})},
      {100.0, 0.0, 1000.0, 23, 3, 0, ""},  // exactly 69000
      {100.0, 0.0, 1000.0, 24, 3, -1, Pieces(2104, 2126)},
      {100.0, 0.0, -1000.0, -24, 3, -1, Pieces(2104, 2126)},  // signed counts
      {100.0, 19.8, 100.0, 1, 3, 0, ""},                      // 19.8 / 0.198 is 100 at most
      {100.0, 20.0, 100.0, 1, 3, -1, Pieces(2104, 2127)},
      {100.0, 1.0, 100.0, 1, 0, -1, Pieces(2104, 2127)},  // no beams: infinite
      {100.0, 0.0, 100.0, 1, 0, 0, ""},                   // 0 / 0 is NaN: passes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.blanking << " cm, A " << c.distance_a << ", E "
                                    << c.distance_e << ", " << c.pings << " x " << c.beams);
    DeploymentModel m = Model(0, 500000.0);
    m.BlankingDistance = c.blanking;
    m.TimingDistanceA = c.distance_a;
    m.TimingDistanceE = c.distance_e;
    m.PingCount = c.pings;
    m.BeamCount = c.beams;
    EXPECT_EQ(velmora::CheckSettings(m), c.verdict);
    EXPECT_EQ(m.LastMessage(), c.message);
  }
  // Spells the text out once. The rows above build their expectation from the catalogue, so they
  // would not notice a changed wording.
  EXPECT_EQ(Pieces(2104, 2126),
            "The settings cannot be carried out:\rToo many pings for the distance and the "
            "beams: pings x distance E x beams must not exceed 69000.");
}

// --- Family 6 ------------------------------------------------------------------

TEST_F(CheckSettings, Family6LimitsTheRateAndDerivesTheAveragingInterval) {
  // The rate is first forced into 1 to 25, and the interval then becomes 50000 divided by that
  // rate, cut to a whole number. Because the limit comes first, the divisor is never zero: rate 0
  // turns into 1 and gives 50000.
  const struct {
    std::int32_t rate, rate_after;
    std::uint16_t averaging;
  } cases[] = {
      {std::numeric_limits<std::int32_t>::min(), 1, 50000},
      {-3, 1, 50000},
      {0, 1, 50000},
      {1, 1, 50000},
      {2, 2, 25000},
      {16, 16, 3125},
      {24, 24, 2083},  // 2083.33 truncated
      {25, 25, 2000},
      {26, 25, 2000},
      {100, 25, 2000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "rate " << c.rate);
    DeploymentModel m = Model(6, 500000.0);
    m.RateSetting = c.rate;
    // In family 1 this same pair of codes is an error, message 2108. The expected verdict 0 shows
    // that family 6 does not look at it.
    m.ModeCodeA = 1;  // nothing is judged in family 6
    m.ModeCodeB = 1;
    EXPECT_EQ(velmora::CheckSettings(m), 0);
    EXPECT_EQ(m.RateSetting, c.rate_after);
    EXPECT_SAME_DOUBLE(m.SampleRateValue, static_cast<double>(c.rate_after));
    EXPECT_EQ(m.AveragingInterval, c.averaging);
    // A passing check has emptied the earlier message.
    EXPECT_EQ(m.LastMessage(), "");
  }
}

TEST_F(CheckSettings, Family6ImportCarriesTheAveragingIntervalOfTheWholeRate) {
  DeploymentModel m = Imported(6, 500000.0);
  m.AveragingInterval = 3000;  // 16.67 samples per second, run at 16
  // RateSetting is not set by this test, so Update has to derive it from the interval: 50000 /
  // 3000 is 16.67, cut to 16. The interval must then be rewritten to 50000 / 16 = 3125, or rate
  // and interval would describe two different speeds.
  EXPECT_EQ(m.Update(), 0);
  EXPECT_EQ(m.RateSetting, 16);
  EXPECT_EQ(m.AveragingInterval, 3125);
}

// --- Family 1 ------------------------------------------------------------------

// Word D 15 at 64 samples per second gives 256 pings, whose duty with pulse
// code 0 is 1600 / 256 = 6.25, so 6; halved to 128 pings it is 12.5, so 13.
TEST_F(CheckSettings, Family1HoldsTheDutyPercentToWhatThePingsNeed) {
  // A duty percent below the need is an error only while both flags are 0, and the value is then
  // left alone. With either flag set it is raised to the need and reported as a warning. So 10
  // with halved pings, which need 13, gives -1 and stays 10 in one case, and gives 1 and becomes
  // 13 in the others. Word E is limited to 200 after this step, so it keeps 300 where the error
  // has already ended the check.
  const struct {
    std::int32_t imported, words;
    std::int16_t duty;
    std::uint16_t alt;
    std::int32_t verdict;
    std::int16_t duty_after;
    std::uint16_t word_e_after;
    std::string message;
  } cases[] = {
      {0, 0, 10, 0, 0, 10, 200, ""},
      {0, 0, 5, 0, -1, 5, 300, Pieces(2104, 2105)},  // the error ends before word E
      {0, 0, 10, 1, -1, 10, 300, Pieces(2104, 2105)},
      {1, 1, 10, 1, 1, 13, 200, Text(2106)},
      {1, 0, 10, 1, 1, 13, 200, Text(2106)},
      {0, 1, 10, 1, 1, 13, 200, Text(2106)},
      {0, 0, 13, 1, 0, 13, 200, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "flags " << c.imported << c.words << " duty " << c.duty << " alt " << c.alt);
    DeploymentModel m = Model(1, 500000.0);
    m.SettingsImported = c.imported;
    m.WordsAuthoritative = c.words;
    m.TimingWordD = 15;
    m.SampleRateValue = 64.0;
    m.PulseCode = 0;
    m.RateWordAlt = c.alt;
    m.DutyPercent = c.duty;
    m.TimingWordE = 300;
    EXPECT_EQ(velmora::CheckSettings(m), c.verdict);
    EXPECT_EQ(m.DutyPercent, c.duty_after);
    EXPECT_EQ(m.TimingWordE, c.word_e_after);
    EXPECT_EQ(m.LastMessage(), c.message);
  }
}

TEST_F(CheckSettings, Family1BurstMustFitIntoTheMeasurementInterval) {
  // The time needed is samples divided by rate, rounded up, plus 5 seconds. The last two rows fix
  // the behaviour at rate 0: with samples the need is infinite and nothing fits, without samples
  // it is NaN, and the comparison lets it pass even in an interval of 0.
  const struct {
    std::int32_t sampling;
    std::uint16_t samples;
    double rate;
    std::uint16_t measurement;
    std::int32_t verdict;
  } cases[] = {
      {1, 100, 8.0, 18, 0},    // ceil(12.5) + 5 = 18
      {1, 100, 8.0, 17, -1},   // one second short
      {0, 100, 8.0, 17, 0},    // no burst sampling
      {1, 100, 0.0, 600, -1},  // infinite
      {1, 0, 0.0, 0, 0},       // NaN compares false
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.samples << " at " << c.rate << " in " << c.measurement);
    DeploymentModel m = Model(1, 500000.0);
    m.BurstSampling = c.sampling;
    m.BurstSampleCount = c.samples;
    m.SampleRateValue = c.rate;
    m.MeasurementInterval = c.measurement;
    m.TimingWordE = 250;
    // The highest value the limit allows, so that the duty step does not end the check before the
    // burst is reached.
    m.DutyPercent = 100;
    EXPECT_EQ(velmora::CheckSettings(m), c.verdict);
    EXPECT_EQ(m.LastMessage(), c.verdict == 0 ? "" : Text(2107));
    EXPECT_EQ(m.TimingWordE, 200);  // limited before the burst is judged
  }
}

TEST_F(CheckSettings, Family1ErrorAfterAWarningKeepsTheCorrections) {
  DeploymentModel m = Imported(1, 500000.0);
  m.TimingWordD = 15;
  m.SampleRateValue = 64.0;
  // Two findings in one run: the duty percent of 1 is raised to 6 with a warning, and the mode
  // codes then give an error. The error takes over verdict and message, but the raised duty and
  // the limited word E stay in the model.
  m.DutyPercent = 1;
  m.TimingWordE = 999;
  m.ModeCodeA = 1;
  m.ModeCodeB = 1;
  EXPECT_EQ(velmora::CheckSettings(m), -1);
  EXPECT_EQ(m.LastMessage(), Text(2108));
  EXPECT_EQ(m.DutyPercent, 6);
  EXPECT_EQ(m.TimingWordE, 200);

  m.ModeCodeB = 2;
  // The second run starts from the corrected fields, so only the codes are left to judge, and 1
  // with 2 is accepted. Families 2 to 5 would keep an earlier message when the words are the
  // source; family 1 does not.
  EXPECT_EQ(velmora::CheckSettings(m), 0);
  EXPECT_EQ(m.LastMessage(), "");  // emptied even with the words as the source
}

// --- Families 2 and 3: corrections ---------------------------------------------

TEST_F(CheckSettings, Families23FitTheSeriesIntervalToTheMeasurementInterval) {
  const std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  const std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  // The series interval must hold the burst, the averaging and 5 seconds, and be a multiple of the
  // measurement interval. In the first row 2048 samples at code 1 take 1024 s, the need is 1089,
  // and the next multiple of 600 is 1200. In the row with kMax the remainder over 60 is 7, so 53
  // is added and the sum wraps. With no samples both intervals become averaging plus 5: 100 gives
  // 105, and 65535 gives 65540, which leaves 4 in 16 bits.
  const struct {
    std::uint16_t measurement, averaging;
    std::int32_t samples, rate_code, series_interval;
    std::uint16_t measurement_after;
    std::int32_t samples_after, series_interval_after;
  } cases[] = {
      {600, 60, 2048, 1, 0, 600, 2048, 1200},   // 1024 + 60 + 5 = 1089
      {600, 60, 2048, 2, 0, 600, 2048, 2400},   // 2048 + 60 + 5 = 2113
      {120, 10, 100, 0, 480, 120, 100, 480},    // already a multiple
      {0, 0, 100, 2, 0, 60, 100, 120},          // at least 60: never a zero divisor
      {30, 20, 70000, 1, 0, 60, 65535, 32820},  // 32767 + 25 = 32792
      {120, 10, -50, 1, -7, 120, -50, 120},
      {60, 0, -5, 0, 0, 60, -5, 60},          // d = 0: raised to the interval, not kept
      {60, 0, 1, 0, kMax, 60, 1, kMin + 52},  // kMax + 53 wraps in 32 bits
      {600, 100, 0, 0, 7, 105, 0, 105},       // no samples: shorter than before
      {65535, 65535, 0, 0, 7, 4, 0, 4},       // 65540 kept in 16 bits
  };
  for (std::int32_t family : {2, 3}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << "family " << family << " meas " << c.measurement << " avg " << c.averaging
                   << " samples " << c.samples << " interval " << c.series_interval);
      DeploymentModel m = Imported(family, 500000.0);
      m.SeriesMode = 1;
      m.MeasurementInterval = c.measurement;
      m.AveragingInterval = c.averaging;
      m.SeriesSampleCount = c.samples;
      m.SeriesRateCode = c.rate_code;
      m.SeriesInterval = c.series_interval;
      // The verdict is not compared, as this test is about the corrected fields alone.
      velmora::CheckSettings(m);
      EXPECT_EQ(m.MeasurementInterval, c.measurement_after);
      EXPECT_EQ(m.SeriesSampleCount, c.samples_after);
      EXPECT_EQ(m.SeriesInterval, c.series_interval_after);
    }
  }
}

TEST_F(CheckSettings, Families23ClampIntervalsAndResetModes) {
  DeploymentModel m = Imported(3, 500000.0);
  m.AveragingInterval = 700;
  m.SecondaryInterval = 650;
  // The reset clears ModeWord and ModeCodeA but leaves ModeCodeB. That is enough to keep the pair
  // out of trouble, because the closing step objects only when both codes are high, as the 2 and 3
  // further down show.
  m.ModeResetFlag = 1;
  m.ModeWord = 0x55;
  m.ModeCodeA = 3;
  m.ModeCodeB = 1;
  EXPECT_EQ(velmora::CheckSettings(m), 0);
  EXPECT_EQ(m.AveragingInterval, 600);
  EXPECT_EQ(m.SecondaryInterval, 600);
  EXPECT_EQ(m.ModeWord, 0);
  EXPECT_EQ(m.ModeCodeA, 0);
  EXPECT_EQ(m.ModeCodeB, 1);

  // Reset before the closing step: two high codes pass.
  m.ModeCodeA = 2;
  m.ModeCodeB = 3;
  EXPECT_EQ(velmora::CheckSettings(m), 0);
  EXPECT_EQ(m.LastMessage(), kEarlier);

  // Without the reset the closing step is reached also with the words as the source.
  m.ModeResetFlag = 0;
  // The previous runs cleared ModeWord and ModeCodeA, so both are set again; otherwise the pair
  // would still pass and the missing reset would not show.
  m.ModeWord = 0x55;
  m.ModeCodeA = 2;
  m.ModeCodeB = 3;
  EXPECT_EQ(velmora::CheckSettings(m), -1);
  EXPECT_EQ(m.LastMessage(), Pieces(2122, 2120));
  EXPECT_EQ(m.ModeWord, 0x55);
}

TEST_F(CheckSettings, FineVariantLimitsTheRateOnceTheVelocityCallsForIt) {
  // Two steps follow each other. The flag is set when the selector is 2 and the velocity lies
  // above a bound that depends on the frequency: 0.25 from 1010000 Hz, 0.5 below it, the bound
  // itself not counting. A set flag then lowers the rate to 4 at most, so 6 becomes 4 and 2 stays.
  // A flag that is already set limits the rate whatever the selector says, and none of this
  // applies to the coarse variant.
  const struct {
    std::int32_t fine;
    double frequency;
    std::int32_t selector;
    double velocity;
    std::int32_t flag, rate, flag_after, rate_after;
  } cases[] = {
      {1, 1200000.0, 2, 0.3, 0, 6, 1, 4},
      {1, 1010000.0, 2, 0.3, 0, 6, 1, 4},   // 0.25 from 1010000 Hz
      {1, 1200000.0, 2, 0.25, 0, 6, 0, 6},  // not above the bound
      {1, 1000000.0, 2, 0.3, 0, 6, 0, 6},   // 0.5 below 1010000 Hz
      {1, 1000000.0, 2, 0.51, 0, 6, 1, 4},
      {1, 1000000.0, 1, 0.9, 0, 6, 0, 6},
      {1, 1000000.0, 0, 0.0, 1, 6, 1, 4},  // never cleared here
      {1, 1000000.0, 0, 0.0, 1, 2, 1, 2},
      {1, 1000000.0, 0, 0.0, 0, 6, 0, 6},  // as an import finds it
      {0, 1200000.0, 2, 0.9, 1, 6, 1, 6},  // coarse variant: untouched
  };
  for (std::int32_t family : {2, 3}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << "family " << family << " fine " << c.fine << " at " << c.frequency
                   << " selector " << c.selector << " v " << c.velocity << " flag " << c.flag);
      DeploymentModel m = Imported(family, c.frequency);
      m.VariantFlag6767 = c.fine;
      m.RangeModeSelector = c.selector;
      m.FineVelocitySetting = c.velocity;
      m.RateLimitFlag = c.flag;
      m.RateSetting = c.rate;
      velmora::CheckSettings(m);
      EXPECT_EQ(m.RateLimitFlag, c.flag_after);
      EXPECT_EQ(m.RateSetting, c.rate_after);
    }
  }
}

// --- Profile limits of families 2 to 5 -----------------------------------------

// Blanking 50 cm is 0.45 m vertical, cell 1.1 m is 1.0 m vertical.
TEST_F(CheckSettings, ProfileLimitsFollowTheFrequencyClass) {
  // The rows sit in pairs on both sides of a class bound, and the bound itself belongs to the
  // upper class. Blanking of 0.45 m shows the change in families 2 and 3: below 410 kHz it is
  // under the allowed 1.0 m, from 410 kHz it is under the recommended 0.5 m only, and from 610 kHz
  // it passes. Twelve cells of 1.0 m make a range of 12 m, which draws a warning from 1010 kHz on.
  // Family 5 has its bound at 210 kHz.
  const struct {
    std::int32_t family;
    double frequency, blanking;
    std::int16_t cells;
    std::int32_t verdict;
    std::string message;
  } cases[] = {
      {2, 409999.99, 50.0, 5, -1, FormatMessage(2112, {1.0, 40.0})},
      {2, 410000.0, 50.0, 5, 1, Tail(FormatMessage(2109, {0.5}), 2110)},
      {3, 609999.99, 50.0, 5, 1, Tail(FormatMessage(2109, {0.5}), 2110)},
      {3, 610000.0, 50.0, 5, 0, ""},
      {2, 1009999.99, 110.0, 12, 0, ""},
      {2, 1010000.0, 110.0, 12, 1, Tail(FormatMessage(2111, {10.0}), 2110)},
      {3, 1010000.0, 110.0, 21, -1, Tail(FormatMessage(2114, {20.0}), 2115)},
      {4, 609999.99, 50.0, 5, 1, Tail(FormatMessage(2109, {0.5}), 2110)},
      {4, 610000.0, 50.0, 5, 0, ""},
      {4, 1009999.99, 110.0, 12, 0, ""},
      {4, 1010000.0, 110.0, 12, 1, Tail(FormatMessage(2111, {10.0}), 2110)},
      {5, 209999.99, 110.0, 5, 1, Tail(FormatMessage(2109, {2.0}), 2110)},
      {5, 210000.0, 110.0, 5, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "family " << c.family << " at " << c.frequency << ", "
                                    << c.blanking << " cm, " << c.cells << " cells");
    DeploymentModel m = Model(c.family, c.frequency);
    m.BlankingDistance = c.blanking;
    m.CellCount = c.cells;
    EXPECT_EQ(velmora::CheckSettings(m), c.verdict);
    EXPECT_EQ(m.LastMessage(), c.message);
  }
}

// Families 2 and 3 in each of their four classes: each limit just passed and
// just missed, the bounds themselves passing. Vertical blanking, cell and
// cell count are set; the base profile (1.0 m, 1.0 m, 5 cells) passes
// everywhere. The message is checked as its pieces and as its text.
TEST_F(CheckSettings, Families23ProfileLimitsInEveryClass) {
  // The inverse of the vertical factor, so the table can state vertical metres: 1.0 m becomes
  // 1.1034 m along the beam. Blanking is additionally turned into centimetres below, while the
  // cell size stays in metres.
  const auto along_beam = [](double vertical) { return vertical / 0.9063077870366499; };
  // Each class has an allowed range, whose violation gives -1, and a narrower recommended one,
  // which gives 1. Range is cell times count, so at 300 kHz 71 cells of 1.0 m pass the recommended
  // 70 m and 101 pass the allowed 100 m. Where both minimums are equal, a short value goes
  // straight to the error: 0.99 m of blanking at 300 kHz never shows up as a warning.
  const struct {
    double frequency, blanking, cell;  // vertical, metres
    std::int16_t cells;
    std::int32_t verdict;
    std::vector<MessagePiece> pieces;
  } cases[] = {
      // Below 410 kHz: the recommended minimums are the allowed ones.
      {300000.0, 1.0, 1.0, 5, 0, {}},
      {300000.0, 0.99, 1.0, 5, -1, {{2112, {1.0, 40.0}}}},
      {300000.0, 40.01, 1.0, 5, -1, {{2112, {1.0, 40.0}}}},
      {300000.0, 1.0, 0.99, 5, -1, {{2113, {1.0, 8.0}}}},
      {300000.0, 1.0, 8.01, 1, -1, {{2113, {1.0, 8.0}}}},
      {300000.0, 1.0, 1.0, 71, 1, {{2111, {70.0}}, {2110, {}}}},
      {300000.0, 1.0, 1.0, 100, 1, {{2111, {70.0}}, {2110, {}}}},
      {300000.0, 1.0, 1.0, 101, -1, {{2114, {100.0}}, {2115, {}}}},
      // 410 to 610 kHz.
      {500000.0, 0.49, 1.0, 5, 1, {{2109, {0.5}}, {2110, {}}}},
      {500000.0, 0.29, 1.0, 5, -1, {{2112, {0.3, 40.0}}}},
      {500000.0, 1.0, 0.99, 5, 1, {{2130, {1.0}}, {2110, {}}}},
      {500000.0, 1.0, 0.49, 5, -1, {{2113, {0.5, 8.0}}}},
      {500000.0, 1.0, 1.0, 41, 1, {{2111, {40.0}}, {2110, {}}}},
      {500000.0, 1.0, 1.0, 71, -1, {{2114, {70.0}}, {2115, {}}}},
      // 610 to 1010 kHz.
      {800000.0, 0.39, 1.0, 5, 1, {{2109, {0.4}}, {2110, {}}}},
      {800000.0, 0.19, 1.0, 5, -1, {{2112, {0.2, 15.0}}}},
      {800000.0, 15.01, 1.0, 5, -1, {{2112, {0.2, 15.0}}}},
      {800000.0, 1.0, 0.49, 5, 1, {{2130, {0.5}}, {2110, {}}}},
      {800000.0, 1.0, 0.24, 5, -1, {{2113, {0.25, 4.0}}}},
      {800000.0, 1.0, 4.0, 5, 0, {}},
      {800000.0, 1.0, 4.01, 5, -1, {{2113, {0.25, 4.0}}}},
      {800000.0, 1.0, 1.0, 26, 1, {{2111, {25.0}}, {2110, {}}}},
      {800000.0, 1.0, 1.0, 41, -1, {{2114, {40.0}}, {2115, {}}}},
      // 1010 kHz and above.
      {1500000.0, 0.09, 0.1, 5, 1, {{2109, {0.1}}, {2110, {}}}},
      {1500000.0, 0.04, 1.0, 5, -1, {{2112, {0.05, 8.0}}}},
      {1500000.0, 8.01, 1.0, 5, -1, {{2112, {0.05, 8.0}}}},
      {1500000.0, 1.0, 0.09, 5, -1, {{2113, {0.1, 2.0}}}},
      {1500000.0, 1.0, 2.01, 1, -1, {{2113, {0.1, 2.0}}}},
      {1500000.0, 1.0, 1.0, 11, 1, {{2111, {10.0}}, {2110, {}}}},
      {1500000.0, 1.0, 1.0, 21, -1, {{2114, {20.0}}, {2115, {}}}},
  };
  for (const std::int32_t family : {2, 3}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "family " << family << " at " << c.frequency << ": "
                                      << c.blanking << " m, " << c.cell << " m, " << c.cells);
      DeploymentModel m = Model(family, c.frequency);
      m.BlankingDistance = along_beam(c.blanking) * 100.0;
      m.CellSize = along_beam(c.cell);
      m.CellCount = c.cells;
      EXPECT_EQ(velmora::CheckSettings(m), c.verdict);
      // Stops the row when the counts differ, since the loop below indexes both lists with the
      // same i.
      ASSERT_EQ(m.LastMessagePieces().size(), c.pieces.size());
      for (std::size_t i = 0; i < c.pieces.size(); ++i) {
        EXPECT_EQ(m.LastMessagePieces()[i].id, c.pieces[i].id);
        EXPECT_EQ(m.LastMessagePieces()[i].args, c.pieces[i].args);
      }
      EXPECT_EQ(m.LastMessage(), ComposePieces(c.pieces));
    }
  }
}

// In one class (family 2 at 500 kHz) each step in turn, and the order in
// which later findings replace earlier ones.
TEST_F(CheckSettings, ProfileWarningsGiveWayToLaterFindings) {
  // A later warning replaces an earlier one. In the second row the blanking of 0.45 m and the cell
  // of 0.91 m are both below the recommendation, and only the cell's message is left. The row with
  // 8.83 m gives a vertical 8.003 m that still counts as the allowed 8.0, so the check goes on to
  // the range, where six cells make 48 m against the recommended 40. A cell of 8.9 m is 8.07 m and
  // ends in an error.
  const struct {
    double blanking, cell;
    std::int16_t cells;
    std::int32_t verdict;
    std::string message;
  } cases[] = {
      {110.0, 1.1, 5, 0, ""},
      {50.0, 1.0, 5, 1, Tail(FormatMessage(2130, {1.0}), 2110)},     // 0.45 and 0.91: both warn
      {30.0, 1.1, 5, -1, FormatMessage(2112, {0.3, 40.0})},          // 0.27
      {110.0, 0.5, 5, -1, FormatMessage(2113, {0.5, 8.0})},          // 0.45
      {110.0, 8.83, 6, 1, Tail(FormatMessage(2111, {40.0}), 2110)},  // 8.0 passes, 48 m warns
      {110.0, 8.9, 1, -1, FormatMessage(2113, {0.5, 8.0})},          // 8.07
      {110.0, 1.1, 70, 1, Tail(FormatMessage(2111, {40.0}), 2110)},
      {110.0, 1.1, 71, -1, Tail(FormatMessage(2114, {70.0}), 2115)},
      {110.0, 1.1, -5, 0, ""},  // a negative count is no range
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.blanking << " cm, cell " << c.cell << ", " << c.cells);
    DeploymentModel m = Model(2, 500000.0);
    m.BlankingDistance = c.blanking;
    m.CellSize = c.cell;
    m.CellCount = c.cells;
    EXPECT_EQ(velmora::CheckSettings(m), c.verdict);
    EXPECT_EQ(m.LastMessage(), c.message);
  }
  EXPECT_EQ(Tail(FormatMessage(2114, {70.0}), 2115),
            "The vertical profile range is above the allowed maximum of 70 m.\rReduce the number "
            "of cells or the cell size.");
}

TEST_F(CheckSettings, ProfileIsNotJudgedWhenTheWordsAreTheSource) {
  for (std::int32_t family : {2, 3, 4, 5}) {
    SCOPED_TRACE(testing::Message() << "family " << family);
    DeploymentModel m = Imported(family, 500000.0);
    // Zero blanking is below every minimum tested in this file, so a verdict of 0 with the earlier
    // message intact means that the profile step was skipped, not passed.
    m.BlankingDistance = 0.0;
    EXPECT_EQ(velmora::CheckSettings(m), 0);
    EXPECT_EQ(m.LastMessage(), kEarlier);
  }
}

// --- Families 2 and 3: series -----------------------------------------------------

// Family 3 at 500 kHz with series settings that pass every step.
DeploymentModel SeriesModel(const ModelContext& context, std::int32_t family,
                            std::int32_t variant4321) {
  // Leaves SettingsImported and WordsAuthoritative at zero, so the profile is judged along with
  // the series. A test that changes the frequency or the cells must therefore keep the profile
  // valid too, or its message may come from there.
  DeploymentModel m(DeploymentModel::Zeroed{}, context);
  m.SetLastMessage(kEarlierPieces);
  m.Family = family;
  m.Frequency = 500000.0;
  m.BlankingDistance = 110.0;
  m.CellSize = 1.1;
  m.CellCount = 5;
  m.MeasurementInterval = 600;
  m.AveragingInterval = 60;
  m.SeriesMode = 1;
  m.SeriesSampleCount = 2048;
  m.VariantFlag4321 = variant4321;
  m.SeriesDepth = 20.0;
  m.SeriesBinSize = 2.0;
  // In centimetres, so this is 10 m; the tests below judge 4600 as 46 m against a recommended 45.
  // The other series lengths are in metres.
  m.SeriesBlanking = 1000.0;
  m.SeriesBinPosition = 10.0;
  m.SeriesBinSpan = 5.0;
  return m;
}

TEST_F(CheckSettings, Family3SeriesSteps) {
  // Names what a row alters in the passing series model, so that a row's verdict can be put down
  // to that alteration. The switch below carries it out; the option values share one branch there.
  enum Change {
    kNone,
    kAveraging54,
    kDepth60,
    kDepthTiny,
    kOption69,
    kOption111,
    kOption70,
    kOption45,
    kSeriesBlanking46,
    kNoSamples,
    kBinSize09,
    kSeriesBlanking2,
    kPosition2,
    kSpan101,
    kAutoCell,
    kAveragingAtMeasurement,
    kSeriesOff,
  };
  // The variant decides which steps apply. The option value, bin position and bin span are tried
  // with variant 1, and 45 as option value goes unnoticed with variant 0. A series blanking of 46
  // m is the reverse: it warns with variant 0 and passes with variant 1. Short averaging is found
  // in both, under different message ids.
  const struct {
    std::int32_t variant;
    Change change;
    std::int32_t verdict;
    std::string message;
  } cases[] = {
      {0, kNone, 0, ""},
      {1, kNone, 0, ""},
      {0, kAveraging54, 1, FormatMessage(2319, {std::int32_t{55}})},
      {1, kAveraging54, 1, FormatMessage(2320, {std::int32_t{55}})},
      {0, kDepth60, 1, FormatMessage(2321, {55.0})},
      {0, kDepthTiny, -1, FormatMessage(2315, {5.0, 70.0})},
      {1, kOption69, 1, Text(2322) + FormatMessage(2311, {std::int32_t{70}, std::int32_t{110}})},
      {1, kOption111, 1, Text(2322) + FormatMessage(2311, {std::int32_t{70}, std::int32_t{110}})},
      {1, kOption70, 0, ""},
      {1, kOption45, -1, FormatMessage(2318, {std::int32_t{50}})},
      {0, kOption45, 0, ""},  // the option is judged only in that variant
      {0, kSeriesBlanking46, 1, Tail(FormatMessage(2309, {45.0}), 2308)},
      {1, kSeriesBlanking46, 0, ""},
      {0, kNoSamples, 1, Text(2327)},
      {0, kBinSize09, -1, FormatMessage(2116, {1.0, 8.0})},
      {0, kSeriesBlanking2, -1, FormatMessage(2117, {2.5 * 0.01, 70.0 * 0.01})},
      {1, kPosition2, -1, FormatMessage(2317, {2.0 + 0.1, 70.0 - 2.0})},
      {1, kSpan101, -1, FormatMessage(2316, {2.0, (60.0 - 10.0) * 2.0})},
      {1, kAutoCell, -1, Pieces(2104, 2121)},  // the cell steps are skipped, not step 17
      {0, kAveragingAtMeasurement, -1, Pieces(2104, 2121)},
      {0, kSeriesOff, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "variant " << c.variant << " change " << c.change);
    DeploymentModel m = SeriesModel(context_.context, 3, c.variant);
    switch (c.change) {
      case kNone:
        break;
      case kAveraging54:
        m.AveragingInterval = 54;
        break;
      case kDepth60:
        m.SeriesDepth = 60.0;
        break;
      case kDepthTiny:
        m.SeriesDepth = 0.4;  // warns first, then the error replaces it
        break;
      case kOption69:
      case kOption111:
      case kOption70:
      case kOption45:
        m.SeriesOptionFlag = 1;
        m.SeriesOptionValue = c.change == kOption69    ? 69
                              : c.change == kOption111 ? 111
                              : c.change == kOption70  ? 70
                                                       : 45;
        break;
      case kSeriesBlanking46:
        m.SeriesBlanking = 4600.0;
        break;
      case kNoSamples:
        m.SeriesSampleCount = 0;
        break;
      case kBinSize09:
        m.SeriesBinSize = 0.9;
        break;
      case kSeriesBlanking2:
        m.SeriesBlanking = 200.0;
        break;
      case kPosition2:
        m.SeriesBinPosition = 2.0;
        break;
      case kSpan101:
        m.SeriesBinSpan = 101.0;
        break;
      case kAutoCell:
        // The zero bin size would be an error on its own; with this flag it is not judged.
        // Averaging of 599 s leaves one second in the interval of 600, so the last step is what
        // reports.
        m.SeriesAutoCell = 1;
        m.SeriesBinSize = 0.0;
        m.AveragingInterval = 599;
        break;
      case kAveragingAtMeasurement:
        // Once cut to the measurement interval, the averaging fills it completely and leaves
        // nothing for the series.
        m.AveragingInterval = 900;  // clamped to 600
        break;
      case kSeriesOff:
        // With the series on, the full averaging interval and the zero bin size would both be
        // errors. Verdict 0 shows that the series steps are left out altogether.
        m.SeriesMode = 0;
        m.AveragingInterval = 600;
        m.SeriesBinSize = 0.0;
        break;
    }
    EXPECT_EQ(velmora::CheckSettings(m), c.verdict);
    EXPECT_EQ(m.LastMessage(), c.message);
  }
  EXPECT_EQ(Text(2322) + FormatMessage(2311, {std::int32_t{70}, std::int32_t{110}}),
            "Check the series settings:\rThe series option value is outside the recommended "
            "range of 70 to 110.");
}

// The series bursts need 2 seconds beyond the averaging in every measurement
// interval: 598 s of averaging fit into 600, 599 do not.
TEST_F(CheckSettings, Families23SeriesLeaveTwoSecondsBeyondTheAveraging) {
  const struct {
    std::uint16_t averaging;
    std::int32_t verdict;
  } cases[] = {{597, 0}, {598, 0}, {599, -1}, {600, -1}};
  for (const std::int32_t family : {2, 3}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "family " << family << ", " << c.averaging << " s");
      DeploymentModel m = SeriesModel(context_.context, family, 0);
      m.AveragingInterval = c.averaging;
      EXPECT_EQ(velmora::CheckSettings(m), c.verdict);
      // The interval is reported as too short and not lengthened.
      EXPECT_EQ(m.MeasurementInterval, 600);
      EXPECT_EQ(m.LastMessage(), c.verdict == 0 ? "" : Pieces(2104, 2121));
    }
  }
}

TEST_F(CheckSettings, Family3SeriesBoundsAboveAndBelow610kHz) {
  // At 610 kHz the bounds get tighter. A depth of 36 m passes just below that frequency and
  // exceeds the recommended 35 m from there on, and 41 m exceeds the allowed 40 m. The blanking is
  // in centimetres: 2600 is 26 m against a recommended 25, and 4100 is 41 m against an allowed 40.
  const struct {
    double frequency, depth, blanking;
    std::int32_t verdict;
    std::string message;
  } cases[] = {
      {609999.99, 36.0, 1000.0, 0, ""},
      {610000.0, 36.0, 1000.0, 1, FormatMessage(2321, {35.0})},
      {610000.0, 41.0, 1000.0, -1, FormatMessage(2315, {2.0, 40.0})},
      {610000.0, 20.0, 2600.0, 1, Tail(FormatMessage(2309, {25.0}), 2308)},
      {610000.0, 20.0, 4100.0, -1, FormatMessage(2117, {(2.0 + 0.3) * 0.01, 40.0 * 0.01})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frequency << " Hz, depth " << c.depth);
    DeploymentModel m = SeriesModel(context_.context, 3, 0);
    m.Frequency = c.frequency;
    m.SeriesDepth = c.depth;
    m.SeriesBlanking = c.blanking;
    EXPECT_EQ(velmora::CheckSettings(m), c.verdict);
    EXPECT_EQ(m.LastMessage(), c.message);
  }
}

TEST_F(CheckSettings, Family2SeriesCellIsNeverSmallerThanTheProfileCell) {
  // The smallest series cell depends on the class, 2.0 m at 500 kHz, but it also may not fall
  // below the vertical profile cell. At 1200 kHz the profile cell of 1.1 m along the beam is 1.0 m
  // vertically, so 0.9 is refused and the message names 1.0 as the lower limit.
  const struct {
    double frequency, bin_size;
    std::int32_t variant;
    std::int32_t verdict;
    std::string message;
  } cases[] = {
      {500000.0, 2.0, 0, 0, ""},
      {500000.0, 1.9, 0, -1, FormatMessage(2116, {2.0, 8.0})},
      {500000.0, 8.1, 0, -1, FormatMessage(2116, {2.0, 8.0})},
      {700000.0, 1.0, 0, 0, ""},
      {1200000.0, 0.9, 0, -1, FormatMessage(2116, {1.0, 2.0})},  // raised to VC 1.0
      {1200000.0, 1.0, 1, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frequency << " Hz, series cell " << c.bin_size);
    DeploymentModel m = SeriesModel(context_.context, 2, c.variant);
    m.Frequency = c.frequency;
    m.CellCount = 2;
    m.SeriesBinSize = c.bin_size;
    m.SeriesDepth = 0.0;  // no depth steps in family 2
    // In family 3 averaging below 55 s would draw a warning; the rows with verdict 0 show that
    // family 2 has no such step.
    m.AveragingInterval = 10;
    EXPECT_EQ(velmora::CheckSettings(m), c.verdict);
    EXPECT_EQ(m.LastMessage(), c.message);
  }
}

// --- Family 4 ------------------------------------------------------------------

TEST_F(CheckSettings, Family4BurstsMustFitIntoTheMeasurementInterval) {
  // The averaging, the bursts in use and their margins must fit into the measurement interval: 2
  // seconds go with the secondary burst and 5 with the series burst. With both, 50 + 120 + 5 + 5 +
  // 2 = 182. The series duration is cut to 120 beforehand, even in rows where the series is off or
  // the fit fails, which is why 200 still fits into 175.
  const struct {
    std::uint16_t averaging, measurement;
    std::int32_t series;
    std::uint16_t series_duration;
    std::uint16_t secondary, secondary_duration;
    std::int32_t verdict;
    std::uint16_t series_duration_after;
  } cases[] = {
      {50, 57, 0, 200, 1, 5, 0, 120},    // 50 + 5 + 2 = 57
      {50, 56, 0, 200, 1, 5, -1, 120},   // one second short
      {50, 56, 0, 200, 0, 5, 0, 120},    // secondary bursts off
      {50, 175, 1, 200, 0, 0, 0, 120},   // 50 + 120 + 5
      {50, 174, 1, 200, 0, 0, -1, 120},  // one second short
      {50, 182, 1, 120, 1, 5, 0, 120},   // both bursts
      {70, 60, 0, 0, 0, 0, 0, 0},        // clamped to 60
  };
  // The fit is judged for either source of the settings, unlike the profile. The source only
  // decides whether a passing check empties the earlier message or leaves it.
  for (const std::int32_t words : {0, 1}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "words " << words << " avg " << c.averaging << " meas "
                                      << c.measurement << " series " << c.series);
      DeploymentModel m = Model(4, 500000.0);
      m.WordsAuthoritative = words;
      m.AveragingInterval = c.averaging;
      m.MeasurementInterval = c.measurement;
      m.SeriesMode = c.series;
      m.SeriesBurstDuration = c.series_duration;
      m.SecondaryBurstEnabled = c.secondary;
      m.SecondaryBurstDuration = c.secondary_duration;
      EXPECT_EQ(velmora::CheckSettings(m), c.verdict);
      EXPECT_EQ(m.SeriesBurstDuration, c.series_duration_after);
      EXPECT_LE(m.AveragingInterval, m.MeasurementInterval);
      EXPECT_EQ(m.LastMessage(), c.verdict == -1 ? Pieces(2104, 2123) : words ? kEarlier : "");
    }
  }
}

TEST_F(CheckSettings, Family4ProfileErrorEndsBeforeTheFitIsJudged) {
  DeploymentModel m = Model(4, 500000.0);
  m.BlankingDistance = 0.0;
  // This averaging fills the whole measurement interval, so with the secondary burst the fit would
  // fail too. The expected message is the one about blanking, which comes first.
  m.AveragingInterval = 600;
  m.SecondaryBurstEnabled = 1;
  m.SecondaryBurstDuration = 100;
  m.SeriesBurstDuration = 500;
  EXPECT_EQ(velmora::CheckSettings(m), -1);
  EXPECT_EQ(m.LastMessage(), FormatMessage(2112, {0.3, 40.0}));
  EXPECT_EQ(m.SeriesBurstDuration, 120);  // corrected before the judging
}

// --- Family 5 ------------------------------------------------------------------

TEST_F(CheckSettings, Family5ScheduleLeavesTwoSecondsOfEveryPeriod) {
  // The averaging is held to the shortest of the measurement interval and the two periods, less 2
  // seconds: 300 - 2 = 298 in the first row. The last two rows go below zero. With a measurement
  // interval of 1 the averaging is first cut to 1, the bound is 1 - 2 = -1, and storing it in 16
  // unsigned bits gives 65535.
  const struct {
    std::int32_t schedule;
    std::uint16_t measurement, averaging, period_a, period_b, averaging_after;
  } cases[] = {
      {1, 600, 400, 300, 900, 298},  // period A is the shortest
      {1, 600, 700, 900, 900, 598},  // clamped to 600 first
      {1, 600, 400, 900, 200, 198},  // period B is the shortest
      {1, 600, 100, 900, 900, 100},  // short enough already
      {0, 600, 400, 300, 900, 400},  // no schedule
      {1, 0, 0, 0, 0, 65534},        // -2 kept in 16 bits
      {1, 1, 5, 100, 100, 65535},    // -1 likewise
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "meas " << c.measurement << " avg " << c.averaging
                                    << " periods " << c.period_a << ", " << c.period_b);
    DeploymentModel m = Imported(5, 500000.0);
    m.ScheduleMode = c.schedule;
    m.MeasurementInterval = c.measurement;
    m.AveragingInterval = c.averaging;
    m.ScheduleIntervalA = c.period_a;
    m.ScheduleIntervalB = c.period_b;
    // Longer than every measurement interval in the table, so each row also shows this value being
    // clamped, with or without a schedule.
    m.SecondaryInterval = 900;
    velmora::CheckSettings(m);
    EXPECT_EQ(m.AveragingInterval, c.averaging_after);
    EXPECT_EQ(m.SecondaryInterval, c.measurement);
  }
}

TEST_F(CheckSettings, Family5ScheduleDatesMoveIntoTheFuture) {
  // Midnight, while the fixture's clock stands at 08:30. A start at 06:00 today is already past by
  // the clock but stays, because only the day's beginning counts.
  const double today = test::OleDateAt(2026, 3, 10);
  // The start is corrected first and the end is then held to the corrected start. In the first row
  // the start moves to today and the end, which lies before it, follows. In the row starting on 1
  // April the end of 20 March is in the future but still too early, so it becomes 1 April. NaN
  // compares false both times and is kept.
  const struct {
    double start, end, start_after, end_after;
  } cases[] = {
      {test::OleDateAt(2026, 1, 1, 12), test::OleDateAt(2025, 12, 1), today, today},
      {today, today, today, today},
      {test::OleDateAt(2026, 3, 10, 6), test::OleDateAt(2026, 3, 9),
       test::OleDateAt(2026, 3, 10, 6), test::OleDateAt(2026, 3, 10, 6)},
      {test::OleDateAt(2026, 4, 1), test::OleDateAt(2026, 3, 20), test::OleDateAt(2026, 4, 1),
       test::OleDateAt(2026, 4, 1)},
      {test::OleDateAt(2026, 4, 1), test::OleDateAt(2026, 5, 1), test::OleDateAt(2026, 4, 1),
       test::OleDateAt(2026, 5, 1)},
      {test::OleDateAt(2026, 3, 9, 23, 59, 59), test::OleDateAt(2026, 3, 11), today,
       test::OleDateAt(2026, 3, 11)},
      {0.0, -1.5, today, today},  // 29 Dec 1899 noon is in the past too
      {std::nan(""), std::nan(""), std::nan(""), std::nan("")},  // never earlier than today
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "start " << c.start << " end " << c.end);
    DeploymentModel m = Imported(5, 500000.0);
    m.ScheduleMode = 1;
    m.ScheduleIntervalA = 600;
    m.ScheduleIntervalB = 600;
    m.ScheduleStartDate = c.start;
    m.ScheduleEndDate = c.end;
    velmora::CheckSettings(m);
    EXPECT_SAME_DOUBLE(m.ScheduleStartDate, c.start_after);
    EXPECT_SAME_DOUBLE(m.ScheduleEndDate, c.end_after);
  }
  DeploymentModel m = Imported(5, 500000.0);
  m.ScheduleStartDate = test::OleDateAt(2020, 1, 1);
  velmora::CheckSettings(m);
  EXPECT_SAME_DOUBLE(m.ScheduleStartDate, test::OleDateAt(2020, 1, 1));  // schedule off
}

TEST_F(CheckSettings, Family5SecondaryBurstMustFitAfterTheImport) {
  // For imported settings the burst must fit the idle time, measurement minus averaging minus 5:
  // 60 - 20 - 5 = 35, so 35 passes and 36 does not. For 20 and 20 the result would be -15; the
  // message gives 0 and a burst of 1 fails. The burst must also not exceed its own period, so 61 s
  // every minute is refused though the idle time would allow it.
  const struct {
    std::int32_t imported;
    std::uint16_t measurement, averaging, duration, minutes;
    std::int32_t mode_a, mode_b;
    std::int32_t verdict;
    std::string message;
  } cases[] = {
      {1, 60, 20, 35, 1, 0, 0, 0, ""},
      {1, 60, 20, 36, 1, 0, 0, -1,
       "The secondary burst is longer than the idle time of the measurement interval: 60 s "
       "measurement interval minus 20 s averaging interval minus 5 s leaves 35 s."},
      {1, 20, 20, 1, 1, 0, 0, -1,
       FormatMessage(2128, {std::int32_t{20}, std::int32_t{20}, std::int32_t{0}})},
      {1, 20, 20, 0, 0, 0, 0, 0, ""},
      {1, 600, 20, 61, 1, 0, 0, -1, FormatMessage(2335, {std::int32_t{1}, std::int32_t{60}})},
      {1, 600, 20, 60, 1, 0, 0, 0, ""},
      {0, 60, 20, 500, 0, 0, 0, 0, ""},                   // defaults are not judged for this
      {1, 60, 20, 500, 0, 2, 2, -1, Pieces(2122, 2120)},  // the mode codes come first
      {1, 60, 20, 0, 0, 2, 1, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "imported " << c.imported << " meas " << c.measurement << " avg " << c.averaging
                 << " burst " << c.duration << " every " << c.minutes << " min");
    DeploymentModel m = Model(5, 500000.0);
    m.SettingsImported = c.imported;
    m.WordsAuthoritative = 1;
    m.MeasurementInterval = c.measurement;
    m.AveragingInterval = c.averaging;
    m.SecondaryBurstEnabled = 1;
    m.SecondaryBurstDuration = c.duration;
    m.SecondaryBurstIntervalMinutes = c.minutes;
    m.ModeCodeA = c.mode_a;
    m.ModeCodeB = c.mode_b;
    // With the words as the source a passing check leaves the message as it was. Emptying it here
    // lets the passing rows expect an empty text.
    m.SetLastMessage({});
    EXPECT_EQ(velmora::CheckSettings(m), c.verdict);
    EXPECT_EQ(m.LastMessage(), c.message);
  }
}

}  // namespace
}  // namespace velmora
