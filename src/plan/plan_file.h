// Plan files: a deployment plan saved as JSON by the planner window and read
// by velmora-cli plan --plan-file, so a plan made in the window is checked
// in a script.
//
//   {"family": 2, "beams": 3, "frequency": 1000000,
//    "set": {"CellSize": "2.5", "PingCount": 60}}
//
// "family" (a 32-bit integer), "beams" (1 to 32767) and "frequency" (finite,
// above 0) are JSON numbers; without "family" no family defaults are applied
// (and beams and frequency say nothing). "set" holds the settings in the
// order made, each value a string exactly as --set takes it (dates also as
// YYYY-MM-DDTHH:MM:SS, VerticalRanges as "a,b,c", "nan" and "inf") or a JSON
// number. Files are written with strings, which read back bit for bit.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/deployment_plan.h"

namespace velmora {

// Reads the text of a plan file into `plan`. Nothing on success; otherwise
// what is wrong (naming the key or the field), and `plan` is unchanged.
std::optional<std::string> ParsePlanText(std::string_view text, DeploymentPlan& plan);
// The same for a file: also says when it cannot be read.
std::optional<std::string> ReadPlanFile(const std::string& path, DeploymentPlan& plan);

// The plan as a file's text: two-space indented, ending with a line break.
std::string PlanText(const DeploymentPlan& plan);
// Writes PlanText to `path`; nothing on success, otherwise why not.
std::optional<std::string> WritePlanFile(const std::string& path, const DeploymentPlan& plan);

// A value as the text --set takes, reading back to the same bits: integers
// in decimal, doubles (dates too) in the shortest exact form (plain
// decimals between 1e-5 and 1e15),
// VerticalRanges as three of them separated by commas.
std::string ExactValueText(const ModelFieldValue& value);

}  // namespace velmora
