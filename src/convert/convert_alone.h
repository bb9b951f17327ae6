// One recording converted alone, as a batch of one whose numbers start at
// 0: the same bytes as converting that file by itself, whatever else is
// converted around it. Archives convert every recording this way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "convert/conversions_ahead.h"
#include "convert/converter.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/spare_processors.h"
#include "platform/stop_signal.h"

namespace velmora {

struct AloneJob {
  std::string recording;
  // Where the output goes; empty: beside the recording (OutputPathFor).
  // Its folder must exist.
  std::string output;
  // An output that exists (a link too) is replaced; else it is skipped.
  bool overwrite = false;
};

struct AloneSettings {
  bool ChecksumControl = true;
  bool DownOrientation = false;
  const Clock* clock = &Clock::Process();
  const StopSignal* stop = nullptr;
  // Told the bytes of the recording read so far.
  BatchObserver* observer = nullptr;
  // One of several conversions side by side, counted in and out there while
  // it converts: blocks of ConversionsAhead::kWorkerBlock, and I/O threads
  // of its own only while processors are spare. nullptr: alone.
  SpareProcessors* side_by_side = nullptr;
};

enum class AloneStatus {
  kConverted,  // the output was committed
  kSkipped,    // the output exists and was left as it was
  kFailed,     // nothing committed: open, read or write failed (messages say)
  kStopped,    // a stop was requested; the output, if any, left unchanged
};

// The text of a status as reports give it: "converted", "skipped",
// "failed", "stopped".
const char* AloneStatusText(AloneStatus status);

struct AloneResult {
  AloneStatus status = AloneStatus::kFailed;
  std::string output;
  // As the batch of one counts them; 0 unless converted.
  std::uint32_t measurements = 0;
  std::int32_t checksum_errors = 0;
  // Every message the batch showed, in order.
  std::vector<ShownMessage> messages;
  std::uint64_t bytes_read = 0;
  std::uint64_t bytes_written = 0;  // the committed output's size
};

// Converts recordings alone one after another, lending each the buffers
// and I/O threads of the one before. One per thread: several may run at
// once when the file system allows it.
class AloneConverter {
 public:
  // The settings and the file system must outlive it.
  explicit AloneConverter(const AloneSettings& settings, FileSystem& files = LocalFileSystem());
  ~AloneConverter();
  AloneConverter(const AloneConverter&) = delete;
  AloneConverter& operator=(const AloneConverter&) = delete;

  AloneResult Convert(const AloneJob& job);

 private:
  class State;
  std::unique_ptr<State> state_;
};

// One recording with a converter of its own.
AloneResult ConvertAlone(const AloneJob& job, const AloneSettings& settings,
                         FileSystem& files = LocalFileSystem());

}  // namespace velmora
