// The model values that the converted file's headers carry.
#pragma once

#include "format/profile_file_format.h"
#include "model/deployment_model.h"

namespace velmora {

// Read once after the import.
HeaderValues HeaderValuesOf(const DeploymentModel& model);

}  // namespace velmora
