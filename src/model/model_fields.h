// The model's fields, listed once: the name each is printed and set under,
// its type and where it lives, in declared order. The reports, the planner
// and the harnesses go through this list, so that none can miss a field.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

#include "model/deployment_model.h"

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

}  // namespace velmora
