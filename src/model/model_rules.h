// Which rules of the instrument apply to a model: the fine variant or the
// coarse one, and the family whose formulas and tables are used.
#pragma once

#include <cstdint>

#include "model/deployment_model.h"

namespace velmora {

inline bool IsFine(const DeploymentModel& m) {
  return m.VariantFlag6767 != 0;
}
// The family whose rules apply: a value outside 1 to 6 behaves as 0.
inline std::int32_t FamilyRules(const DeploymentModel& m) {
  return m.Family >= 1 && m.Family <= 6 ? m.Family : 0;
}

}  // namespace velmora
