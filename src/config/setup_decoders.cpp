// Decoders of the setup block. Each reads the stored copy and never fails:
// a block that was never accepted reads as zeros.
#include <array>

#include "config/instrument_config.h"
#include "platform/bytes.h"

namespace velmora {

namespace {

// Setup block offsets. The fields the conversion also reads (beam and cell
// counts, header bytes, start time, mode flags) are named with the
// recording format.
constexpr std::size_t kTimingWordA = 4;
// Offsets count bytes from the start of SetupBlock, so neighbouring 16-bit words lie two apart.
constexpr std::size_t kTimingWordC = 6;
constexpr std::size_t kTimingWordD = 8;
constexpr std::size_t kTimingWordE = 10;
constexpr std::size_t kTimingWordF = 12;
constexpr std::size_t kPingCount = 14;
constexpr std::size_t kAveragingInterval = 16;
constexpr std::size_t kOptionFlags = 20;
constexpr std::size_t kOptionFlags2 = 22;
constexpr std::size_t kSecondaryInterval = 30;
constexpr std::size_t kModeWord = 32;
constexpr std::size_t kCellSizeWord = 36;
constexpr std::size_t kMeasurementInterval = 38;
// A 32-bit value covering bytes 54 to 57, which is why the mode flags start at 58. SetupWord would
// return just half of it.
constexpr std::size_t kSeriesIntervalSeconds = 54;
constexpr std::size_t kSecondaryBurstDuration = 62;
constexpr std::size_t kAuxWord64 = 64;
constexpr std::size_t kSecondaryPingCount = 66;
constexpr std::size_t kModeFlags2 = 68;
constexpr std::size_t kModeCodeNibbles = 70;
constexpr std::size_t kFineTimingWordD2 = 376;
constexpr std::size_t kFineTimingWordC2 = 378;
// One BCD byte, with the month in the byte after it; the end date is laid out the same way.
constexpr std::size_t kStartDay = 426;
constexpr std::size_t kScheduleIntervalA = 428;
constexpr std::size_t kEndDay = 430;
constexpr std::size_t kScheduleIntervalB = 432;
constexpr std::size_t kSeriesFlags = 436;
// Lies far from the other timing words, which fill bytes 4 to 13, so the letters don't give the
// layout.
constexpr std::size_t kTimingWordB = 462;
constexpr std::size_t kFineModeFlags = 466;
constexpr std::size_t kFineRateWord = 480;
constexpr std::size_t kFineRateWordAlt = 482;
constexpr std::size_t kRangeTargetWord = 484;

}  // namespace

// The 16-bit getters, bits and pairs all come through here, leaving byte order to GetU16 alone.
// The offset is not checked: it and the byte after it must lie inside SetupBlock.
std::uint16_t InstrumentConfig::SetupWord(std::size_t offset) const {
  return GetU16(SetupBlock.data() + offset);
}

// Bit 0 is the lowest and 15 the highest that exists. With a word of 0x0408, bits 3 and 10 give 1
// and the others 0.
int InstrumentConfig::SetupBit(std::size_t offset, unsigned bit) const {
  return (SetupWord(offset) >> bit) & 1;
}

// Reads low_bit and the bit above it as one number from 0 to 3: 0x0040 with low_bit 5 gives 2.
int InstrumentConfig::SetupPair(std::size_t offset, unsigned low_bit) const {
  return (SetupWord(offset) >> low_bit) & 3;
}

// Timing words and counts.
std::uint16_t InstrumentConfig::TimingWordA() const {
  return SetupWord(kTimingWordA);
}
std::uint16_t InstrumentConfig::TimingWordB() const {
  return SetupWord(kTimingWordB);
}
std::uint16_t InstrumentConfig::TimingWordC() const {
  return SetupWord(kTimingWordC);
}
std::uint16_t InstrumentConfig::TimingWordD() const {
  return SetupWord(kTimingWordD);
}
std::uint16_t InstrumentConfig::TimingWordE() const {
  return SetupWord(kTimingWordE);
}
std::uint16_t InstrumentConfig::TimingWordF() const {
  return SetupWord(kTimingWordF);
}
std::uint16_t InstrumentConfig::PingCount() const {
  return SetupWord(kPingCount);
}
std::uint16_t InstrumentConfig::AveragingInterval() const {
  return SetupWord(kAveragingInterval);
}
std::uint16_t InstrumentConfig::ConfiguredBeamCount() const {
  return SetupWord(kSetupBeamCountOffset);
}
std::uint16_t InstrumentConfig::SecondaryInterval() const {
  return SetupWord(kSecondaryInterval);
}
// Widens a 16-bit word, so the upper half of the result is always zero.
std::uint32_t InstrumentConfig::ModeWord() const {
  return SetupWord(kModeWord);
}
std::uint16_t InstrumentConfig::CellCount() const {
  return SetupWord(kSetupCellCountOffset);
}
std::uint16_t InstrumentConfig::CellSizeWord() const {
  return SetupWord(kCellSizeWord);
}
std::uint16_t InstrumentConfig::MeasurementInterval() const {
  return SetupWord(kMeasurementInterval);
}

// Option words 20 and 22.
int InstrumentConfig::OptionFlag3Clear() const {
  // Inverted: 1 when bit 3 is clear. A block that reads as zeros therefore yields 1 here, not 0.
  return 1 - SetupBit(kOptionFlags, 3);
}
int InstrumentConfig::PowerLevelCode() const {
  return SetupPair(kOptionFlags, 5);
}
int InstrumentConfig::Fam6OptionA() const {
  return SetupBit(kOptionFlags, 10);
}
int InstrumentConfig::Fam6OptionB() const {
  return SetupBit(kOptionFlags2, 0);
}
// Takes bits 5 and 6 of word 22. Fam4SeriesTableIndex uses the same positions in word 436, so the
// two are not interchangeable.
int InstrumentConfig::SeriesTableIndex() const {
  return SetupPair(kOptionFlags2, 5);
}

// Bytes the conversion copies.
std::span<const std::uint8_t, kSetupHeaderBytes40Length> InstrumentConfig::HeaderBytes40() const {
  // A view into SetupBlock, not a copy: it must not outlive that storage. The count passed has to
  // equal the span's fixed length.
  return std::span<const std::uint8_t, kSetupHeaderBytes40Length>(
      SetupBlock.data() + kSetupHeaderBytes40Offset, kSetupHeaderBytes40Length);
}
BcdDateTime InstrumentConfig::StartTime() const {
  return ReadBcdDateTime(SetupBlock.data() + kSetupStartTimeOffset);
}
std::span<const std::uint8_t, kSetupHeaderBytes256Length> InstrumentConfig::HeaderBytes256() const {
  return std::span<const std::uint8_t, kSetupHeaderBytes256Length>(
      SetupBlock.data() + kSetupHeaderBytes256Offset, kSetupHeaderBytes256Length);
}

// Series and secondary bursts.
std::uint32_t InstrumentConfig::SeriesIntervalSeconds() const {
  return GetU32(SetupBlock.data() + kSeriesIntervalSeconds);
}
std::uint32_t InstrumentConfig::SecondaryBurstIntervalMinutes() const {
  // Whole minutes, rounded down: 150 seconds give 2, and anything under 60 gives 0.
  return SeriesIntervalSeconds() / 60u;
}
std::uint16_t InstrumentConfig::SecondaryBurstDuration() const {
  return SetupWord(kSecondaryBurstDuration);
}
std::uint16_t InstrumentConfig::AuxWord64() const {
  return SetupWord(kAuxWord64);
}
std::uint16_t InstrumentConfig::SecondaryPingCount() const {
  return SetupWord(kSecondaryPingCount);
}

// Mode flags, word 58.
int InstrumentConfig::ModeFlag0() const {
  return SetupBit(kSetupModeFlagsOffset, 0);
}
int InstrumentConfig::ModeFlag1() const {
  return SetupBit(kSetupModeFlagsOffset, 1);
}
int InstrumentConfig::BurstOptionFlag() const {
  return SetupBit(kSetupModeFlagsOffset, 2);
}
int InstrumentConfig::VelocityDivisorFlag() const {
  return SetupBit(kSetupModeFlagsOffset, kVelocityDivisorBit);
}
int InstrumentConfig::ModeFlag7() const {
  return SetupBit(kSetupModeFlagsOffset, 7);
}
int InstrumentConfig::ShortAverageFlag() const {
  return SetupBit(kSetupModeFlagsOffset, 9);
}

// Mode codes and schedule.
int InstrumentConfig::ScheduleMode() const {
  return SetupBit(kModeFlags2, 4);
}
std::uint16_t InstrumentConfig::ModeCodeNibbles() const {
  return SetupWord(kModeCodeNibbles);
}

// Reads the word as four-bit groups, lowest first. A group holding 1 puts its code in a, one
// holding 2 puts it in b. For 0x2010 the long form gives a = 1 from g1 and b = 3 from g3; the
// short form gives a = 2 and leaves b at 0, as g3 is not read.
void InstrumentConfig::DecodeModeCodes(std::int32_t& a, std::int32_t& b) const {
  // Code each group assigns, g0 to g3; families 1 and 6 have no fourth group.
  constexpr std::array<std::int32_t, 4> kShortCodes = {2, 2, 1, 0};
  // Groups 0 and 1 share a code in both tables, so the result can't tell which of them was set.
  constexpr std::array<std::int32_t, 4> kLongCodes = {1, 1, 2, 3};
  const bool short_form = Family == 1 || Family == 6;
  const auto& codes = short_form ? kShortCodes : kLongCodes;
  // Stopping at three keeps the filler 0 at the end of kShortCodes from ever being assigned.
  const std::size_t groups = short_form ? 3 : 4;

  // Cleared first because a group may select neither. No code in use is 0, so 0 afterwards means
  // that nothing was selected.
  a = 0;
  b = 0;
  const std::uint16_t nibbles = ModeCodeNibbles();
  for (std::size_t g = 0; g < groups; ++g) {
    const unsigned value = (nibbles >> (4 * g)) & 0xFu;
    // Values 0 and 3 to 15 change nothing. When several groups hold the same value, the highest
    // group wins, since it is assigned last.
    if (value == 1) {
      a = codes[g];
    } else if (value == 2) {
      b = codes[g];
    }
  }
}

// Each byte holds two decimal digits, so 0x25 is day 25. No year is stored with it and no range is
// checked: a zeroed block gives day 0, month 0.
void InstrumentConfig::DecodeStartDate(int& day, int& month) const {
  day = DecodeBcd(SetupBlock[kStartDay]);
  month = DecodeBcd(SetupBlock[kStartDay + 1]);
}

void InstrumentConfig::DecodeEndDate(int& day, int& month) const {
  day = DecodeBcd(SetupBlock[kEndDay]);
  month = DecodeBcd(SetupBlock[kEndDay + 1]);
}

std::uint16_t InstrumentConfig::ScheduleIntervalA() const {
  return SetupWord(kScheduleIntervalA);
}
std::uint16_t InstrumentConfig::ScheduleIntervalB() const {
  return SetupWord(kScheduleIntervalB);
}

// Series flags, word 436.
int InstrumentConfig::SeriesRateCode() const {
  return SetupBit(kSeriesFlags, 0);
}
// Bit 1 switches the feature on and bit 2 counts only then: 0x02 gives 1, 0x06 gives 2, and 0x04
// alone gives 0.
std::uint16_t InstrumentConfig::DecodeAutoCell() const {
  if (SetupBit(kSeriesFlags, 1) == 0) return 0;
  return SetupBit(kSeriesFlags, 2) != 0 ? 2 : 1;
}
int InstrumentConfig::SeriesOptionFlag() const {
  return SetupBit(kSeriesFlags, 3);
}
int InstrumentConfig::ModeResetFlag() const {
  return SetupBit(kSeriesFlags, 4);
}
int InstrumentConfig::Fam4SeriesTableIndex() const {
  return SetupPair(kSeriesFlags, 5);
}

// Family-specific words.
std::uint16_t InstrumentConfig::FineTimingWordD2() const {
  return SetupWord(kFineTimingWordD2);
}
std::uint16_t InstrumentConfig::FineTimingWordC2() const {
  return SetupWord(kFineTimingWordC2);
}
// The number in an AuxWord name is its decimal byte offset; the word is returned raw, without
// scaling.
std::uint16_t InstrumentConfig::AuxWord440() const {
  return SetupWord(440);
}
std::uint16_t InstrumentConfig::AuxWord442() const {
  return SetupWord(442);
}
std::uint16_t InstrumentConfig::AuxWord444() const {
  return SetupWord(444);
}
std::uint16_t InstrumentConfig::AuxWord446() const {
  return SetupWord(446);
}
std::uint16_t InstrumentConfig::AuxWord448() const {
  return SetupWord(448);
}
std::uint16_t InstrumentConfig::AuxWord450() const {
  return SetupWord(450);
}
std::uint16_t InstrumentConfig::AuxWord452() const {
  return SetupWord(452);
}
// Inverted like OptionFlag3Clear: a set bit 2 gives 0, and a zeroed block gives 1.
int InstrumentConfig::RangeModeSelector() const {
  return 1 - SetupBit(kFineModeFlags, 2);
}
std::uint16_t InstrumentConfig::FineRateWord() const {
  return SetupWord(kFineRateWord);
}
// A separate word beside FineRateWord; choosing between the two is left to the caller.
std::uint16_t InstrumentConfig::FineRateWordAlt() const {
  return SetupWord(kFineRateWordAlt);
}
std::uint16_t InstrumentConfig::RangeTargetWord() const {
  return SetupWord(kRangeTargetWord);
}
std::uint16_t InstrumentConfig::AuxWord506() const {
  return SetupWord(506);
}
// The highest offset read here: SetupBlock must hold at least 510 bytes for it.
std::uint16_t InstrumentConfig::AuxWord508() const {
  return SetupWord(508);
}

}  // namespace velmora
