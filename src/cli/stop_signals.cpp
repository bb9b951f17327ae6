#include "cli/stop_signals.h"

#include <atomic>

namespace velmora::cli {
namespace {

StopSignal command_stop;
std::atomic<int> stop_signal_number{0};

void OnStopSignal(int number) {
  stop_signal_number.store(number, std::memory_order_relaxed);
  command_stop.Request();
}

}  // namespace

StopSignal& CommandStop() {
  return command_stop;
}
int StopSignalNumber() {
  return stop_signal_number.load();
}

StopSignalHandlers::StopSignalHandlers() {
  command_stop.Clear();
  stop_signal_number.store(0);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a waiting read returns
  for (std::size_t i = 0; i < kCount; ++i) sigaction(kSignals[i], &action, &previous_[i]);
  // Past a file size limit a write fails and is reported, instead of the
  // signal ending the process.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, &previous_xfsz_);
}

StopSignalHandlers::~StopSignalHandlers() {
  for (std::size_t i = 0; i < kCount; ++i) sigaction(kSignals[i], &previous_[i], nullptr);
  sigaction(SIGXFSZ, &previous_xfsz_, nullptr);
}

}  // namespace velmora::cli
