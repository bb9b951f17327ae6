// What each command of velmora-cli writes, said after its options in its
// --help, and so in its section of the manual page.
#pragma once

#include <string_view>

namespace velmora::cli {

// The note of a command by its name; empty for a name that has none.
std::string_view CommandNotes(std::string_view command);

}  // namespace velmora::cli
