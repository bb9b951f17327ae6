#include "model/deployment_plan.h"

namespace velmora {

void ApplyPlan(DeploymentModel& model, const DeploymentPlan& plan) {
  if (plan.family) model.ApplyFamilyDefaults(plan.beams, *plan.family, plan.frequency);
  ApplyAssignments(model, plan.assignments);
}

void ApplyAssignments(DeploymentModel& model, std::span<const FieldAssignment> assignments) {
  if (assignments.empty()) return;
  model.SettingsImported = 1;
  model.WordsAuthoritative = 0;
  for (const FieldAssignment& a : assignments) WriteModelField(model, *a.field, a.value);
  model.Update();
}

}  // namespace velmora
