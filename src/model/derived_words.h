// The raw words of a setup block derived from the physical values: timing
// words, pings, secondary and series words, family-specific words.
#pragma once

#include "model/deployment_model.h"

namespace velmora {

void DeriveWords(DeploymentModel& m);

}  // namespace velmora
