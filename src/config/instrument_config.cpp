// Block store, family detection and the decoders of the hardware and head
// blocks.
#include "config/instrument_config.h"

#include <algorithm>

#include "platform/bytes.h"

namespace velmora {

namespace {

// Hardware block; the serial, whose first three bytes are the model code,
// is named with the recording format.
constexpr std::size_t kVariantOffset = 30;

// Head block.
constexpr std::size_t kHeadFrequencyOffset = 6;
constexpr std::size_t kHeadTextOffset = 10;
constexpr std::size_t kHeadLargeValueOffset = 198;
constexpr std::size_t kHeadBeamCountOffset = 220;

// A head word of 200 kHz is read as a 190 kHz head.
constexpr std::uint16_t kMisreportedFrequencyKHz = 200;
constexpr std::uint16_t kActualFrequencyKHz = 190;

// Checks framing and, when asked, the checksum; copies only a valid block.
template <std::size_t N>
bool StoreBlock(const std::uint8_t* block, std::uint8_t id, bool check_sum,
                std::array<std::uint8_t, N>& store) {
  if (block == nullptr) return false;
  if (block[0] != kSyncByte || block[1] != id || GetU16(block + 2) != N / 2) return false;
  if (check_sum && !HasValidChecksum(block, N)) return false;
  std::copy(block, block + N, store.begin());
  return true;
}

}  // namespace

void InstrumentConfig::Clear() {
  Family = 0;
  HardwareBlock.fill(0);
  HeadBlock.fill(0);
  SetupBlock.fill(0);
}

bool InstrumentConfig::StoreHardwareBlock(const std::uint8_t* block) {
  if (!StoreBlock(block, kHardwareBlockId, ChecksumCheck != 0, HardwareBlock)) return false;
  if (HasHeadBlock()) Family = DetectFamily();
  return true;
}

bool InstrumentConfig::StoreHeadBlock(const std::uint8_t* block) {
  if (!StoreBlock(block, kHeadBlockId, ChecksumCheck != 0, HeadBlock)) return false;
  if (HasHardwareBlock()) Family = DetectFamily();
  return true;
}

bool InstrumentConfig::StoreSetupBlock(const std::uint8_t* block) {
  return StoreBlock(block, kSetupBlockId, ChecksumCheck != 0, SetupBlock);
}

bool InstrumentConfig::HasHardwareBlock() const {
  return HardwareBlock[0] == kSyncByte && HardwareBlock[1] == kHardwareBlockId;
}

bool InstrumentConfig::HasHeadBlock() const {
  return HeadBlock[0] == kSyncByte && HeadBlock[1] == kHeadBlockId;
}

std::int16_t InstrumentConfig::DetectFamily() {
  const std::uint8_t* serial = HardwareBlock.data() + kHardwareSerialOffset;
  auto code_is = [serial](const char* code) {
    return serial[0] == code[0] && serial[1] == code[1] && serial[2] == code[2];
  };
  const char h10 = static_cast<char>(HeadBlock[kHeadTextOffset]);
  const char h11 = static_cast<char>(HeadBlock[kHeadTextOffset + 1]);
  const char h12 = static_cast<char>(HeadBlock[kHeadTextOffset + 2]);

  // The first rule that applies decides; the order matters for "KTE".
  std::int32_t family = 0;
  if (code_is("KTA")) {
    family = 1;
  } else if (code_is("KTB") || code_is("KTC")) {
    family = 6;
  } else if (code_is("KTD")) {
    family = 2;
  } else if (code_is("KTE")) {
    if (h12 == 'P') {
      family = 2;
    } else if (h12 == 'Q' || h11 == '3' || h12 == 'V' || h10 == 'S') {
      family = 4;
    }
  } else if (code_is("KTF")) {
    family = 3;
  } else if (code_is("KTG")) {
    family = h10 == 'W' ? 3 : 5;
  } else if (code_is("KTH")) {
    family = 5;
  } else if (h10 == 'W') {
    family = 3;
  } else if (h10 == 'C') {
    family = 5;
  }
  Family = family;

  // Family 4 heads fix the cell count: one cell for the "V" head, three otherwise.
  if (family == 4) {
    const bool single_cell = h12 == 'V' && h11 != '3' && h10 != 'S';
    PutU16(SetupBlock.data() + kSetupCellCountOffset,
           static_cast<std::uint16_t>(single_cell ? 1 : 3));
  }
  return static_cast<std::int16_t>(family);
}

int InstrumentConfig::IsVariant4321() const {
  return GetU16(HardwareBlock.data() + kVariantOffset) == 0x4321 ? 1 : 0;
}

int InstrumentConfig::IsVariant5678() const {
  return GetU16(HardwareBlock.data() + kVariantOffset) == 0x5678 ? 1 : 0;
}

int InstrumentConfig::IsVariant6767() const {
  return GetU16(HardwareBlock.data() + kVariantOffset) == 0x6767 ? 1 : 0;
}

int InstrumentConfig::HasLargeHeadValue() const {
  return Family == 6 && GetU16(HeadBlock.data() + kHeadLargeValueOffset) > 100 ? 1 : 0;
}

std::uint16_t InstrumentConfig::GetHeadFrequencyKHz() {
  std::uint8_t* word = HeadBlock.data() + kHeadFrequencyOffset;
  // Rewritten in place so that every later reader sees the corrected value.
  if (GetU16(word) == kMisreportedFrequencyKHz) PutU16(word, kActualFrequencyKHz);
  return GetU16(word);
}

std::int16_t InstrumentConfig::GetHeadBeamCount() const {
  return GetI16(HeadBlock.data() + kHeadBeamCountOffset);
}

}  // namespace velmora
