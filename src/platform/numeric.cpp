#include "platform/numeric.h"

#include <cmath>

namespace velmora {

std::int32_t ToInt32(double value) {
  // Compare against the exact bounds of the truncation range; NaN fails both.
  if (!(value > -2147483649.0 && value < 2147483648.0)) return kIntegerIndefinite;
  return static_cast<std::int32_t>(value);
}

}  // namespace velmora
