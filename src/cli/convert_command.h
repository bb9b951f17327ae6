// velmora-cli convert: a batch of recordings into converted files, as the
// dialog's Convert command converts the selected entries.
#pragma once

#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/stop_signal.h"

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
  // Removes the temporary files an interrupted run left beside the
  // outputs, which are otherwise only named (velmora-cli only).
  bool clean_temporary = false;
};

// Exit status: 0 when the batch ran to its end and showed no message, 1 when
// a message was shown or a declined question ended it, kConvertRefused when
// more files were given than one batch converts (nothing read).
// SIGINT, SIGTERM and SIGHUP stop the batch: 128 + the signal's number.
int RunConvert(const ConvertOptions& options, std::ostream& out, std::ostream& err,
               std::istream& in, bool interactive, bool show_progress);

// The same batch without signal handlers, for a caller that keeps its own
// (the Python module): `stop` ends it when requested, and then the result is
// kConvertStopped, after "Interrupted" on `err` and no JSON.
constexpr int kConvertStopped = -1;
constexpr int kConvertRefused = 2;  // a usage error, its text on `err`
int RunConvertBatch(const ConvertOptions& options, StopSignal& stop, std::ostream& out,
                    std::ostream& err, std::istream& in, bool interactive, bool show_progress);

}  // namespace velmora::cli
