// The model's fields, listed once: the name each is printed and set under,
// its type and where it lives, in declared order. The reports, the planner
// and the harnesses go through this list, so that none can miss a field.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/deployment_model.h"
#include "model/field_value.h"

namespace velmora {

struct ModelField {
  // Integers keep their width and signedness; VerticalRanges is the one
  // array.
  using Member = std::variant<std::int16_t DeploymentModel::*, std::uint16_t DeploymentModel::*,
                              std::int32_t DeploymentModel::*, double DeploymentModel::*,
                              double (DeploymentModel::*)[3]>;
  const char* name;
  Member member;
  bool date = false;  // an OLE Automation date
};

// Every field, in declared order.
std::span<const ModelField> ModelFields();

// The field of that name; nullptr when there is none.
const ModelField* FindModelField(std::string_view name);

// The lowest and highest value an integer field's type holds.
struct IntegerBounds {
  std::int64_t low;
  std::int64_t high;
};
// nullopt for a double, a date or the array.
std::optional<IntegerBounds> IntegerBoundsOf(const ModelField& field);

// --- Values -----------------------------------------------------------------

// The field's value in `m`: integers as std::int64_t with their signedness,
// doubles and dates as double, VerticalRanges as three doubles.
ModelFieldValue ReadModelField(const DeploymentModel& m, const ModelField& field);

// Stores `value`, which must be of the field's kind (as ReadModelField or
// ParseModelFieldValue give it) and, for an integer, within its range.
void WriteModelField(DeploymentModel& m, const ModelField& field, const ModelFieldValue& value);

// The same value; doubles by their bits, so a NaN equals itself and -0.0
// differs from 0.0.
bool SameFieldValue(const ModelFieldValue& a, const ModelFieldValue& b);

// The fields whose values differ between two models, in list order.
std::vector<FieldChange> ChangedFields(const DeploymentModel& before, const DeploymentModel& after);

// Reads `text` as a value of the field's type: an integer in decimal or 0x
// hexadecimal within the field's width and signedness; a double in decimal
// or exponent form ("nan" and "inf" too); a date also as
// YYYY-MM-DDTHH:MM:SS (local time); VerticalRanges as three numbers
// separated by commas. Nothing on success; otherwise what the field accepts
// ("expected ..."), and `value` is left as it was.
std::optional<std::string> ParseModelFieldValue(const ModelField& field, std::string_view text,
                                                ModelFieldValue& value);

// Sets the field of that name from `text` as ParseModelFieldValue reads it.
// Nothing on success; otherwise why not, and the model is unchanged.
std::optional<std::string> AssignModelField(DeploymentModel& m, std::string_view name,
                                            std::string_view text);

}  // namespace velmora
