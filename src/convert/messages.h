// The conversion's own message texts. A message about a file is the fixed
// text, ending in a carriage return, followed by the path.
#pragma once

namespace velmora::messages {

inline constexpr char kHardwareBlock[] = "Invalid or missing hardware configuration in\r";
inline constexpr char kHeadBlock[] = "Invalid or missing head configuration in\r";
inline constexpr char kSetupBlock[] = "Invalid or missing configuration header in\r";
inline constexpr char kUnableToOpen[] = "Unable to open:\r";

}  // namespace velmora::messages
