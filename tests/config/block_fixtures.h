// Framed configuration blocks for the configuration tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "convert/recording_format.h"
#include "platform/bytes.h"

namespace velmora::test {

using Block = std::vector<std::uint8_t>;

// Writes the checksum word over everything before it.
inline void Seal(Block& block) {
  const std::size_t words = block.size() / 2;
  PutU16(block.data() + block.size() - 2, InputChecksum(block.data(), words - 1));
}

// A framed, sealed, otherwise zero block.
inline Block MakeBlock(std::uint8_t id, std::size_t size) {
  Block block(size, 0);
  block[0] = kSyncByte;
  block[1] = id;
  PutU16(block.data() + 2, static_cast<std::uint16_t>(size / 2));
  Seal(block);
  return block;
}

inline void SetWord(Block& block, std::size_t offset, std::uint16_t value) {
  PutU16(block.data() + offset, value);
  Seal(block);
}

inline void SetText(Block& block, std::size_t offset, const char* text) {
  std::memcpy(block.data() + offset, text, std::strlen(text));
  Seal(block);
}

inline Block HardwareBlock(const char* serial = "") {
  Block block = MakeBlock(kHardwareBlockId, kHardwareBlockSize);
  SetText(block, 4, serial);
  return block;
}

inline Block HeadBlock(const char* text = "") {
  Block block = MakeBlock(kHeadBlockId, kHeadBlockSize);
  SetText(block, 10, text);
  return block;
}

inline Block SetupBlock() {
  return MakeBlock(kSetupBlockId, kSetupBlockSize);
}

}  // namespace velmora::test
