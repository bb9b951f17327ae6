// A deployment plan: the family defaults to start from and the settings a
// user changes, in order. velmora-cli plan and the planner window both turn
// a plan into a model here, so that the two cannot judge a plan apart.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/deployment_model.h"
#include "model/field_value.h"
#include "model/model_fields.h"

namespace velmora {

// One setting: a field and a value of its kind (as ParseModelFieldValue
// reads it).
struct FieldAssignment {
  const ModelField* field = nullptr;
  ModelFieldValue value;
};

// Sets `assignment`'s field to its value in `assignments`: in the place of
// that field's assignment if there is one, else after the others.
void SetAssignment(std::vector<FieldAssignment>& assignments, FieldAssignment assignment);

struct DeploymentPlan {
  // The family whose defaults are applied; none: the constructed model.
  std::optional<std::int32_t> family;
  std::int32_t beams = 3;
  double frequency = 2000000.0;
  // In the order given.
  std::vector<FieldAssignment> assignments;
};

// On a model as constructed: the family defaults (ApplyFamilyDefaults with
// the plan's beams and frequency) when the plan names a family, then
// ApplyAssignments.
void ApplyPlan(DeploymentModel& model, const DeploymentPlan& plan);

// When there are any: SettingsImported 1 and WordsAuthoritative 0 (the
// physical settings are the source, as when a user edits them), then the
// assignments in order (which may override those two flags), then one
// Update, so the settings are corrected, judged and estimated. Without any,
// the model stays as it is.
void ApplyAssignments(DeploymentModel& model, std::span<const FieldAssignment> assignments);

}  // namespace velmora
