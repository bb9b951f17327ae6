// Storing the configuration blocks of a recording, as read, in an
// InstrumentConfig.
#pragma once

#include <cstdint>

#include "config/instrument_config.h"
#include "format/config_blocks.h"

namespace velmora {

// Which blocks the store accepted, and the family it found while storing
// them (0 unless both the hardware and the head block were accepted). The
// import detects the family again, so InstrumentConfig::Family can differ
// from this once a model has been loaded.
struct StoredBlocks {
  bool hardware = false;
  bool head = false;
  bool setup = false;
  std::int32_t family = 0;
};

// Stores the blocks as read, hardware, head, setup, in this order.
StoredBlocks StoreConfigBlocks(const ConfigBlocks& blocks, InstrumentConfig& config);

}  // namespace velmora
