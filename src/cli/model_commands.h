// velmora-cli info and plan: the deployment model of a recording, or of a
// family's defaults.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "model/deployment_plan.h"
#include "model/field_value.h"
#include "model/model_fields.h"

namespace velmora::cli {

struct InfoOptions {
  std::string file;
  bool json = false;
  bool strict = false;       // exit kVerdictError when the verdict is an error
  std::optional<double> at;  // the current local date and time the model sees
};

struct PlanOptions {
  bool json = false;
  bool strict = false;  // exit kVerdictError when the verdict is an error
  std::optional<double> at;
  // --family, --beams, --frequency and each --set, in the order given.
  DeploymentPlan plan;
};

// The values of the command line's options. Each reads `text` into `value`
// and returns nothing, or leaves `value` as it was and returns the message
// of the usage error, which names the option and what it accepts.
//
// --at: YYYY-MM-DDTHH:MM:SS, a valid local date and time of the years 100
// to 9999 (the range of OLE Automation dates).
std::optional<std::string> ReadAtOption(std::string_view text, double& value);
// --family: any 32-bit signed integer, in decimal or 0x hexadecimal.
std::optional<std::string> ReadFamilyOption(std::string_view text, std::int32_t& value);
// --beams: 1 to 32767, in decimal or 0x hexadecimal.
std::optional<std::string> ReadBeamsOption(std::string_view text, std::int32_t& value);
// --frequency: a finite number greater than 0, in decimal or exponent form.
std::optional<std::string> ReadFrequencyOption(std::string_view text, double& value);
// --set: FIELD=VALUE, FIELD a model field as the JSON names it and VALUE in
// its type (ParseModelFieldValue); appended to `assignments`.
std::optional<std::string> ReadSetOption(std::string_view text,
                                         std::vector<FieldAssignment>& assignments);

// The exit status of --strict when the checks' verdict is an error, so
// that a script can tell a plan the checks refuse from a usage error (2).
constexpr int kVerdictError = 3;

// 0, or 1 when the file cannot be opened; with --strict kVerdictError when
// the verdict of the import's checks is an error.
int RunInfo(const InfoOptions& options, std::ostream& out, std::ostream& err);
// A constructed model, with the family's defaults when a family is given.
// With assignments: SettingsImported 1 and WordsAuthoritative 0 (the
// physical settings are the source, as when a user edits them), then the
// assignments in order (which may override those two flags), then one
// Update: corrected, judged and estimated. 0, or with --strict
// kVerdictError when the verdict of the last update is an error.
int RunPlan(const PlanOptions& options, std::ostream& out);

}  // namespace velmora::cli
