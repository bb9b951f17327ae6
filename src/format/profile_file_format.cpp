/*
 * Builds the fixed parts of a converted profile file from the configuration blocks of a recording,
 * and checks finished profile records. The header block builders start from zeroed arrays and
 * write fields at the named offsets. Blocks A and C then serve as input to ProfileRecordTemplate,
 * which takes the record's size and its shared fields from them, so they must be built first.
 * OutputChecksum gives the sum that SoundProfileRecord relies on when it decides whether bytes
 * form a record of the expected layout.
 */
#include "format/profile_file_format.h"

#include <algorithm>
#include <cstring>

#include "platform/bytes.h"
#include "platform/numeric.h"

namespace velmora {
namespace {

CalendarFields SetupDate(const ConfigBlocks& raw) {
  return DateTimeFields(raw.SetupStartTime());
}

void PutLead(std::uint8_t* p, std::uint8_t id, std::uint16_t length) {
  p[header_lead::kId] = id;
  p[header_lead::kOne] = 1;
  PutU16(p + header_lead::kLength, length);
}

}  // namespace

// Minute goes before hour and a zero byte before second, the order GetDateTime reads back. Day,
// month and the times are cut to one byte without a range check.
void PutDateTime(std::uint8_t* p, const CalendarFields& t) {
  PutU16(p, t.year);
  p[2] = static_cast<std::uint8_t>(t.day);
  p[3] = static_cast<std::uint8_t>(t.month);
  p[4] = static_cast<std::uint8_t>(t.minute);
  p[5] = static_cast<std::uint8_t>(t.hour);
  p[6] = 0;
  p[7] = static_cast<std::uint8_t>(t.second);
}

// Sums bytes in blocks of up to 1024, then adds the remainder singly. For n = 0 the result is the
// starting value, 0xA596.
std::uint16_t OutputChecksum(const std::uint8_t* bytes, std::size_t n) {
  // Eight bytes at a time, in four 16-bit lanes of one word: a step adds at
  // most 2 x 255 to a lane, so 128 steps never carry into the next lane.
  // The sum wraps at 65536, so the order of the additions does not matter.
  constexpr std::uint64_t kLowBytes = 0x00FF00FF00FF00FFull;
  // 128 x 510 = 65280 still fits a 16-bit lane; a 129th step could reach 65790 and spill into its
  // neighbour.
  constexpr std::size_t kStepsPerFold = 128;
  std::uint32_t sum = 0xA596;
  std::size_t i = 0;
  while (n - i >= 8) {
    const std::size_t steps = std::min((n - i) / 8, kStepsPerFold);
    std::uint64_t lanes = 0;
    for (std::size_t k = 0; k < steps; ++k, i += 8) {
      // The copy allows any alignment of the input. Host byte order only changes which lane a byte
      // lands in, not the total.
      std::uint64_t word;
      std::memcpy(&word, bytes + i, 8);
      lanes += (word & kLowBytes) + ((word >> 8) & kLowBytes);
    }
    // Lanes are folded into the 32-bit sum before they restart at zero. The top lane needs no
    // mask, since the shift leaves nothing above it.
    sum += static_cast<std::uint32_t>((lanes & 0xFFFF) + ((lanes >> 16) & 0xFFFF) +
                                      ((lanes >> 32) & 0xFFFF) + (lanes >> 48));
  }
  for (; i < n; ++i) sum += bytes[i];
  return static_cast<std::uint16_t>(sum);
}

// The cheap comparisons come first, so the checksum over the whole record runs only when lead, B
// and C already match. The caller must have all `length` bytes readable, including the header
// fields compared here.
bool SoundProfileRecord(const std::uint8_t* record, std::size_t beams, std::size_t cells,
                        std::size_t length) {
  return std::memcmp(record, kProfileRecordLead, sizeof kProfileRecordLead) == 0 &&
         record[profile_out::kBeams] == beams &&
         GetU16(record + profile_out::kCellCount) == cells && RecordChecksumRight(record, length);
}

// The limit is applied before narrowing: 4 gives 3, and 256 also gives 3 where a bare cast would
// give 0.
std::uint8_t OutputBeams(std::uint16_t setup_beams) {
  return static_cast<std::uint8_t>(setup_beams >= 3 ? 3 : setup_beams);
}

HeaderBlockA BuildHeaderBlockA(const ConfigBlocks& raw, int file_type, bool down_orientation) {
  HeaderBlockA a{};
  PutLead(a.data(), kHeaderBlockAId, kHeaderBlockASize);
  PutDateTime(a.data() + header_lead::kDateTime, SetupDate(raw));
  const auto serial = raw.HardwareSerial();
  std::copy(serial.begin(), serial.end(), a.begin() + header_a::kSerial);
  a[header_a::kOne23] = 1;
  a[header_a::kBeams] = OutputBeams(raw.SetupBeamCount());
  a[header_a::kOne25] = 1;
  a[header_a::kOrientation] = down_orientation ? 0 : 1;
  const std::uint8_t head_flags = raw.head[kHeadFlagsOffset];
  a[header_a::kHeadBit1] = static_cast<std::uint8_t>((head_flags >> 1) & 1);
  a[header_a::kHardwareBit0] = static_cast<std::uint8_t>(raw.hardware[kHardwareFlagsOffset] & 1);
  a[header_a::kOne30] = 1;
  // The raw setup count is tested because B, limited to 3, could never equal 4. In every other
  // case bit 0 of the head flags is used.
  a[header_a::kHeadBit0] =
      file_type == 2 && raw.SetupBeamCount() == 4 ? 1 : static_cast<std::uint8_t>(head_flags & 1);
  // The head matrix; pointing down turns the second and third rows over.
  for (std::size_t i = 0; i < kHeadMatrixValues; ++i) {
    std::uint16_t value = GetU16(raw.head.data() + kHeadMatrixOffset + 2 * i);
    // Negates modulo 65536, which is the two's complement sign change: 100 becomes 65436, read as
    // -100 when signed.
    if (down_orientation && i >= 3) value = static_cast<std::uint16_t>(0u - value);
    PutU16(a.data() + header_a::kHeadMatrix + 2 * i, value);
  }
  return a;
}

HeaderBlockB BuildHeaderBlockB(const ConfigBlocks& raw) {
  HeaderBlockB b{};
  PutLead(b.data(), kHeaderBlockBId, kHeaderBlockBSize);
  PutDateTime(b.data() + header_lead::kDateTime, SetupDate(raw));
  return b;
}

// The cell count stored here later sets the size of every profile record, through HeaderCellCount.
HeaderBlockC BuildHeaderBlockC(const ConfigBlocks& raw, const HeaderValues& v) {
  HeaderBlockC c{};
  PutLead(c.data(), kHeaderBlockCId, kHeaderBlockCSize);
  const CalendarFields date = SetupDate(raw);
  PutDateTime(c.data() + header_lead::kDateTime, date);
  PutU16(c.data() + header_c::kCellCount, v.cell_count);
  PutU16(c.data() + header_c::kVerticalCellSize, v.vertical_cell_cm);
  PutU16(c.data() + header_c::kVerticalBlanking, v.vertical_blanking_cm);
  c[header_c::kModeFlagByte] = v.mode_flag_byte;
  PutU16(c.data() + header_c::kAveragingInterval, v.averaging_interval);
  PutU16(c.data() + header_c::kMeasurementInterval, v.measurement_interval);
  PutU16(c.data() + header_c::kOptionFlag3Clear, v.option_flag3_clear);
  PutU16(c.data() + header_c::kPingCount, v.ping_count);
  c[header_c::kModeByte] = v.mode_byte;
  c[header_c::kOne44] = 1;
  c[header_c::kOne46] = 1;
  const auto bytes40 = raw.SetupHeaderBytes40();
  std::copy(bytes40.begin(), bytes40.end(), c.begin() + header_c::kSetupHeaderBytes40);
  PutDateTime(c.data() + header_c::kDateTimeAgain, date);
  const auto bytes256 = raw.SetupHeaderBytes256();
  std::copy(bytes256.begin(), bytes256.end(), c.begin() + header_c::kSetupHeaderBytes256);
  return c;
}

std::vector<std::uint8_t> ProfileRecordTemplate(const ConfigBlocks& raw, const HeaderBlockA& a,
                                                const HeaderBlockC& c) {
  // Each cell and beam takes 4 bytes: a 2-byte velocity and one byte in each of two arrays. With B
  // = 3 and C = 20 the record has 80 + 240 + 2 = 322 bytes.
  const std::size_t bc = std::size_t{HeaderBeams(a)} * HeaderCellCount(c);
  std::vector<std::uint8_t> record(kProfileHeaderSize + 4 * bc + 2, 0);
  std::uint8_t* r = record.data();
  r[profile_out::kSync] = kSyncByte;
  r[profile_out::kId] = kProfileRecordId;
  PutU16(r + profile_out::kHeaderLength, kProfileHeaderSize);
  const auto serial = raw.HardwareSerial();
  std::copy(serial.begin(), serial.end(), r + profile_out::kSerial);
  r[profile_out::kBeams] = a[header_a::kBeams];
  r[profile_out::kOne27] = a[header_a::kOne25];
  r[profile_out::kOrientation] = a[header_a::kOrientation];
  r[profile_out::kModeFlagByte] = c[header_c::kModeFlagByte];
  r[profile_out::kModeByte] = c[header_c::kModeByte];
  // Moves the two stored bytes unchanged, so the record's copy matches the header's without
  // decoding. It writes through `r`, which holds only while the vector is not resized.
  auto copy_word = [&c, r](std::size_t from, std::size_t to) {
    std::copy_n(c.begin() + static_cast<std::ptrdiff_t>(from), 2, r + to);
  };
  copy_word(header_c::kCellCount, profile_out::kCellCount);
  copy_word(header_c::kVerticalCellSize, profile_out::kVerticalCellSize);
  copy_word(header_c::kVerticalBlanking, profile_out::kVerticalBlanking);
  copy_word(header_c::kAveragingInterval, profile_out::kAveragingInterval);
  copy_word(header_c::kPingCount, profile_out::kPingCount);
  return record;
}

}  // namespace velmora
