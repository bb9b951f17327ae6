// A value of one model field in a form that holds every field's type, and a
// change of one field: what the planner shows of the corrections.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <variant>

namespace velmora {

// Integers of every width (read with their signedness), doubles (dates
// included), and VerticalRanges.
using ModelFieldValue = std::variant<std::int64_t, double, std::array<double, 3>>;

// A field that the checks of an update changed.
struct FieldChange {
  std::size_t field = 0;  // index in ModelFields()
  ModelFieldValue before;
  ModelFieldValue after;
};

}  // namespace velmora
