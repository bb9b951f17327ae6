/*
 * Turns a deployment plan into JSON text and back, and moves that text to and from disk. Reading
 * goes from the file's bytes through the JSON parser to a check of each key, and hands each "set"
 * entry to the same field lookup and value parser that --set uses. Writing formats the values as
 * strings that this parser takes back. Errors travel as optional strings in which an empty
 * optional means success, and each layer puts its own context, such as the path or the field name,
 * in front. The functions share no state.
 */
#include "plan/plan_file.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>
#include <variant>

#include "model/model_fields.h"
#include "model/model_report.h"

namespace velmora {
namespace {

using Json = nlohmann::ordered_json;

std::string DoubleText(double value) {
  // The sign of a nan is kept, so that a plan reads back bit for bit.
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  return FormatDouble(value);
}

// A value as a message shows it: a scalar as written, an array or object by
// its kind (printing one nested deeply would exhaust the stack).
std::string Shown(const Json& item) {
  if (item.is_array()) return "an array";
  if (item.is_object()) return "an object";
  return item.dump();
}

// An integer of the key, within [min, max].
std::optional<std::string> IntegerOf(const Json& json, const char* key, std::int64_t min,
                                     std::int64_t max, std::int32_t& value) {
  const Json& item = json[key];
  const std::string expected = std::string(key) + ": expected an integer " + std::to_string(min) +
                               " to " + std::to_string(max) + ", got " + Shown(item);
  if (item.is_number_integer()) {
    // The library keeps a number without a sign as unsigned.
    if (item.is_number_unsigned() && item.get<std::uint64_t>() > static_cast<std::uint64_t>(max)) {
      return expected;
    }
    const auto n = item.get<std::int64_t>();
    if (n < min || n > max) return expected;
    // The narrowing loses nothing as long as callers pass bounds that fit in 32 bits.
    value = static_cast<std::int32_t>(n);
    return std::nullopt;
  }
  return expected;
}

// The value of one "set" entry, read as --set reads its text.
std::optional<std::string> AssignmentOf(const std::string& name, const Json& item,
                                        FieldAssignment& assignment) {
  const std::string where = "set." + name;
  const ModelField* field = FindModelField(name);
  if (field == nullptr) return where + ": no model field of that name";
  std::string text;
  if (item.is_string()) {
    text = item.get<std::string>();
  } else if (item.is_number()) {
    // The library writes numbers back in their shortest exact form.
    text = item.dump();
  } else {
    return where + ": expected a string as --set takes it, or a number; got " + Shown(item);
  }
  ModelFieldValue value;
  if (std::optional<std::string> expected = ParseModelFieldValue(*field, text, value)) {
    return where + ": " + *expected + ", got " + item.dump();
  }
  // The assignment points at the field found by name and does not own it; PlanText follows that
  // pointer later to get the name back.
  assignment = {field, std::move(value)};
  return std::nullopt;
}

}  // namespace

std::string ExactValueText(const ModelFieldValue& value) {
  if (const auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&value)) return DoubleText(*d);
  // Whatever is neither an integer nor a double must be the three ranges; std::get throws for any
  // other alternative, so a new one needs its own branch above.
  const auto& ranges = std::get<std::array<double, 3>>(value);
  return DoubleText(ranges[0]) + "," + DoubleText(ranges[1]) + "," + DoubleText(ranges[2]);
}

std::optional<std::string> ParsePlanText(std::string_view text, DeploymentPlan& plan) {
  Json json;
  try {
    json = Json::parse(text.begin(), text.end());
  } catch (const Json::parse_error& e) {
    // The library's message after its own "[json.exception...] " tag.
    const std::string what = e.what();
    // For "[json.exception.parse_error.101] parse error at ..." the text kept starts two
    // characters past the bracket, at "parse error".
    const std::size_t tag = what.find("] ");
    return "not JSON: " + (tag == std::string::npos ? what : what.substr(tag + 2));
  }
  if (!json.is_object()) return std::string("expected a JSON object");
  for (const auto& [key, value] : json.items()) {
    if (key != "family" && key != "beams" && key != "frequency" && key != "set") {
      return "\"" + key + "\": unknown key (expected family, beams, frequency, set)";
    }
  }
  // Filled apart from `plan` and moved over it at the end, so an early return changes nothing, and
  // keys left out get the defaults of a new plan rather than what `plan` held before.
  DeploymentPlan read;
  if (json.contains("family")) {
    std::int32_t family = 0;
    if (auto error = IntegerOf(json, "family", std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::max(), family)) {
      return error;
    }
    read.family = family;
  }
  // Beams and frequency are checked even when the file names no family.
  if (json.contains("beams")) {
    if (auto error = IntegerOf(json, "beams", 1, 32767, read.beams)) return error;
  }
  if (json.contains("frequency")) {
    const Json& item = json["frequency"];
    // A value that is not a number becomes 0 and so fails the same test as a zero or negative one.
    const double hz = item.is_number() ? item.get<double>() : 0.0;
    if (!std::isfinite(hz) || !(hz > 0.0)) {
      return "frequency: expected a finite number greater than 0, got " + Shown(item);
    }
    read.frequency = hz;
  }
  if (json.contains("set")) {
    const Json& set = json["set"];
    if (!set.is_object()) return "set: expected an object of FIELD: VALUE, got " + Shown(set);
    // The ordered JSON type yields entries in file order, so the assignments keep the order in
    // which they were written.
    for (const auto& [name, item] : set.items()) {
      FieldAssignment assignment;
      if (auto error = AssignmentOf(name, item, assignment)) return error;
      read.assignments.push_back(std::move(assignment));
    }
  }
  plan = std::move(read);
  return std::nullopt;
}

std::optional<std::string> ReadPlanFile(const std::string& path, DeploymentPlan& plan) {
  // Cleared first so that the message cannot report an error left by an earlier call; ENOENT
  // stands in when the open sets none.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot open " + path + ": " + std::strerror(errno != 0 ? errno : ENOENT);
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return "cannot read " + path;
  if (auto error = ParsePlanText(text.str(), plan)) return path + ": " + *error;
  return std::nullopt;
}

std::string PlanText(const DeploymentPlan& plan) {
  Json json = Json::object();
  if (plan.family) {
    json["family"] = *plan.family;
    json["beams"] = plan.beams;
    json["frequency"] = plan.frequency;
  }
  Json set = Json::object();
  // A field assigned twice appears once, at its first place with its last value.
  for (const FieldAssignment& a : plan.assignments) set[a.field->name] = ExactValueText(a.value);
  json["set"] = std::move(set);
  return json.dump(2) + "\n";
}

std::optional<std::string> WritePlanFile(const std::string& path, const DeploymentPlan& plan) {
  // The text is complete before the open truncates the file, so a failure while building it leaves
  // the old contents alone.
  const std::string text = PlanText(plan);
  errno = 0;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return "cannot create " + path + ": " + std::strerror(errno != 0 ? errno : EACCES);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes the stream's buffer, so the test after it also catches a write that fails only
  // then, as on a full disk.
  out.close();
  if (!out) return "cannot write " + path + ": " + std::strerror(errno != 0 ? errno : EIO);
  return std::nullopt;
}

}  // namespace velmora
