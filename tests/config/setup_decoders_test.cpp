/*
 * Checks that InstrumentConfig decodes each tested setting from the right bytes and bits of a
 * stored setup block. A test patches bytes in the fixture block at fixed offsets, stores it
 * through WithSetup and compares what the accessors return, mostly driven by tables of member
 * function pointers. Raw writes are followed by test::Seal before the block is stored. One test
 * stores nothing, to pin down what a config reads before its first accepted block.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "config/block_fixtures.h"
#include "config/instrument_config.h"
#include "platform/bytes.h"

namespace velmora {
namespace {

using test::Block;
using test::SetupBlock;
using test::SetWord;

using WordAccessor = std::uint16_t (InstrumentConfig::*)() const;
using FlagAccessor = int (InstrumentConfig::*)() const;

// Uses EXPECT_TRUE because the fatal ASSERT macros only work in functions returning void. A
// refused block is therefore recorded as a failure, but the caller still gets the config and its
// later checks run too.
InstrumentConfig WithSetup(const Block& setup) {
  InstrumentConfig config;
  EXPECT_TRUE(config.StoreSetupBlock(setup.data()));
  return config;
}

// Changes one 16-bit word and leaves the rest of the fixture block as it was. The local block is
// gone when this returns, so the accessors must work from bytes the config holds itself.
InstrumentConfig WithSetupWord(std::size_t offset, std::uint16_t value) {
  Block setup = SetupBlock();
  SetWord(setup, offset, value);
  return WithSetup(setup);
}

// Ties an accessor to the byte offset it must read; the name only labels failures.
struct WordField {
  const char* name;
  std::size_t offset;
  WordAccessor read;
};

// Drives both the offset test and the zero test, so a new row is covered twice. An offset must be
// even, at least 4 and below kSetupBlockSize - 2, because only those words are numbered by
// NumberedSetupBlock.
const WordField kWordFields[] = {
    {"TimingWordA", 4, &InstrumentConfig::TimingWordA},
    {"TimingWordC", 6, &InstrumentConfig::TimingWordC},
    {"TimingWordD", 8, &InstrumentConfig::TimingWordD},
    {"TimingWordE", 10, &InstrumentConfig::TimingWordE},
    {"TimingWordF", 12, &InstrumentConfig::TimingWordF},
    {"PingCount", 14, &InstrumentConfig::PingCount},
    {"AveragingInterval", 16, &InstrumentConfig::AveragingInterval},
    {"ConfiguredBeamCount", 18, &InstrumentConfig::ConfiguredBeamCount},
    {"SecondaryInterval", 30, &InstrumentConfig::SecondaryInterval},
    {"CellCount", 34, &InstrumentConfig::CellCount},
    {"CellSizeWord", 36, &InstrumentConfig::CellSizeWord},
    {"MeasurementInterval", 38, &InstrumentConfig::MeasurementInterval},
    {"SecondaryBurstDuration", 62, &InstrumentConfig::SecondaryBurstDuration},
    {"AuxWord64", 64, &InstrumentConfig::AuxWord64},
    {"SecondaryPingCount", 66, &InstrumentConfig::SecondaryPingCount},
    {"ModeCodeNibbles", 70, &InstrumentConfig::ModeCodeNibbles},
    {"FineTimingWordD2", 376, &InstrumentConfig::FineTimingWordD2},
    {"FineTimingWordC2", 378, &InstrumentConfig::FineTimingWordC2},
    {"ScheduleIntervalA", 428, &InstrumentConfig::ScheduleIntervalA},
    {"ScheduleIntervalB", 432, &InstrumentConfig::ScheduleIntervalB},
    {"AuxWord440", 440, &InstrumentConfig::AuxWord440},
    {"AuxWord442", 442, &InstrumentConfig::AuxWord442},
    {"AuxWord444", 444, &InstrumentConfig::AuxWord444},
    {"AuxWord446", 446, &InstrumentConfig::AuxWord446},
    {"AuxWord448", 448, &InstrumentConfig::AuxWord448},
    {"AuxWord450", 450, &InstrumentConfig::AuxWord450},
    {"AuxWord452", 452, &InstrumentConfig::AuxWord452},
    {"TimingWordB", 462, &InstrumentConfig::TimingWordB},
    {"FineRateWord", 480, &InstrumentConfig::FineRateWord},
    {"FineRateWordAlt", 482, &InstrumentConfig::FineRateWordAlt},
    {"RangeTargetWord", 484, &InstrumentConfig::RangeTargetWord},
    {"AuxWord506", 506, &InstrumentConfig::AuxWord506},
    {"AuxWord508", 508, &InstrumentConfig::AuxWord508},
};

// Every word of the block holds its own offset with the top bit set, so a
// decoder reading the wrong word, a single byte or a sign-extended value
// shows up.
Block NumberedSetupBlock() {
  Block setup = SetupBlock();
  // The first four bytes and the last two are left out of the numbering and keep the fixture's
  // values until Seal runs.
  for (std::size_t offset = 4; offset < kSetupBlockSize - 2; offset += 2) {
    PutU16(setup.data() + offset, static_cast<std::uint16_t>(0x8000 | offset));
  }
  test::Seal(setup);
  return setup;
}

TEST(SetupDecodersTest, WordsAreReadFromTheirOffsets) {
  const InstrumentConfig config = WithSetup(NumberedSetupBlock());
  for (const WordField& field : kWordFields) {
    SCOPED_TRACE(field.name);
    // The word at 376 (0x178), for instance, must read 0x8178. Its bytes are stored as 78 81, so a
    // read in the wrong byte order would give 0x7881 instead.
    EXPECT_EQ((config.*field.read)(), 0x8000 | field.offset);
  }
  // The word at 32 (0x20). A sign-extended result would compare as 0xFFFF8020.
  EXPECT_EQ(config.ModeWord(), 0x8020u);  // zero-extended
  // Two words joined with the lower offset as the low half: 0x8036 from 54 and 0x8038 from 56.
  EXPECT_EQ(config.SeriesIntervalSeconds(), 0x80388036u);
}

TEST(SetupDecodersTest, NeverAcceptedBlockReadsAsZero) {
  // No block is stored here, so the accessors decode the state a new config starts with.
  const InstrumentConfig config;
  for (const WordField& field : kWordFields) {
    SCOPED_TRACE(field.name);
    EXPECT_EQ((config.*field.read)(), 0);
  }
  EXPECT_EQ(config.PowerLevelCode(), 0);
  EXPECT_EQ(config.DecodeAutoCell(), 0);
  // The inverted bits read as set from a zero word.
  EXPECT_EQ(config.OptionFlag3Clear(), 1);
  EXPECT_EQ(config.RangeModeSelector(), 1);
  // Starting from 7 shows that DecodeModeCodes writes both outputs even when no group is set,
  // rather than leaving them alone.
  std::int32_t a = 7;
  std::int32_t b = 7;
  config.DecodeModeCodes(a, b);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
}

TEST(SetupDecodersTest, SecondaryBurstIntervalIsWholeMinutes) {
  struct Case {
    std::uint32_t seconds;
    std::uint32_t minutes;
  };
  // The division by 60 drops the remainder: 59 gives 0 and 119 gives 1. 0x00010000 is 65536
  // seconds, or 1092 minutes, and would read 0 if the high word were ignored. 0xFFFFFFFF has to be
  // divided as unsigned, since as a signed -1 it would give 0.
  const Case cases[] = {
      {0, 0}, {59, 0}, {119, 1}, {120, 2}, {7199, 119}, {0x00010000, 1092}, {0xFFFFFFFF, 71582788}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    Block setup = SetupBlock();
    PutU32(setup.data() + 54, c.seconds);
    test::Seal(setup);
    const InstrumentConfig config = WithSetup(setup);
    // The raw seconds are checked first, so a failure shows whether the read or the division went
    // wrong.
    EXPECT_EQ(config.SeriesIntervalSeconds(), c.seconds);
    EXPECT_EQ(config.SecondaryBurstIntervalMinutes(), c.minutes);
  }
}

TEST(SetupDecodersTest, BitsAndPairs) {
  struct Case {
    const char* name;
    FlagAccessor read;
    std::size_t offset;
    std::uint16_t word;
    int expected;
  };
  // For each accessor, some rows set only its own bits and one sets every bit except those, which
  // exposes a wrong mask or shift. PowerLevelCode uses bits 5 and 6: 0x0040 shifted down by 5 is
  // 2, 0x0060 is 3, and 0xFF9F leaves both clear and gives 0. OptionFlag3Clear and
  // RangeModeSelector are inverted, so their lone bit gives 0.
  const Case cases[] = {
      {"OptionFlag3Clear", &InstrumentConfig::OptionFlag3Clear, 20, 0x0008, 0},
      {"OptionFlag3Clear", &InstrumentConfig::OptionFlag3Clear, 20, 0xFFF7, 1},
      {"PowerLevelCode", &InstrumentConfig::PowerLevelCode, 20, 0x0020, 1},
      {"PowerLevelCode", &InstrumentConfig::PowerLevelCode, 20, 0x0040, 2},
      {"PowerLevelCode", &InstrumentConfig::PowerLevelCode, 20, 0x0060, 3},
      {"PowerLevelCode", &InstrumentConfig::PowerLevelCode, 20, 0xFF9F, 0},
      {"Fam6OptionA", &InstrumentConfig::Fam6OptionA, 20, 0x0400, 1},
      {"Fam6OptionA", &InstrumentConfig::Fam6OptionA, 20, 0xFBFF, 0},
      {"Fam6OptionB", &InstrumentConfig::Fam6OptionB, 22, 0x0001, 1},
      {"Fam6OptionB", &InstrumentConfig::Fam6OptionB, 22, 0xFFFE, 0},
      {"SeriesTableIndex", &InstrumentConfig::SeriesTableIndex, 22, 0x0040, 2},
      {"SeriesTableIndex", &InstrumentConfig::SeriesTableIndex, 22, 0x0060, 3},
      {"SeriesTableIndex", &InstrumentConfig::SeriesTableIndex, 22, 0xFF9F, 0},
      {"ModeFlag0", &InstrumentConfig::ModeFlag0, 58, 0x0001, 1},
      {"ModeFlag0", &InstrumentConfig::ModeFlag0, 58, 0xFFFE, 0},
      {"ModeFlag1", &InstrumentConfig::ModeFlag1, 58, 0x0002, 1},
      {"ModeFlag1", &InstrumentConfig::ModeFlag1, 58, 0xFFFD, 0},
      {"BurstOptionFlag", &InstrumentConfig::BurstOptionFlag, 58, 0x0004, 1},
      {"BurstOptionFlag", &InstrumentConfig::BurstOptionFlag, 58, 0xFFFB, 0},
      {"VelocityDivisorFlag", &InstrumentConfig::VelocityDivisorFlag, 58, 0x0010, 1},
      {"VelocityDivisorFlag", &InstrumentConfig::VelocityDivisorFlag, 58, 0xFFEF, 0},
      {"ModeFlag7", &InstrumentConfig::ModeFlag7, 58, 0x0080, 1},
      {"ModeFlag7", &InstrumentConfig::ModeFlag7, 58, 0xFF7F, 0},
      {"ShortAverageFlag", &InstrumentConfig::ShortAverageFlag, 58, 0x0200, 1},
      {"ShortAverageFlag", &InstrumentConfig::ShortAverageFlag, 58, 0xFDFF, 0},
      {"ScheduleMode", &InstrumentConfig::ScheduleMode, 68, 0x0010, 1},
      {"ScheduleMode", &InstrumentConfig::ScheduleMode, 68, 0xFFEF, 0},
      {"SeriesRateCode", &InstrumentConfig::SeriesRateCode, 436, 0x0001, 1},
      {"SeriesRateCode", &InstrumentConfig::SeriesRateCode, 436, 0xFFFE, 0},
      {"SeriesOptionFlag", &InstrumentConfig::SeriesOptionFlag, 436, 0x0008, 1},
      {"SeriesOptionFlag", &InstrumentConfig::SeriesOptionFlag, 436, 0xFFF7, 0},
      {"ModeResetFlag", &InstrumentConfig::ModeResetFlag, 436, 0x0010, 1},
      {"ModeResetFlag", &InstrumentConfig::ModeResetFlag, 436, 0xFFEF, 0},
      {"Fam4SeriesTableIndex", &InstrumentConfig::Fam4SeriesTableIndex, 436, 0x0020, 1},
      {"Fam4SeriesTableIndex", &InstrumentConfig::Fam4SeriesTableIndex, 436, 0x0060, 3},
      {"Fam4SeriesTableIndex", &InstrumentConfig::Fam4SeriesTableIndex, 436, 0xFF9F, 0},
      {"RangeModeSelector", &InstrumentConfig::RangeModeSelector, 466, 0x0004, 0},
      {"RangeModeSelector", &InstrumentConfig::RangeModeSelector, 466, 0xFFFB, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " of 0x" << std::hex << c.word);
    const InstrumentConfig config = WithSetupWord(c.offset, c.word);
    EXPECT_EQ((config.*c.read)(), c.expected);
  }
}

TEST(SetupDecodersTest, AutoCell) {
  struct Case {
    std::uint16_t flags;
    std::uint16_t expected;
  };
  // Bit 1 decides whether there is a result at all, and bit 2 then raises it from 1 to 2. 0xFFF9
  // clears just these two bits, so the other flags in the word must not matter.
  const Case cases[] = {
      {0x0000, 0}, {0x0004, 0},  // bit 2 alone means nothing
      {0x0002, 1}, {0x0006, 2}, {0xFFF9, 0}, {0xFFFF, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    EXPECT_EQ(WithSetupWord(436, c.flags).DecodeAutoCell(), c.expected);
  }
}

TEST(SetupDecodersTest, ModeCodes) {
  struct Case {
    std::int32_t family;
    std::uint16_t nibbles;
    std::int32_t a, b;
  };
  // Groups are nibbles counted from the low end. A value of 1 puts the group's code into a, a
  // value of 2 puts it into b. For family 0 the codes of g0 to g3 are 1, 1, 2, 3; for families 1
  // and 6 those of g0 to g2 are 2, 2, 1. In 0x2101 under family 0, g0 sets a to 1, g2 changes it
  // to 2 and g3 sets b to 3.
  const Case cases[] = {
      // Nothing set.
      {0, 0x0000, 0, 0},
      {1, 0x0000, 0, 0},
      {6, 0x0000, 0, 0},
      // Later groups overwrite earlier ones: g2 replaces g0's code, g3 supplies b.
      {0, 0x2101, 2, 3},
      {4, 0x2101, 2, 3},
      {0, 0x0012, 1, 1},
      // Families 1 and 6 use other codes and never examine g3.
      {1, 0x0021, 2, 2},
      {6, 0x0201, 2, 1},
      {1, 0x0102, 1, 2},
      {0, 0x1000, 3, 0},
      {1, 0x1000, 0, 0},
      {6, 0x2000, 0, 0},
      {1, 0x1001, 2, 0},
      {6, 0x2002, 0, 2},
      // Group values of 3 or more assign nothing.
      {0, 0x3333, 0, 0},
      {0, 0xFFFF, 0, 0},
      {0, 0x0F31, 1, 0},
      // Unknown families decode as family 0.
      {7, 0x1000, 3, 0},
      {-1, 0x1000, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "family " << c.family << ", 0x" << std::hex << c.nibbles);
    InstrumentConfig config = WithSetupWord(70, c.nibbles);
    // The decoder picks its code table by Family, so this must be set before the call; the nibble
    // word alone does not determine the result.
    config.Family = c.family;
    // No code is -5, so an expected 0 proves that the output was cleared.
    std::int32_t a = -5;
    std::int32_t b = -5;
    config.DecodeModeCodes(a, b);
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(b, c.b);
  }
}

TEST(SetupDecodersTest, ScheduleDates) {
  struct Case {
    std::uint8_t start_day, start_month, end_day, end_month;
    int day1, month1, day2, month2;
  };
  // A byte is read as ten times its high nibble plus its low nibble: 0x15 gives 15, and 0x3F gives
  // 30 + 15 = 45. By the same sum 0xFF would be 165, but it is held at 99.
  const Case cases[] = {
      {0x15, 0x06, 0x31, 0x12, 15, 6, 31, 12},
      {0x99, 0xFF, 0x3F, 0x00, 99, 99, 45, 0},  // no digit check, 0x99 and above read 99
      {0x29, 0x02, 0x98, 0x13, 29, 2, 98, 13},  // no range check
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "start 0x" << std::hex << int{c.start_day});
    Block setup = SetupBlock();
    // The day comes before the month in both pairs. The pairs are not adjacent: the word at 428
    // between them is ScheduleIntervalA.
    setup[426] = c.start_day;
    setup[427] = c.start_month;
    setup[430] = c.end_day;
    setup[431] = c.end_month;
    test::Seal(setup);
    const InstrumentConfig config = WithSetup(setup);
    int day = -1;
    int month = -1;
    config.DecodeStartDate(day, month);
    EXPECT_EQ(day, c.day1);
    EXPECT_EQ(month, c.month1);
    // Reuses the variables of the start date. Start and end differ in both parts in every row, so
    // a decoder that left its outputs alone would be caught.
    config.DecodeEndDate(day, month);
    EXPECT_EQ(day, c.day2);
    EXPECT_EQ(month, c.month2);
  }
}

TEST(SetupDecodersTest, CopiedBytesComeFromTheStoredBlock) {
  const InstrumentConfig config = WithSetup(NumberedSetupBlock());
  // Compares addresses, not contents: the header accessors return views into the config's own
  // block, which are usable only while that config lives.
  EXPECT_EQ(config.HeaderBytes40().data(), config.SetupBlock.data() + 40);
  EXPECT_EQ(config.HeaderBytes256().data(), config.SetupBlock.data() + 256);
  // The six bytes at 48 to 53, just before the interval at 54. Words 0x8030, 0x8032 and 0x8034 lie
  // in memory low byte first.
  const BcdDateTime start = {0x30, 0x80, 0x32, 0x80, 0x34, 0x80};
  EXPECT_EQ(config.StartTime(), start);
}

}  // namespace
}  // namespace velmora
