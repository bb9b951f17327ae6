// The instrument recording: framing, record lengths, input checksum and the
// packed-BCD time stamp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace velmora {

inline constexpr std::uint8_t kSyncByte = 0xA5;

// Configuration blocks at the start of a recording.
inline constexpr std::uint8_t kHardwareBlockId = 0x05;
inline constexpr std::uint8_t kHeadBlockId = 0x04;
inline constexpr std::uint8_t kSetupBlockId = 0x00;
inline constexpr std::size_t kHardwareBlockSize = 48;
inline constexpr std::size_t kHeadBlockSize = 224;
inline constexpr std::size_t kSetupBlockSize = 512;
inline constexpr std::size_t kConfigBlocksSize =
    kHardwareBlockSize + kHeadBlockSize + kSetupBlockSize;  // 784

// Fields of the raw configuration blocks that the conversion reads directly;
// the InstrumentConfig decodes the same fields through the same names.
inline constexpr std::size_t kHardwareSerialOffset = 4;
inline constexpr std::size_t kHardwareSerialCopied = 10;  // the part the output carries
inline constexpr std::size_t kHardwareFlagsOffset = 18;   // bit 0 is copied
inline constexpr std::size_t kHeadFlagsOffset = 4;        // bits 0 and 1 are copied
inline constexpr std::size_t kHeadMatrixOffset = 30;      // three rows of three signed words
inline constexpr std::size_t kHeadMatrixValues = 9;
inline constexpr std::size_t kSetupBeamCountOffset = 18;  // ConfiguredBeamCount
inline constexpr std::size_t kSetupCellCountOffset = 34;
inline constexpr std::size_t kSetupHeaderBytes40Offset = 40;
inline constexpr std::size_t kSetupHeaderBytes40Length = 6;
inline constexpr std::size_t kSetupStartTimeOffset = 48;
inline constexpr std::size_t kSetupModeFlagsOffset = 58;
inline constexpr unsigned kVelocityDivisorBit = 4;  // of the mode flags: 0x2A velocities / 10
inline constexpr std::size_t kSetupHeaderBytes256Offset = 256;
inline constexpr std::size_t kSetupHeaderBytes256Length = 180;

// Data record ids the conversion handles.
inline constexpr std::uint8_t kProfileLong = 0x20;
inline constexpr std::uint8_t kProfileShort = 0x21;
inline constexpr std::uint8_t kProfileLongAlt = 0x24;
inline constexpr std::uint8_t kProfileShortAlt = 0x28;
inline constexpr std::uint8_t kProfileTwoArrays = 0x2A;
inline constexpr std::uint8_t kShortRecord = 0x30;
inline constexpr std::uint8_t kRecord60 = 0x31;
inline constexpr std::uint8_t kShortRecordAlt = 0x36;

// Records of the other families that the planning estimates size: a
// family's profiles or samples, and the samples of a secondary burst.
inline constexpr std::uint8_t kFam0Profile = 0x01;
inline constexpr std::uint8_t kFam1Sample = 0x10;
inline constexpr std::uint8_t kFam4Profile = 0x40;
inline constexpr std::uint8_t kFam6Sample = 0x51;
inline constexpr std::uint8_t kSecondaryBurstSample = 0x80;

constexpr bool IsProfileId(std::uint8_t id) {
  return id == kProfileLong || id == kProfileShort || id == kProfileLongAlt ||
         id == kProfileShortAlt || id == kProfileTwoArrays;
}

// Fields of a profile record that the conversion reads.
namespace profile_in {
inline constexpr std::size_t kTime = 4;  // BcdDateTime
inline constexpr std::size_t kWord16 = 16;
inline constexpr std::size_t kWords18To22 = 18;  // three words, copied together
inline constexpr std::size_t kValueHigh = 24;    // high byte of a 24-bit value
inline constexpr std::size_t kValueLow = 26;     // its low 16 bits
inline constexpr std::size_t kWord28 = 28;
}  // namespace profile_in

// Where a profile record's velocities begin; the byte arrays follow them.
constexpr std::size_t ProfileArraysOffset(std::uint8_t id) {
  switch (id) {
    case kProfileShort:
    case kProfileShortAlt:
      return 30;
    case kProfileTwoArrays:
      return 54;
    default:
      return 118;  // 0x20, 0x24: further header bytes before the arrays
  }
}

// Expected length in bytes of a record of the given id, rounded up to even;
// 0 for an unknown id. 32-bit wrapping arithmetic on the counts as read.
// The ids not named above are the instrument's other records, known here
// only by their lengths.
std::int32_t RecordSize(std::uint8_t id, std::int32_t beams, std::int32_t cells);

// 0xB58C plus the first `count` little-endian 16-bit words, modulo 65536.
std::uint16_t InputChecksum(const std::uint8_t* words, std::size_t count);

// True when a block or record of `length` bytes carries the checksum of its
// preceding words in its last word.
bool HasValidChecksum(const std::uint8_t* bytes, std::size_t length);

// A packed-BCD time stamp: minute, second, day, hour, year, month.
using BcdDateTime = std::array<std::uint8_t, 6>;

BcdDateTime ReadBcdDateTime(const std::uint8_t* bytes);

// 0x99 or more gives 99; otherwise 10 x high nibble + low nibble, unchecked.
// Inline, as the next: a conversion decodes every record's time.
inline int DecodeBcd(std::uint8_t byte) {
  if (byte >= 0x99) return 99;
  return 10 * (byte >> 4) + (byte & 0x0F);
}

struct CalendarFields {
  std::uint16_t year;  // with century
  std::uint16_t month;
  std::uint16_t day;
  std::uint16_t hour;
  std::uint16_t minute;
  std::uint16_t second;
  bool operator==(const CalendarFields&) const = default;
};

// The six decoded values, without any range check.
inline CalendarFields DateTimeFields(const BcdDateTime& stamp) {
  const int y = DecodeBcd(stamp[4]);
  CalendarFields f{};
  f.year = static_cast<std::uint16_t>(y < 90 ? 2000 + y : 1900 + y);
  f.month = static_cast<std::uint16_t>(DecodeBcd(stamp[5]));
  f.day = static_cast<std::uint16_t>(DecodeBcd(stamp[2]));
  f.hour = static_cast<std::uint16_t>(DecodeBcd(stamp[3]));
  f.minute = static_cast<std::uint16_t>(DecodeBcd(stamp[0]));
  f.second = static_cast<std::uint16_t>(DecodeBcd(stamp[1]));
  return f;
}

// YYYY-MM-DDTHH:MM:SS, with `separator` for the T, from the fields as they
// stand, whether or not they make a valid time.
std::string CalendarText(const CalendarFields& time, char separator = 'T');

// The time as an OLE Automation date, or 0.0 when the fields do not form a
// valid calendar time (which orders before every valid time).
double BcdDateTimeValue(const BcdDateTime& stamp);

}  // namespace velmora
