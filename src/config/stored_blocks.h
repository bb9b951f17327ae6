// Storing the configuration blocks of a recording, as read, in an
// InstrumentConfig.
#pragma once

#include "config/instrument_config.h"
#include "format/config_blocks.h"

namespace velmora {

// Which blocks the store accepted.
struct StoredBlocks {
  bool hardware = false;
  bool head = false;
  bool setup = false;
};

// Stores the blocks as read, hardware, head, setup, in this order.
StoredBlocks StoreConfigBlocks(const ConfigBlocks& blocks, InstrumentConfig& config);

}  // namespace velmora
