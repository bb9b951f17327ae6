// How velmora-cli info and plan write a model as JSON; the readable report
// is the model's own (model/model_report.h).
#pragma once

#include "cli/json_writer.h"
#include "model/deployment_model.h"

namespace velmora::cli {

// Every field of the model under its own name.
void WriteModelFields(JsonWriter& json, const DeploymentModel& model);

}  // namespace velmora::cli
