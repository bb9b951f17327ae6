// Framed configuration blocks for the configuration tests: the recording
// builder's blocks, resealed after every change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "format/recording_format.h"
#include "recording_builder.h"

namespace velmora::test {

using Block = rec::Bytes;
using rec::Seal;

// A framed, sealed, otherwise zero block.
inline Block MakeBlock(std::uint8_t id, std::size_t size) {
  Block block = rec::Frame(id, size);
  Seal(block);
  return block;
}

inline void SetWord(Block& block, std::size_t offset, std::uint16_t value) {
  rec::PutWord(block, offset, value);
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
