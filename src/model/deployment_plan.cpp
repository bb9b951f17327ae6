/*
 * Edits a plan's list of assignments and carries it onto a model. ApplyPlan lays the family
 * defaults down first, because the assignments must land on top of them and be judged by the
 * closing Update.
 */
#include "model/deployment_plan.h"

#include <algorithm>
#include <utility>

namespace velmora {

void SetAssignment(std::vector<FieldAssignment>& assignments, FieldAssignment assignment) {
  const auto same =
      std::find_if(assignments.begin(), assignments.end(),
                   [&](const FieldAssignment& a) { return a.field == assignment.field; });
  if (same != assignments.end()) {
    same->value = std::move(assignment.value);
  } else {
    assignments.push_back(std::move(assignment));
  }
}

void ApplyPlan(DeploymentModel& model, const DeploymentPlan& plan) {
  if (plan.family) model.ApplyFamilyDefaults(plan.beams, *plan.family, plan.frequency);
  ApplyAssignments(model, plan.assignments);
}

void ApplyAssignments(DeploymentModel& model, std::span<const FieldAssignment> assignments) {
  if (assignments.empty()) return;
  model.SettingsImported = 1;
  model.WordsAuthoritative = 0;
  // A value of the wrong kind throws here, after the flags are set and before Update.
  for (const FieldAssignment& a : assignments) WriteModelField(model, *a.field, a.value);
  model.Update();
}

}  // namespace velmora
