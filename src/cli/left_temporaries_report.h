// What an interrupted run left beside the outputs, said before a command
// writes there: a killed run cannot remove its own temporary files.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::cli {

// Names on `err`, one line each, the hidden temporary files of outputs
// ending with `suffix` that were left in the folders of `outputs`; with
// `clean` removes them instead, and says so.
void ReportLeftTemporaries(const std::vector<std::string>& outputs, std::string_view suffix,
                           bool clean, std::ostream& err);

// The size as the report gives it: whole megabytes (10^6 bytes), to the
// nearest, and at least 1 MB for a file that holds anything.
std::string MegabytesText(std::uint64_t bytes);

}  // namespace velmora::cli
