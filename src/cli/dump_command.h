// velmora-cli dump: the profiles of a converted profile file, or of a
// recording converted in memory.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace velmora::cli {

enum class DumpFormat { kText, kJson, kCsv };

struct DumpOptions {
  std::string file;
  DumpFormat format = DumpFormat::kText;
  // Profiles by their 0-based position, FIRST to LAST inclusive.
  std::uint64_t first = 0;
  std::optional<std::uint64_t> last;  // unset: to the end
  // For a recording, as for convert.
  bool no_checksum = false;
  bool down = false;
  bool progress = false;  // the progress line on standard error
};

// Reads --records: "FIRST:LAST" (inclusive, FIRST <= LAST) or "FIRST:" (to
// the end), 0-based decimal positions. The message of a bad text.
std::optional<std::string> ReadRecordsOption(std::string_view text, DumpOptions& options);

// Exit status: 0 when the file was read to its end (or to LAST) without a
// problem; 1 when it could not be opened or read, the reader found a
// problem, or the conversion of a recording showed a message; 2 when
// --no-checksum or --down is given for a converted file (a usage error).
int RunDump(const DumpOptions& options, std::ostream& out, std::ostream& err);

}  // namespace velmora::cli
