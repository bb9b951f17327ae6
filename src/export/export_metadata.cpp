/*
 * Turns the JSON text or a NAME=VALUE assignment into checked attributes, a position and
 * per-variable lists. ReadExportMetadata works top down: it passes each part to AttributesOf or
 * PositionOf, which check names and ranges and leave the attribute values to ValueOf. Each step
 * returns nullopt on success or a message that starts with the path of the key, and the first
 * message ends the reading. The helpers may leave their output half filled on an error, so the
 * entry point hands them a copy and moves it over only at the end.
 */
#include "export/export_metadata.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>

#include "format/profile_columns.h"

namespace velmora {
namespace {

using Json = nlohmann::ordered_json;

// The global attributes that say what made the file and when: never a
// person's to replace.
constexpr std::array<std::string_view, 4> kOwnGlobals = {"Conventions", "history", "source",
                                                         "date_created"};
// A variable's attributes that the export sets from what it writes.
constexpr std::array<std::string_view, 3> kOwnAttributes = {"_FillValue", "coordinates",
                                                            "dimensions"};
// How the time is stored, which readers decode it by.
constexpr std::array<std::string_view, 4> kOwnTimeAttributes = {"units", "calendar", "scale_factor",
                                                                "add_offset"};

// The comparison is exact and case-sensitive, so "History" is not held to be "history".
template <typename List>
bool Contains(const List& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  quoted += text;
  quoted += '"';
  return quoted;
}

// A name as netCDF takes it for an attribute: a letter first, then
// letters, digits and _.-+@; a leading underscore is the library's own.
bool IsAttributeName(std::string_view name) {
  // The empty check must precede front(). The casts matter too: isalpha and isalnum are undefined
  // for negative values, which a char of a non-ASCII byte can be.
  if (name.empty() || !std::isalpha(static_cast<unsigned char>(name.front()))) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-' ||
           c == '+' || c == '@';
  });
}

// The variables an export may hold; latitude, longitude and depth only
// with a position.
bool IsVariable(std::string_view name, const std::optional<MetadataPosition>& position) {
  for (const ProfileColumn& column : kProfileColumns) {
    if (column.name == name) return true;
  }
  // These are accepted whether or not the file will have them, as that depends on headers and
  // times not yet read. NetcdfWriter::Metadata passes over a variable that the finished file
  // lacks.
  for (const ExportedVariable* v : {&kCellVariable, &kBeamVariable, &kHeadMatrixVariable,
                                    &kProfileVariable, &kDistanceVariable}) {
    if (v->name == name) return true;
  }
  if (!position) return false;
  if (name == kLatitudeVariable.name || name == kLongitudeVariable.name) return true;
  return name == kDepthVariable.name && position->instrument_depth.has_value();
}

// Text, a number or a list of numbers; an error names `where`.
std::optional<std::string> ValueOf(const Json& json, const std::string& where,
                                   MetadataValue& value) {
  const std::string expected = where + ": expected text, a number or a list of numbers";
  if (json.is_string()) {
    value.kind = MetadataValue::Kind::kText;
    value.text = json.get<std::string>();
    return std::nullopt;
  }
  // A lone number is treated as a list of one, so both forms share the checks below. The pointers
  // refer into `json`, which outlives them.
  std::vector<const Json*> items;
  if (json.is_number()) {
    items.push_back(&json);
  } else if (json.is_array() && !json.empty()) {
    for (const Json& item : json) items.push_back(&item);
  } else {
    return expected;
  }
  // An attribute has one type for all its numbers, so the kind is settled over the whole list
  // before any is stored: [1, 2] gives integers, [1, 2.5] gives the doubles 1.0 and 2.5.
  bool integers = true;
  for (const Json* item : items) {
    if (!item->is_number()) return expected;
    if (item->is_number_float()) integers = false;
    // The parser keeps large positive integers as unsigned. One above 2^63 - 1 would not fit a
    // long long, so it turns the whole list into doubles.
    if (item->is_number_unsigned() && item->get<unsigned long long>() > 0x7FFFFFFFFFFFFFFFull) {
      integers = false;
    }
  }
  value.kind = integers ? MetadataValue::Kind::kIntegers : MetadataValue::Kind::kNumbers;
  for (const Json* item : items) {
    if (integers) {
      value.integers.push_back(item->get<long long>());
    } else {
      value.numbers.push_back(item->get<double>());
      if (!std::isfinite(value.numbers.back())) return expected;
    }
  }
  return std::nullopt;
}

// The attributes of one JSON object, each checked; `variable` names the
// variable they belong to, empty for the global ones.
std::optional<std::string> AttributesOf(const Json& json, const std::string& where,
                                        std::string_view variable,
                                        std::vector<MetadataAttribute>& out) {
  if (!json.is_object()) return where + ": expected an object of attributes";
  // Only the time variable has its units and calendar guarded: "units" is refused for it but
  // accepted for the velocity.
  const bool time = variable == Column(ColumnId::kTime).name;
  for (const auto& [name, value] : json.items()) {
    const std::string at = where + "." + name;
    // The global names and the variables' names are separate sets: "history" is refused among the
    // global attributes, yet a variable may carry it. This test comes before the name check, so
    // "_FillValue" gets the message that the export sets it, not one about its spelling.
    if (variable.empty()
            ? Contains(kOwnGlobals, name)
            : Contains(kOwnAttributes, name) || (time && Contains(kOwnTimeAttributes, name))) {
      return at + ": set by the export, not by metadata";
    }
    if (!IsAttributeName(name)) {
      return at + ": expected an attribute name (a letter, then letters, digits or _.-+@)";
    }
    MetadataAttribute attribute{name, {}};
    if (const auto error = ValueOf(value, at, attribute.value)) return error;
    out.push_back(std::move(attribute));
  }
  return std::nullopt;
}

// Both limits are included. They are ints so that the message reads "-90", where to_string of a
// double would give "-90.000000".
std::optional<std::string> NumberIn(const Json& json, const std::string& where, int low, int high,
                                    double& out) {
  if (!json.is_number() || !(json.get<double>() >= low && json.get<double>() <= high)) {
    return where + ": expected a number from " + std::to_string(low) + " to " +
           std::to_string(high);
  }
  out = json.get<double>();
  return std::nullopt;
}

// Unknown keys are looked for first, so a misspelt "latitud" is reported as such and not as a
// missing latitude. The presence check must come before the lookups, since operator[] on a const
// object requires the key to exist.
std::optional<std::string> PositionOf(const Json& json, MetadataPosition& position) {
  if (!json.is_object()) return std::string("position: expected an object");
  for (const auto& [key, value] : json.items()) {
    if (key != "latitude" && key != "longitude" && key != "instrument_depth") {
      return "position." + key + ": unknown key (expected latitude, longitude, instrument_depth)";
    }
  }
  for (const char* key : {"latitude", "longitude"}) {
    if (!json.contains(key)) return std::string("position.") + key + ": missing";
  }
  if (auto error = NumberIn(json["latitude"], "position.latitude", -90, 90, position.latitude)) {
    return error;
  }
  // The range takes both common ways of writing a longitude: 10 degrees west may be given as -10
  // or as 350.
  if (auto error =
          NumberIn(json["longitude"], "position.longitude", -180, 360, position.longitude)) {
    return error;
  }
  // The depth is optional and stays unset when absent, which also makes IsVariable refuse the
  // depth variable.
  if (json.contains("instrument_depth")) {
    double depth = 0;
    if (auto error =
            NumberIn(json["instrument_depth"], "position.instrument_depth", 0, 12000, depth)) {
      return error;
    }
    position.instrument_depth = depth;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ReadExportMetadata(std::string_view text, ExportMetadata& metadata) {
  Json json;
  try {
    json = Json::parse(text.begin(), text.end());
  } catch (const Json::parse_error& e) {
    // The library's message after its own "[json.exception...] " tag.
    const std::string what = e.what();
    // For "[json.exception.parse_error.101] parse error at ..." the text kept starts at "parse
    // error"; the 2 skips the bracket and the space.
    const std::size_t tag = what.find("] ");
    return "not JSON: " + (tag == std::string::npos ? what : what.substr(tag + 2));
  }
  if (!json.is_object()) return std::string("expected a JSON object");
  for (const auto& [key, value] : json.items()) {
    if (key != "global" && key != "position" && key != "variables") {
      return Quoted(key) + ": unknown key (expected global, position, variables)";
    }
  }
  // Starts from what earlier calls gathered, so attributes are appended to theirs and an earlier
  // position still counts when variables are checked.
  ExportMetadata read = metadata;
  if (json.contains("global")) {
    if (auto error = AttributesOf(json["global"], "global", "", read.global)) return error;
  }
  // Must be read before the variables, whatever the order in the text, because IsVariable accepts
  // latitude, longitude and depth by read.position. A new position replaces an earlier one whole,
  // including its instrument depth.
  if (json.contains("position")) {
    MetadataPosition position;
    if (auto error = PositionOf(json["position"], position)) return error;
    read.position = position;
  }
  if (json.contains("variables")) {
    const Json& variables = json["variables"];
    if (!variables.is_object()) return std::string("variables: expected an object of variables");
    for (const auto& [name, attributes] : variables.items()) {
      const std::string where = "variables." + name;
      if (!IsVariable(name, read.position)) return where + ": the file has no such variable";
      std::vector<MetadataAttribute> list;
      if (auto error = AttributesOf(attributes, where, name, list)) return error;
      // A variable named in an earlier call gets a second entry, not a merged one. The writer
      // applies the entries in order, so the later value of an attribute wins.
      read.variables.emplace_back(name, std::move(list));
    }
  }
  // The only change to the caller's metadata, made once every part has passed.
  metadata = std::move(read);
  return std::nullopt;
}

std::optional<std::string> AddGlobalAttribute(std::string_view assignment,
                                              ExportMetadata& metadata) {
  // Splits at the first equals sign: "comment=a=b" gives the name "comment" and the value "a=b".
  // "title=" gives an empty text, while "=x" fails on its empty name.
  const std::size_t equals = assignment.find('=');
  if (equals == std::string_view::npos) return Quoted(assignment) + ": expected NAME=VALUE";
  const std::string name(assignment.substr(0, equals));
  if (!IsAttributeName(name)) {
    return Quoted(name) + ": expected an attribute name (a letter, then letters, digits or _.-+@)";
  }
  if (Contains(kOwnGlobals, name)) return Quoted(name) + ": set by the export, not by metadata";
  MetadataAttribute attribute{name, {}};
  // The kind stays at its default, text, so "year=2024" is stored as characters and not as a
  // number.
  attribute.value.text = assignment.substr(equals + 1);
  metadata.global.push_back(std::move(attribute));
  return std::nullopt;
}

// The writer asks this for each attribute given for a variable. On a column stored as NC_SHORT, a
// numeric valid_min of 5 is then written as a short, where another attribute's 5 would become an
// int; text values are unaffected.
bool TakesVariableType(std::string_view attribute) {
  constexpr std::array<std::string_view, 7> kTyped = {"valid_min",     "valid_max",   "valid_range",
                                                      "missing_value", "flag_values", "flag_masks",
                                                      "actual_range"};
  return Contains(kTyped, attribute);
}

}  // namespace velmora
