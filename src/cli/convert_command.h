// velmora-cli convert: a batch of recordings into converted files, as the
// dialog's Convert command converts the selected entries.
#pragma once

#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace velmora::cli {

struct ConvertOptions {
  std::vector<std::string> files;
  bool no_checksum = false;
  bool down = false;
  bool append = false;
  std::optional<bool> overwrite;  // the answer to "already exists"; unset: ask
  bool keep_order = false;
  bool json = false;
  int jobs = 1;  // recordings converted at once
};

// Exit status: 0 when the batch ran to its end and showed no message, 1 when
// a message was shown or a declined question ended it.
int RunConvert(const ConvertOptions& options, std::ostream& out, std::ostream& err,
               std::istream& in, bool interactive, bool show_progress);

}  // namespace velmora::cli
