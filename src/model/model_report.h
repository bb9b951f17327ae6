// The model for a person: the readable report that velmora-cli info and plan
// print, and the texts it is made of.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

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

// A figure the settings lead to, as the report shows it: with the
// precision of its field, in the shortest form, followed by " " and `unit`
// (none when empty); or, when the settings give it no value, "not defined
// by these settings" with the field's raw value in brackets.
//
// A double as computed, shown to `decimals` (0 to 4; below 0: every digit
// that reads back); not defined when not finite.
std::string FigureText(double value, int decimals, std::string_view unit);
// A double the model rounded to `decimals` (0 to 4) through a 32-bit
// integer: also not defined when it is the value that rounding gives a
// value that was not finite or lay beyond 32 bits.
std::string RoundedFigureText(double value, int decimals, std::string_view unit);
// A count the model converted from a double to a 32-bit integer: not
// defined when it is that conversion's value for a non-finite double,
// -2147483648.
std::string CountFigureText(double value, std::string_view unit);

}  // namespace velmora
