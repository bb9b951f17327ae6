/*
 * Offers the three blocks to the configuration, where a rejected one does not stop the next, and
 * reports the outcome.
 */
#include "config/stored_blocks.h"

namespace velmora {

StoredBlocks StoreConfigBlocks(const ConfigBlocks& blocks, InstrumentConfig& config) {
  StoredBlocks stored;
  stored.hardware = config.StoreHardwareBlock(blocks.hardware.data());
  stored.head = config.StoreHeadBlock(blocks.head.data());
  // Detection of family 4 writes a cell count into the setup block; storing it last keeps an
  // accepted block as read.
  stored.setup = config.StoreSetupBlock(blocks.setup.data());
  stored.family = config.Family;
  return stored;
}

}  // namespace velmora
