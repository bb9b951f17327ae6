// The three configuration blocks of one recording, their validation, the
// instrument family and the decoders through which the rest of the system
// reads the blocks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "format/recording_format.h"

namespace velmora {

class InstrumentConfig {
 public:
  InstrumentConfig() = default;
  virtual ~InstrumentConfig() = default;

  // Family found by the last detection, 0 to 6 (0 also for an instrument it
  // does not know), 0 until then. The decoders here read a value outside
  // 1..6, set by hand, as 0; the deployment model takes its family from
  // DetectFamily, never from this field.
  std::int32_t Family = 0;
  // Non-zero: a block is accepted only with a matching checksum word.
  std::int32_t ChecksumCheck = 1;
  // Blocks byte for byte as read; all zero until one is accepted.
  std::array<std::uint8_t, kHardwareBlockSize> HardwareBlock{};
  std::array<std::uint8_t, kHeadBlockSize> HeadBlock{};
  std::array<std::uint8_t, kSetupBlockSize> SetupBlock{};

  // --- Store -------------------------------------------------------------
  // Zeroes the blocks and the family; ChecksumCheck is kept.
  void Clear();
  // Each takes the block's full length and accepts it only when framing
  // (and, with ChecksumCheck, the checksum) is valid. A rejected block
  // leaves the previous copy. Hardware and head run family detection once
  // the other one is present.
  bool StoreHardwareBlock(const std::uint8_t* block);
  bool StoreHeadBlock(const std::uint8_t* block);
  bool StoreSetupBlock(const std::uint8_t* block);
  bool HasHardwareBlock() const;
  bool HasHeadBlock() const;

  // --- Family ------------------------------------------------------------
  // Sets Family from the serial model code and the head text; family 4
  // also forces the setup block's cell count to 1 or 3.
  std::int16_t DetectFamily();

  // --- Hardware and head blocks ------------------------------------------
  int IsVariant4321() const;
  int IsVariant5678() const;
  int IsVariant6767() const;
  // Family 6 with a head word at offset 198 above 100.
  int HasLargeHeadValue() const;
  // A stored 200 kHz is rewritten to 190 kHz before it is read.
  std::uint16_t GetHeadFrequencyKHz();
  // Signed: the import compares it as a signed count.
  std::int16_t GetHeadBeamCount() const;

  // Setup-block decoders read the stored copy and never fail; the numbers
  // are byte offsets in the block.

  // --- Setup block: timing words and counts --------------------------------
  std::uint16_t TimingWordA() const;          // 4
  std::uint16_t TimingWordB() const;          // 462
  std::uint16_t TimingWordC() const;          // 6
  std::uint16_t TimingWordD() const;          // 8
  std::uint16_t TimingWordE() const;          // 10
  std::uint16_t TimingWordF() const;          // 12
  std::uint16_t PingCount() const;            // 14
  std::uint16_t AveragingInterval() const;    // 16
  std::uint16_t ConfiguredBeamCount() const;  // 18
  std::uint16_t SecondaryInterval() const;    // 30
  std::uint32_t ModeWord() const;             // 32, zero-extended
  std::uint16_t CellCount() const;            // 34
  std::uint16_t CellSizeWord() const;         // 36, raw; the model converts it
  std::uint16_t MeasurementInterval() const;  // 38

  // --- Setup block: option words 20 and 22 ---------------------------------
  int OptionFlag3Clear() const;  // 1 when bit 3 of word 20 is clear
  int PowerLevelCode() const;    // bits 5-6 of word 20
  int Fam6OptionA() const;       // bit 10 of word 20
  int Fam6OptionB() const;       // bit 0 of word 22
  int SeriesTableIndex() const;  // bits 5-6 of word 22

  // --- Setup block: bytes the conversion copies ----------------------------
  std::span<const std::uint8_t, kSetupHeaderBytes40Length> HeaderBytes40() const;    // 40
  BcdDateTime StartTime() const;                                                     // 48
  std::span<const std::uint8_t, kSetupHeaderBytes256Length> HeaderBytes256() const;  // 256

  // --- Setup block: series and secondary bursts ----------------------------
  std::uint32_t SeriesIntervalSeconds() const;          // dword 54
  std::uint32_t SecondaryBurstIntervalMinutes() const;  // dword 54 / 60
  std::uint16_t SecondaryBurstDuration() const;         // 62
  std::uint16_t AuxWord64() const;                      // 64
  std::uint16_t SecondaryPingCount() const;             // 66

  // --- Setup block: mode flags, word 58 (role of bits 1 and 7 by family) ---
  int ModeFlag0() const;            // bit 0
  int ModeFlag1() const;            // bit 1: series mode (2, 3), secondary bursts (0, 2, 4, 5)
  int BurstOptionFlag() const;      // bit 2
  int VelocityDivisorFlag() const;  // bit 4: the conversion divides velocities by 10
  int ModeFlag7() const;            // bit 7: series mode (4)
  int ShortAverageFlag() const;     // bit 9

  // --- Setup block: mode codes and schedule --------------------------------
  int ScheduleMode() const;               // bit 4 of word 68
  std::uint16_t ModeCodeNibbles() const;  // 70
  // The two mode codes of word 70, by the rules of Family.
  void DecodeModeCodes(std::int32_t& a, std::int32_t& b) const;
  // BCD day and month; building a calendar date is left to the caller.
  void DecodeStartDate(int& day, int& month) const;  // 426, 427
  void DecodeEndDate(int& day, int& month) const;    // 430, 431
  std::uint16_t ScheduleIntervalA() const;           // 428
  std::uint16_t ScheduleIntervalB() const;           // 432

  // --- Setup block: series flags, word 436 ---------------------------------
  int SeriesRateCode() const;            // bit 0
  std::uint16_t DecodeAutoCell() const;  // bits 1-2: 0 off, 1 or 2
  int SeriesOptionFlag() const;          // bit 3
  int ModeResetFlag() const;             // bit 4
  int Fam4SeriesTableIndex() const;      // bits 5-6

  // --- Setup block: family-specific words, raw -----------------------------
  std::uint16_t FineTimingWordD2() const;  // 376
  std::uint16_t FineTimingWordC2() const;  // 378
  std::uint16_t AuxWord440() const;
  std::uint16_t AuxWord442() const;
  std::uint16_t AuxWord444() const;
  std::uint16_t AuxWord446() const;
  std::uint16_t AuxWord448() const;
  std::uint16_t AuxWord450() const;
  std::uint16_t AuxWord452() const;
  int RangeModeSelector() const;          // 1 when bit 2 of word 466 is clear
  std::uint16_t FineRateWord() const;     // 480
  std::uint16_t FineRateWordAlt() const;  // 482
  std::uint16_t RangeTargetWord() const;  // 484, hundredths
  std::uint16_t AuxWord506() const;
  std::uint16_t AuxWord508() const;

 private:
  std::uint16_t SetupWord(std::size_t offset) const;
  int SetupBit(std::size_t offset, unsigned bit) const;
  int SetupPair(std::size_t offset, unsigned low_bit) const;
};

}  // namespace velmora
