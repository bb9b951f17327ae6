// The planning estimates of a deployment: energy, data volume, precision,
// velocity limits and duty, computed from the settings and the words.
#pragma once

#include "model/deployment_model.h"

namespace velmora {

void ComputeEstimates(DeploymentModel& m);

}  // namespace velmora
