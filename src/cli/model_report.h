// How velmora-cli info and plan present a configuration and a model.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cli/json_writer.h"
#include "config/instrument_config.h"
#include "model/deployment_model.h"

namespace velmora::cli {

// Every field of the model under its own name.
void WriteModelFields(JsonWriter& json, const DeploymentModel& model);

// The model for a person, on one screen: the instrument and its settings,
// what the checks of the last update corrected (before -> after), their
// verdict and message, and the estimates with what they follow from.
void WriteModelText(std::ostream& out, const DeploymentModel& model);

// Shortest text that reads back to the same double, in plain decimals
// where that is readable.
std::string FormatDouble(double value);
// An OLE Automation date as YYYY-MM-DD HH:MM:SS, or the number when it is
// no calendar date.
std::string FormatDate(double date);

}  // namespace velmora::cli
