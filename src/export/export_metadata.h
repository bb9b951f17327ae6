// What only a person knows about an export: global attributes (title,
// summary, institution, licence, ...), the instrument's position, and
// attributes of its variables (what the velocity's unit is). Read from a
// JSON object and from NAME=VALUE assignments, checked before anything is
// written; the command-line tool and the Python module share the reading.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

// An attribute's value: text, or one or more numbers (integers when every
// one is an integer in the JSON).
struct MetadataValue {
  enum class Kind { kText, kIntegers, kNumbers };
  Kind kind = Kind::kText;
  std::string text;
  std::vector<long long> integers;
  std::vector<double> numbers;
};

struct MetadataAttribute {
  std::string name;
  MetadataValue value;
};

struct MetadataPosition {
  double latitude = 0;                     // degrees north
  double longitude = 0;                    // degrees east
  std::optional<double> instrument_depth;  // metres below the surface
};

struct ExportMetadata {
  std::vector<MetadataAttribute> global;  // in order; a later one of a name wins
  std::optional<MetadataPosition> position;
  // Per variable, in the order given.
  std::vector<std::pair<std::string, std::vector<MetadataAttribute>>> variables;
};

// Adds what the JSON text holds: {"global": {...}, "position": {...},
// "variables": {NAME: {...}}}. An error names the key and what was
// expected; nothing is added then.
std::optional<std::string> ReadExportMetadata(std::string_view json, ExportMetadata& metadata);

// Adds NAME=VALUE as a global text attribute.
std::optional<std::string> AddGlobalAttribute(std::string_view assignment,
                                              ExportMetadata& metadata);

// Whether the named attribute of a variable takes the variable's own type
// (its valid range, missing value, flag values).
bool TakesVariableType(std::string_view attribute);

}  // namespace velmora
