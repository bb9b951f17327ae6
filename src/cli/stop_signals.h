// SIGINT, SIGTERM and SIGHUP stop the command that writes an output: the
// handlers request the stop, and the command removes its temporary file and
// exits with 128 + the signal's number.
#pragma once

#include <signal.h>

#include <cstddef>

#include "platform/stop_signal.h"

namespace velmora::cli {

// The stop that the handlers request; cleared when they are installed.
StopSignal& CommandStop();
// The number of the signal that requested the stop, 0 while none did.
int StopSignalNumber();

// Installs the handlers for its lifetime. The signals also interrupt a read
// that waits, so that a pipe cannot hold the command.
class StopSignalHandlers {
 public:
  StopSignalHandlers();
  ~StopSignalHandlers();
  StopSignalHandlers(const StopSignalHandlers&) = delete;
  StopSignalHandlers& operator=(const StopSignalHandlers&) = delete;

 private:
  static constexpr std::size_t kCount = 3;
  static constexpr int kSignals[kCount] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction previous_[kCount] {};
  struct sigaction previous_xfsz_ {};
};

}  // namespace velmora::cli
