// The checks of a model's settings: corrections of settings the instrument
// cannot carry out, and the judging against the limits of each family.
#pragma once

#include <cstdint>

#include "model/deployment_model.h"

namespace velmora {

// 0 nothing found, 1 warnings only, -1 an error.
std::int32_t CheckSettings(DeploymentModel& m);

}  // namespace velmora
