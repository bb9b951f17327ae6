// The model for a person: the readable report that velmora-cli info and plan
// print, and the texts it is made of.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "model/deployment_model.h"
#include "model/field_value.h"
#include "model/model_fields.h"

namespace velmora {

// The model on one screen: the instrument and its settings, what the checks
// of the last update corrected (before -> after), their verdict and message,
// and the estimates with what they follow from.
void WriteModelText(std::ostream& out, const DeploymentModel& model);

// A field's value as the report shows it (dates as dates).
std::string ModelValueText(const ModelField& field, const ModelFieldValue& value);
// "no finding", "warning" or "error" for a verdict of the checks.
const char* VerdictText(std::int32_t verdict);

// Shortest text that reads back to the same double, in plain decimals
// where that is readable.
std::string FormatDouble(double value);
// An OLE Automation date as YYYY-MM-DD HH:MM:SS, or the number when it is
// no calendar date.
std::string FormatDate(double date);

}  // namespace velmora
