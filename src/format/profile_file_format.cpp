#include "format/profile_file_format.h"

#include <algorithm>
#include <cstring>

#include "platform/bytes.h"
#include "platform/numeric.h"

namespace velmora {
namespace {

CalendarFields SetupDate(const ConfigBlocks& raw) {
  return DateTimeFields(ReadBcdDateTime(raw.setup.data() + kSetupStartTimeOffset));
}

void PutLead(std::uint8_t* p, std::uint8_t id, std::uint16_t length) {
  p[0] = id;
  p[1] = 1;
  PutU16(p + 2, length);
}


}  // namespace

void PutDateTime(std::uint8_t* p, const CalendarFields& t) {
  PutU16(p, t.year);
  p[2] = static_cast<std::uint8_t>(t.day);
  p[3] = static_cast<std::uint8_t>(t.month);
  p[4] = static_cast<std::uint8_t>(t.minute);
  p[5] = static_cast<std::uint8_t>(t.hour);
  p[6] = 0;
  p[7] = static_cast<std::uint8_t>(t.second);
}

std::uint16_t OutputChecksum(const std::uint8_t* bytes, std::size_t n) {
  // A 16-bit accumulator wraps exactly as the checksum does, and lets the
  // compiler add many bytes at once.
  std::uint16_t sum = 0xA596;
  for (std::size_t i = 0; i < n; ++i) sum = static_cast<std::uint16_t>(sum + bytes[i]);
  return sum;
}


std::uint8_t OutputBeams(std::uint16_t setup_beams) {
  return static_cast<std::uint8_t>(setup_beams >= 3 ? 3 : setup_beams);
}

HeaderBlockA BuildHeaderBlockA(const ConfigBlocks& raw, int file_type, bool down_orientation) {
  HeaderBlockA a{};
  PutLead(a.data(), 0x10, kHeaderBlockASize);
  PutDateTime(a.data() + 4, SetupDate(raw));
  std::copy_n(raw.hardware.begin() + 4, 10, a.begin() + 13);
  a[23] = 1;
  a[24] = OutputBeams(raw.SetupBeamCount());
  a[25] = 1;
  a[27] = down_orientation ? 0 : 1;
  a[28] = static_cast<std::uint8_t>((raw.head[4] >> 1) & 1);
  a[29] = static_cast<std::uint8_t>(raw.hardware[18] & 1);
  a[30] = 1;
  a[31] =
      file_type == 2 && raw.SetupBeamCount() == 4 ? 1 : static_cast<std::uint8_t>(raw.head[4] & 1);
  // The head matrix; pointing down turns the second and third rows over.
  for (std::size_t i = 0; i < 9; ++i) {
    std::uint16_t value = GetU16(raw.head.data() + 30 + 2 * i);
    if (down_orientation && i >= 3) value = static_cast<std::uint16_t>(0u - value);
    PutU16(a.data() + 34 + 2 * i, value);
  }
  return a;
}

HeaderBlockB BuildHeaderBlockB(const ConfigBlocks& raw) {
  HeaderBlockB b{};
  PutLead(b.data(), 0x11, kHeaderBlockBSize);
  PutDateTime(b.data() + 4, SetupDate(raw));
  return b;
}

HeaderBlockC BuildHeaderBlockC(const ConfigBlocks& raw, const HeaderValues& v) {
  HeaderBlockC c{};
  PutLead(c.data(), 0x12, kHeaderBlockCSize);
  const CalendarFields date = SetupDate(raw);
  PutDateTime(c.data() + 4, date);
  PutU16(c.data() + 18, v.cell_count);
  PutU16(c.data() + 20, v.vertical_cell_cm);
  PutU16(c.data() + 22, v.vertical_blanking_cm);
  c[28] = v.mode_flag_byte;
  PutU16(c.data() + 29, v.averaging_interval);
  PutU16(c.data() + 31, v.measurement_interval);
  PutU16(c.data() + 35, v.option_flag3_clear);
  PutU16(c.data() + 39, v.ping_count);
  c[41] = v.mode_byte;
  c[44] = 1;
  c[46] = 1;
  std::copy_n(raw.setup.begin() + 40, 6, c.begin() + 47);
  PutDateTime(c.data() + 56, date);
  std::copy_n(raw.setup.begin() + 256, 180, c.begin() + 64);
  return c;
}

}  // namespace velmora
