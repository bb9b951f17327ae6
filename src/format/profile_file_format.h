// The converted profile file: three header blocks, then one profile record
// per converted profile.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/config_blocks.h"
#include "format/recording_format.h"
#include "platform/bytes.h"

namespace velmora {

inline constexpr std::size_t kHeaderBlockASize = 64;
inline constexpr std::size_t kHeaderBlockBSize = 64;
inline constexpr std::size_t kHeaderBlockCSize = 256;
inline constexpr std::size_t kProfileHeaderSize = 80;

inline constexpr std::uint8_t kHeaderBlockAId = 0x10;
inline constexpr std::uint8_t kHeaderBlockBId = 0x11;
inline constexpr std::uint8_t kHeaderBlockCId = 0x12;
inline constexpr std::uint8_t kProfileRecordId = 0x10;  // after the sync byte

using HeaderBlockA = std::array<std::uint8_t, kHeaderBlockASize>;
using HeaderBlockB = std::array<std::uint8_t, kHeaderBlockBSize>;
using HeaderBlockC = std::array<std::uint8_t, kHeaderBlockCSize>;

// Byte offsets of the fields, each named once: the builders write them and
// the record writer reads them back by the same names. Bytes marked "1" are
// always 1; every byte not named is 0.

// The lead that the three header blocks share.
namespace header_lead {
inline constexpr std::size_t kId = 0;
inline constexpr std::size_t kOne = 1;
inline constexpr std::size_t kLength = 2;    // in bytes, 16-bit
inline constexpr std::size_t kDateTime = 4;  // of the setup block's start, 8 bytes
}  // namespace header_lead

namespace header_a {
inline constexpr std::size_t kSerial = 13;  // hardware serial, kHardwareSerialCopied bytes
inline constexpr std::size_t kOne23 = 23;
inline constexpr std::size_t kBeams = 24;  // B: the setup beam count limited to 3
inline constexpr std::size_t kOne25 = 25;
inline constexpr std::size_t kOrientation = 27;  // 1 up, 0 down
inline constexpr std::size_t kHeadBit1 = 28;
inline constexpr std::size_t kHardwareBit0 = 29;
inline constexpr std::size_t kOne30 = 30;
inline constexpr std::size_t kHeadBit0 = 31;
inline constexpr std::size_t kHeadMatrix = 34;  // kHeadMatrixValues words
}  // namespace header_a

namespace header_c {
inline constexpr std::size_t kCellCount = 18;  // C
inline constexpr std::size_t kVerticalCellSize = 20;
inline constexpr std::size_t kVerticalBlanking = 22;
inline constexpr std::size_t kModeFlagByte = 28;
inline constexpr std::size_t kAveragingInterval = 29;
inline constexpr std::size_t kMeasurementInterval = 31;
inline constexpr std::size_t kOptionFlag3Clear = 35;
inline constexpr std::size_t kPingCount = 39;
inline constexpr std::size_t kModeByte = 41;
inline constexpr std::size_t kOne44 = 44;
inline constexpr std::size_t kOne46 = 46;
inline constexpr std::size_t kSetupHeaderBytes40 = 47;
inline constexpr std::size_t kDateTimeAgain = 56;
inline constexpr std::size_t kSetupHeaderBytes256 = 64;
}  // namespace header_c

namespace profile_out {
inline constexpr std::size_t kSync = 0;
inline constexpr std::size_t kId = 1;
inline constexpr std::size_t kHeaderLength = 2;  // kProfileHeaderSize, 16-bit
inline constexpr std::size_t kSerial = 4;        // as header_a::kSerial
inline constexpr std::size_t kNumber = 14;       // profile number, 32-bit
inline constexpr std::size_t kDateTime = 18;     // of the input record, 8 bytes
// Copies of header block fields.
inline constexpr std::size_t kBeams = 26;              // header_a::kBeams
inline constexpr std::size_t kOne27 = 27;              // header_a::kOne25
inline constexpr std::size_t kOrientation = 28;        // header_a::kOrientation
inline constexpr std::size_t kModeFlagByte = 29;       // header_c::kModeFlagByte
inline constexpr std::size_t kModeByte = 30;           // header_c::kModeByte
inline constexpr std::size_t kCellCount = 31;          // header_c::kCellCount
inline constexpr std::size_t kVerticalCellSize = 33;   // header_c::kVerticalCellSize
inline constexpr std::size_t kVerticalBlanking = 35;   // header_c::kVerticalBlanking
inline constexpr std::size_t kAveragingInterval = 37;  // header_c::kAveragingInterval
inline constexpr std::size_t kPingCount = 39;          // header_c::kPingCount
// From the input record.
inline constexpr std::size_t kWords18To22 = 41;  // profile_in::kWords18To22, three words
inline constexpr std::size_t kWord28 = 47;       // profile_in::kWord28
inline constexpr std::size_t kScaledValue = 49;  // signed 32-bit
inline constexpr std::size_t kZeros53 = 53;
inline constexpr std::size_t kZeros53Length = 5;
inline constexpr std::size_t kWord16 = 58;  // profile_in::kWord16
inline constexpr std::size_t kZeros60 = 60;
inline constexpr std::size_t kZeros60Length = 20;
inline constexpr std::size_t kArrays = kProfileHeaderSize;  // velocities, second, first array
}  // namespace profile_out

// The fields that more than one place reads.
inline std::uint8_t HeaderBeams(const HeaderBlockA& a) {
  return a[header_a::kBeams];
}
inline std::uint16_t HeaderCellCount(const HeaderBlockC& c) {
  return GetU16(c.data() + header_c::kCellCount);
}

// 0xA596 plus every byte, modulo 65536.
std::uint16_t OutputChecksum(const std::uint8_t* bytes, std::size_t n);

// What every profile record starts with: sync, id, the 16-bit header length.
inline constexpr std::uint8_t kProfileRecordLead[4] = {kSyncByte, kProfileRecordId,
                                                       kProfileHeaderSize, 0};
// Whether the `length` bytes of a record end with their own checksum.
inline bool RecordChecksumRight(const std::uint8_t* record, std::size_t length) {
  return OutputChecksum(record, length - 2) == GetU16(record + length - 2);
}
// Whether a sound record of B = `beams` and C = `cells`, `length` bytes,
// stands at `record`: what a reader takes for a record of its file's layout.
bool SoundProfileRecord(const std::uint8_t* record, std::size_t beams, std::size_t cells,
                        std::size_t length);

// The nine model values the headers carry.
struct HeaderValues {
  std::uint16_t cell_count = 0;        // C
  std::uint16_t vertical_cell_cm = 0;  // vertical cell size
  std::uint16_t vertical_blanking_cm = 0;
  std::uint8_t mode_flag_byte = 0;  // 1 when ModeFlag0 is not 1
  std::uint16_t averaging_interval = 0;
  std::uint16_t measurement_interval = 0;
  std::uint16_t option_flag3_clear = 0;
  std::uint16_t ping_count = 0;
  std::uint8_t mode_byte = 0;  // ModeWord mapped: 0 gives 2, 1 gives 1, else 0
};

// The 8 date bytes of a header block or profile record: year with century,
// day, month, minute, hour, 0, second.
void PutDateTime(std::uint8_t* p, const CalendarFields& time);
// The same 8 bytes read back, unchecked; inline, since readers take it for
// every record.
inline CalendarFields GetDateTime(const std::uint8_t* p) {
  CalendarFields t{};
  t.year = GetU16(p);
  t.day = p[2];
  t.month = p[3];
  t.minute = p[4];
  t.hour = p[5];
  t.second = p[7];
  return t;
}

// The output beam count B: the setup beam count limited to 3.
std::uint8_t OutputBeams(std::uint16_t setup_beams);

HeaderBlockA BuildHeaderBlockA(const ConfigBlocks& raw, int file_type, bool down_orientation);
HeaderBlockB BuildHeaderBlockB(const ConfigBlocks& raw);
HeaderBlockC BuildHeaderBlockC(const ConfigBlocks& raw, const HeaderValues& values);

// A profile record laid out for the headers' B and C, its checksum word
// included, with the fields that every record of the recording shares (the
// lead, the serial and the copies of header fields) filled and the rest 0.
std::vector<std::uint8_t> ProfileRecordTemplate(const ConfigBlocks& raw, const HeaderBlockA& a,
                                                const HeaderBlockC& c);

}  // namespace velmora
