// The limits on ping counts that the duty, the averaging interval and the
// timing distances allow, by family and frequency.
#pragma once

#include <cstdint>

#include "model/deployment_model.h"

namespace velmora {

std::int32_t PingCountLimitA(const DeploymentModel& m, std::uint16_t averaging, double a_cm,
                             double e_cm, std::int16_t beams, std::int32_t flag);
std::int32_t PingCountLimitB(const DeploymentModel& m, std::int16_t duty, double a_cm, double e_cm,
                             std::int16_t beams, std::int32_t flag);
std::int32_t PingCountLimitFine(const DeploymentModel& m, std::int16_t duty, double e_cm, double x,
                                std::int16_t beams, std::int16_t cells, std::int32_t factor);
std::int32_t SecondaryPingCountLimit(const DeploymentModel& m, std::int32_t mode, double e_cm,
                                     std::int16_t beams);
// CeilRatio is the same for every model; it takes it as the others do.
std::int32_t CeilRatio(const DeploymentModel& m, double x, double y);
std::int32_t ScaledCeilCount(const DeploymentModel& m, std::int16_t n);

}  // namespace velmora
