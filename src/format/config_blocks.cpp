/*
 * Reads the hardware, head and setup blocks in that fixed order and checks each one's sync byte
 * and id. A failed check does not stop the reading: it is kept as a complaint, and the complaints
 * become message texts once a path is given. The setup fields are decoded from the raw bytes on
 * request.
 */
#include "format/config_blocks.h"

#include <cstddef>

#include "platform/bytes.h"

namespace velmora {
namespace {

template <std::size_t N>
ConfigBlockRead ReadBlock(BufferedReader& reader, std::array<std::uint8_t, N>& block,
                          std::uint8_t id, ConfigBlockKind kind, bool set_back,
                          std::vector<ConfigBlockKind>& complaints) {
  ConfigBlockRead read;
  read.offset = reader.Tell();
  read.complete = reader.Read(block.data(), N) == N;
  // A short read and bad framing are separate complaints, so a block failing both is listed twice.
  if (!read.complete) complaints.push_back(kind);
  read.framing_ok = block[0] == kSyncByte && block[1] == id;
  if (!read.framing_ok) {
    complaints.push_back(kind);
    // The next block is then tried at the same offset: if the hardware block is absent, the head
    // block's bytes are not lost.
    if (set_back) reader.Seek(read.offset);
  }
  return read;
}

}  // namespace

const char* ConfigBlockMessage(ConfigBlockKind kind) {
  switch (kind) {
    case ConfigBlockKind::kHardware:
      return "Invalid or missing hardware configuration in\r";
    case ConfigBlockKind::kHead:
      return "Invalid or missing head configuration in\r";
    case ConfigBlockKind::kSetup:
      return "Invalid or missing configuration header in\r";
  }
  return "";
}

// Like the other setup accessors, this decodes the bytes without consulting setup_read.
std::uint16_t ConfigBlocks::SetupBeamCount() const {
  return GetU16(setup.data() + kSetupBeamCountOffset);
}

std::uint16_t ConfigBlocks::SetupCellCount() const {
  return GetU16(setup.data() + kSetupCellCountOffset);
}

BcdDateTime ConfigBlocks::SetupStartTime() const {
  return ReadBcdDateTime(setup.data() + kSetupStartTimeOffset);
}

bool ConfigBlocks::SetupDividesVelocities() const {
  return ((GetU16(setup.data() + kSetupModeFlagsOffset) >> kVelocityDivisorBit) & 1) != 0;
}

ConfigBlocks ReadConfigBlocks(BufferedReader& reader) {
  ConfigBlocks blocks;
  blocks.hardware_read = ReadBlock(reader, blocks.hardware, kHardwareBlockId,
                                   ConfigBlockKind::kHardware, true, blocks.complaints);
  blocks.head_read =
      ReadBlock(reader, blocks.head, kHeadBlockId, ConfigBlockKind::kHead, true, blocks.complaints);
  // The setup block is never set back: the data records follow its bytes.
  blocks.setup_read = ReadBlock(reader, blocks.setup, kSetupBlockId, ConfigBlockKind::kSetup, false,
                                blocks.complaints);
  return blocks;
}

std::vector<std::string> BlockMessages(const ConfigBlocks& blocks, const std::string& path) {
  std::vector<std::string> texts;
  for (const ConfigBlockKind kind : blocks.complaints) {
    // Repeated complaints give repeated texts, and the message's final '\r' separates it from the
    // path.
    texts.push_back(ConfigBlockMessage(kind) + path);
  }
  return texts;
}

}  // namespace velmora
