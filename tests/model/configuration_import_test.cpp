/*
 * Tests how ImportConfiguration turns the hardware, head and setup blocks of a recording into the
 * fields of a DeploymentModel. Each test describes a recording in a RecordingSetup; Store builds
 * the three blocks from it and puts them in an InstrumentConfig, and Imported reads that into a
 * fresh model. The expected values include what the consistency checks correct afterwards, so a
 * change in either the import or the checks can fail a test here. The clock in the context is
 * fixed, which the schedule dates depend on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/instrument_config.h"
#include "model/deployment_model.h"
#include "model/model_test_context.h"
#include "model/unit_conversions.h"
#include "platform/ole_date.h"
#include "recording_builder.h"
#include "test_support.h"

namespace velmora {
namespace {

// Describes one recording; the defaults give a family 0 instrument with three beams. Each pair in
// words is a byte offset in the setup block and the 16-bit value placed there, so {426, 0x0615}
// puts 0x15 at 426 and 0x06 at 427.
struct RecordingSetup {
  int family = 0;
  std::string head_text;  // default: the family's
  std::uint16_t head_beams = 3;
  std::uint16_t head_khz = 2000;
  std::uint16_t variant = 0;
  std::uint16_t beams = 3;
  std::uint16_t cells = 20;
  std::vector<std::pair<std::size_t, std::uint16_t>> words;
};

// A store filled the way a conversion fills it.
InstrumentConfig Store(const RecordingSetup& s) {
  const rec::FamilyIdentity id = rec::IdentityFor(s.family);
  rec::HeadSpec head;
  head.ident = s.head_text.empty() ? id.head_text : s.head_text;
  head.beams = s.head_beams;
  head.frequency_khz = s.head_khz;
  rec::SetupSpec setup;
  setup.beams = s.beams;
  setup.cells = s.cells;
  setup.words = s.words;
  InstrumentConfig config;
  // Each block has to be accepted here: an empty store imports as zeros, so a refused block would
  // otherwise show only as a puzzling value in some later comparison.
  EXPECT_TRUE(config.StoreHardwareBlock(
      rec::HardwareBlock({id.model_code + "0001234", 0, s.variant}).data()));
  EXPECT_TRUE(config.StoreHeadBlock(rec::HeadBlock(head).data()));
  EXPECT_TRUE(config.StoreSetupBlock(rec::SetupBlock(setup).data()));
  return config;
}

class ConfigurationImport : public testing::Test {
 protected:
  DeploymentModel Imported(const RecordingSetup& s, std::int32_t words_flag = 1) {
    InstrumentConfig config = Store(s);
    DeploymentModel m(context_.context);
    m.ImportConfiguration(config, words_flag);
    return m;
  }

  test::TestContext context_{test::OleDateAt(2026, 3, 10, 8, 0, 0)};
};

TEST_F(ConfigurationImport, BeamCountIsTheSmallerOfHeadAndSetup) {
  // Head 4 and setup 4 give 4 beams in family 5, but in family 2 they give 3 and set the
  // extra-beam flag. 0xFFFF counts as -1 and is therefore the smaller number.
  const struct {
    int family;
    std::uint16_t head, configured;
    std::int16_t beams;
    std::int32_t extra;
  } cases[] = {
      {0, 4, 3, 3, 0}, {0, 3, 4, 3, 0}, {2, 3, 4, 3, 0},       {2, 4, 4, 3, 1},
      {5, 4, 4, 4, 0}, {3, 0, 3, 0, 0}, {0, 0xFFFF, 3, -1, 0},  // head read signed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "family " << c.family << " head " << c.head << " setup " << c.configured);
    RecordingSetup s;
    s.family = c.family;
    s.head_beams = c.head;
    s.beams = c.configured;
    s.words = {{450, 777}};
    const DeploymentModel m = Imported(s);
    EXPECT_EQ(m.BeamCount, c.beams);
    EXPECT_EQ(m.ExtraBeamFlag, c.extra);
    // The word placed at 450 is expected in ExtraBeamWordA once the flag is set.
    if (c.family == 2 && c.extra != 0) {
      EXPECT_EQ(m.ExtraBeamWordA, 777);
    }
  }
}

TEST_F(ConfigurationImport, FrequencyFromTheHeadWith200BecomingAHundredNinety) {
  RecordingSetup s;
  s.head_khz = 200;
  EXPECT_SAME_DOUBLE(Imported(s).Frequency, 190000.0);
  s.head_khz = 1000;
  EXPECT_SAME_DOUBLE(Imported(s).Frequency, 1000000.0);
}

TEST_F(ConfigurationImport, ValueF128FlagOnlyInFamilyZero) {
  for (const int family : {0, 2, 5}) {
    RecordingSetup s;
    s.family = family;
    s.words = {{12, 128}};
    EXPECT_EQ(Imported(s).ValueF128Flag, family == 0 ? 1 : 0) << family;
  }
}

TEST_F(ConfigurationImport, Family6RateFromTheAveragingInterval) {
  const struct {
    std::uint16_t s16;
    std::int32_t rate;
    std::uint16_t averaging;
  } cases[] = {
      {2000, 25, 2000},  // 50000 / 2000
      {3, 25, 2000},     // 16666, lowered to 25 by the checks
      {3000, 16, 3125},  // 16.67 truncated; the checks then fit the interval to the rate
      {0, 1, 50000},     // no finite quotient: the most negative value, raised to 1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.s16);
    RecordingSetup s;
    s.family = 6;
    s.head_khz = 10000;
    s.words = {{16, c.s16}};
    // For the row with 3, the quotient 16666 is limited to 25, and 50000 / 25 = 2000 then replaces
    // the interval of 3.
    const DeploymentModel m = Imported(s);
    EXPECT_EQ(m.RateSetting, c.rate);
    EXPECT_SAME_DOUBLE(m.SampleRateValue, static_cast<double>(c.rate));
    EXPECT_EQ(m.AveragingInterval, c.averaging);
  }
}

TEST_F(ConfigurationImport, Family1RateCodeAndSampleRate) {
  RecordingSetup s;
  s.family = 1;
  s.head_khz = 6000;
  s.words = {{16, 64}, {38, 600}};
  const DeploymentModel m = Imported(s);
  EXPECT_SAME_DOUBLE(m.SampleRateValue, 8.0);
  EXPECT_EQ(m.RateSetting, 3);
}

TEST_F(ConfigurationImport, Family4CellCountForcedByDetectionAndSecondaryMinutes) {
  RecordingSetup s;
  s.family = 4;
  s.head_text = "AAQ";  // "Q" at offset 12
  s.cells = 25;
  s.words = {{54, 7199}, {56, 0}, {58, 0x0002}};
  const DeploymentModel m = Imported(s);
  EXPECT_EQ(m.Family, 4);
  EXPECT_EQ(m.CellCount, 3);
  // 7199 / 60 is 119.98, cut to 119.
  EXPECT_EQ(m.SecondaryBurstIntervalMinutes, 119);
  EXPECT_EQ(m.SecondaryBurstEnabled, 1);
}

TEST_F(ConfigurationImport, Family5ScheduleDatesInTheCurrentYear) {
  // The bytes hold decimal digits written as hex: 0x0615 is month 06, day 15. 0x1340 would be
  // month 13, day 40, and 0x0231 the 31st of February, so neither is a date. The year comes from
  // the fixed clock.
  const struct {
    std::uint16_t start;  // day byte at 426, month byte at 427
    std::uint16_t end;    // day byte at 430, month byte at 431
    double start_date, end_date;
  } cases[] = {
      {0x0615, 0x0920, test::OleDateAt(2026, 6, 15), test::OleDateAt(2026, 9, 20)},
      // An invalid start leaves both at the current date and time.
      {0x1340, 0x0920, test::OleDateAt(2026, 3, 10, 8, 0, 0),
       test::OleDateAt(2026, 3, 10, 8, 0, 0)},
      // An invalid end date equals the start date.
      {0x0615, 0x0231, test::OleDateAt(2026, 6, 15), test::OleDateAt(2026, 6, 15)},
      {0x0229, 0x0301, test::OleDateAt(2026, 3, 10, 8, 0, 0),
       test::OleDateAt(2026, 3, 10, 8, 0, 0)},  // no 29 Feb in 2026
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.start << " " << c.end);
    RecordingSetup s;
    s.family = 5;
    s.words = {{426, c.start}, {430, c.end}};  // schedule mode off: the checks keep the dates
    const DeploymentModel m = Imported(s);
    EXPECT_SAME_DOUBLE(m.ScheduleStartDate, c.start_date);
    EXPECT_SAME_DOUBLE(m.ScheduleEndDate, c.end_date);
  }
}

TEST_F(ConfigurationImport, BlankingFollowsTheImportedWords) {
  for (const int family : {0, 1, 2, 3, 4, 5, 6}) {
    SCOPED_TRACE(family);
    RecordingSetup s;
    s.family = family;
    s.words = {{4, 42}, {6, 300}, {38, 600}, {16, 60}};
    const DeploymentModel m = Imported(s);
    // The conversion takes the model as an argument, so the expected value is computed from the
    // imported m and not written as one number for all seven families.
    EXPECT_SAME_DOUBLE(m.BlankingDistance, WordCToBlanking(m, 42, 300));
    EXPECT_EQ(m.SettingsImported, 1);
    EXPECT_EQ(m.WordsAuthoritative, 1);
  }
}

TEST_F(ConfigurationImport, WordsFlagIsLeftAsPassed) {
  RecordingSetup s;
  EXPECT_EQ(Imported(s, 0).WordsAuthoritative, 0);
}

TEST_F(ConfigurationImport, FineVariantKeepsTheRecordingsCellCount) {
  RecordingSetup s;
  s.family = 2;
  // The variant word goes into the hardware block, and the import derives the flag from it.
  s.variant = 0x6767;
  s.cells = 300;
  const DeploymentModel m = Imported(s);
  EXPECT_EQ(m.VariantFlag6767, 1);
  EXPECT_EQ(m.CellCount, 300);
}

TEST_F(ConfigurationImport, Family0ShortAverageRaisedWithAMessageBox) {
  RecordingPrompt& prompt = context_.prompt;
  RecordingSetup s;
  // The word at 58 switches the minimum on: 10 s of averaging and 12 s of measurement are both
  // raised to 15. Without that word, further down, the same 10 s stays and no box appears.
  s.words = {{16, 10}, {38, 12}, {58, 0x0200}};
  DeploymentModel m = Imported(s);
  EXPECT_EQ(m.AveragingInterval, 15);
  EXPECT_EQ(m.MeasurementInterval, 15);
  ASSERT_EQ(prompt.messages.size(), 1u);
  EXPECT_EQ(prompt.messages[0], m.LastMessage());
  EXPECT_FALSE(prompt.messages[0].empty());

  prompt.messages.clear();
  s.words = {{16, 10}, {38, 12}};
  m = Imported(s);
  EXPECT_EQ(m.AveragingInterval, 10);
  EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(ConfigurationImport, RejectedBlocksImportZerosWithoutFault) {
  // Nothing stored at all, and every family with zero words.
  InstrumentConfig empty;
  DeploymentModel m(context_.context);
  m.ImportConfiguration(empty, 1);
  EXPECT_SAME_DOUBLE(m.Frequency, 0.0);
  EXPECT_EQ(m.BeamCount, 0);
  for (int family = 0; family <= 6; ++family) {
    for (const int variant_word : {0, 0x4321, 0x5678, 0x6767}) {
      const auto variant = static_cast<std::uint16_t>(variant_word);
      RecordingSetup s;
      s.family = family;
      s.variant = variant;
      s.head_khz = 0;
      s.head_beams = 0;
      s.beams = 0;
      s.cells = 0;
      s.words = {{452, 7}, {58, 0xFFFF}, {20, 0xFFFF}, {436, 0xFFFF}, {68, 0xFFFF}};
      // The loops cover 28 pairs of family and variant. The model is discarded: what counts is
      // that zero cells, beams and frequency pass through the import without a crash.
      Imported(s);
    }
  }
}

}  // namespace
}  // namespace velmora
