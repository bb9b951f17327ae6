// Reading the three configuration blocks at the start of a recording, with
// the repositioning that lets a recording lack its hardware or head block.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "format/recording_format.h"
#include "platform/buffered_reader.h"

namespace velmora {

enum class ConfigBlockKind { kHardware, kHead, kSetup };

// The fixed text of the message about a missing or damaged block.
const char* ConfigBlockMessage(ConfigBlockKind kind);

struct ConfigBlockRead {
  std::uint64_t offset = 0;  // where the block was read
  bool complete = false;     // all its bytes arrived
  bool framing_ok = false;   // sync byte and id right
};

struct ConfigBlocks {
  // As read; zero past the bytes that a short read delivered.
  std::array<std::uint8_t, kHardwareBlockSize> hardware{};
  std::array<std::uint8_t, kHeadBlockSize> head{};
  std::array<std::uint8_t, kSetupBlockSize> setup{};
  ConfigBlockRead hardware_read, head_read, setup_read;
  // One entry per message to show, in order: a block can earn two, one for
  // a short read and one for a wrong sync byte or id.
  std::vector<ConfigBlockKind> complaints;

  // The fields the conversion reads from the blocks as read.
  std::span<const std::uint8_t, kHardwareSerialCopied> HardwareSerial() const {
    return std::span<const std::uint8_t, kHardwareSerialCopied>(
        hardware.data() + kHardwareSerialOffset, kHardwareSerialCopied);
  }
  std::uint16_t SetupBeamCount() const;  // ConfiguredBeamCount
  std::uint16_t SetupCellCount() const;
  BcdDateTime SetupStartTime() const;
  bool SetupDividesVelocities() const;
  std::span<const std::uint8_t, kSetupHeaderBytes40Length> SetupHeaderBytes40() const {
    return std::span<const std::uint8_t, kSetupHeaderBytes40Length>(
        setup.data() + kSetupHeaderBytes40Offset, kSetupHeaderBytes40Length);
  }
  std::span<const std::uint8_t, kSetupHeaderBytes256Length> SetupHeaderBytes256() const {
    return std::span<const std::uint8_t, kSetupHeaderBytes256Length>(
        setup.data() + kSetupHeaderBytes256Offset, kSetupHeaderBytes256Length);
  }
};

// Reads the blocks from the reader's position. A hardware or head block with
// a wrong sync byte or id is taken as missing: the reader goes back to where
// it began, so the next block is read from there. The reader is left after
// the setup block's bytes, where the data records begin.
ConfigBlocks ReadConfigBlocks(BufferedReader& reader);

// The messages the complaints stand for, each followed by the recording's path.
std::vector<std::string> BlockMessages(const ConfigBlocks& blocks, const std::string& path);

}  // namespace velmora
