// The settings that follow from others when they are not imported: the
// averaging interval and its caps by mode, the fine variant's counts for a
// velocity, and the rest DeriveSettings fills in.
#pragma once

#include <cstdint>

#include "model/deployment_model.h"

namespace velmora {

void DeriveSettings(DeploymentModel& m);
std::uint16_t CapAveragingInterval(const DeploymentModel& m, std::uint16_t interval);
std::uint16_t LimitByMode(const DeploymentModel& m, std::int16_t mode, std::uint16_t interval);
std::int32_t FineCountForVelocity(const DeploymentModel& m, double velocity);

}  // namespace velmora
