// Loading the deployment model of a recording: its configuration blocks
// stored in an InstrumentConfig, a model constructed and the configuration
// imported into it, the way a conversion loads every recording.
#pragma once

#include <string>
#include <vector>

#include "config/instrument_config.h"
#include "config/stored_blocks.h"
#include "format/config_blocks.h"
#include "model/deployment_model.h"
#include "model/model_context.h"

namespace velmora {

struct LoadedModel {
  InstrumentConfig config;  // the blocks the store kept, as the import left them
  StoredBlocks stored;      // which blocks the store accepted
  DeploymentModel model;    // after the import, with the caller's context
  // Shown on the context's prompt while loading, in order; the model's
  // message box is the only source.
  std::vector<std::string> messages;
};

// Stores the blocks as read (hardware, head, setup), constructs a model with
// `context` and imports the configuration with the words flag 1.
LoadedModel LoadModel(const ConfigBlocks& blocks, const ModelContext& context);

}  // namespace velmora
