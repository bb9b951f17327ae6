// The converted profile file: three header blocks, then one profile record
// per converted profile.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "format/config_blocks.h"
#include "format/recording_format.h"

namespace velmora {

inline constexpr std::size_t kHeaderBlockASize = 64;
inline constexpr std::size_t kHeaderBlockBSize = 64;
inline constexpr std::size_t kHeaderBlockCSize = 256;
inline constexpr std::size_t kProfileHeaderSize = 80;

using HeaderBlockA = std::array<std::uint8_t, kHeaderBlockASize>;
using HeaderBlockB = std::array<std::uint8_t, kHeaderBlockBSize>;
using HeaderBlockC = std::array<std::uint8_t, kHeaderBlockCSize>;

// 0xA596 plus every byte, modulo 65536.
std::uint16_t OutputChecksum(const std::uint8_t* bytes, std::size_t n);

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

// The output beam count B: the setup beam count limited to 3.
std::uint8_t OutputBeams(std::uint16_t setup_beams);

HeaderBlockA BuildHeaderBlockA(const ConfigBlocks& raw, int file_type, bool down_orientation);
HeaderBlockB BuildHeaderBlockB(const ConfigBlocks& raw);
HeaderBlockC BuildHeaderBlockC(const ConfigBlocks& raw, const HeaderValues& values);

}  // namespace velmora
