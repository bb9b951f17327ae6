// The planning estimates of a deployment: energy, data volume, precision,
// velocity limits and duty, computed from the settings and the words.
#pragma once

#include <cstdint>

#include "model/deployment_model.h"

namespace velmora {

void ComputeEstimates(DeploymentModel& m);

// Whole hours of a family-5 schedule, walked from the day of DefaultsTime
// over the deployment's hours: the first segment, then those that ended a
// period of interval A and those that ended a period of interval B.
struct ScheduleHours {
  std::int32_t first = 0;
  std::int32_t interval_a = 0;  // segments that ran to an end
  std::int32_t interval_b = 0;  // segments that ran to a start
};
ScheduleHours CountScheduleHours(const DeploymentModel& m);

}  // namespace velmora
