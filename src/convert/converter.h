// The conversion's two commands: one recording into profile records, and a
// batch of recordings into converted files, each with what it is given and
// what it gives back. The dialog and the command-line tool each own one
// Converter and drive it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/byte_stream.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/io_pool.h"
#include "platform/prompt.h"
#include "platform/stop_signal.h"

namespace velmora {

// How one recording's conversion ended.
enum class FileOutcome {
  kDone,         // the walk ran to the end of the data (or an append was refused)
  kWriteFailed,  // the output took fewer bytes than given ("Unable to write" shown)
  kReadFailed,   // the recording could not be read ("Unable to read" shown)
  kStopped,      // a stop was requested
};

// Told about the course of a batch: the dialog shows a wait cursor, the
// command-line tool a progress bar.
class BatchObserver {
 public:
  virtual ~BatchObserver() = default;
  virtual void BatchStarted() {}
  virtual void FileStarted(std::size_t /*index*/, const std::string& /*path*/) {}
  // Bytes of the current recording read so far.
  virtual void Progress(std::uint64_t /*bytes_read*/) {}
  // A record of the current recording at `offset` failed its checksum,
  // after `profiles_before` of its profiles were written.
  virtual void ChecksumFailure(std::uint64_t /*offset*/, std::uint64_t /*profiles_before*/) {}
  virtual void BatchEnded() {}
};

// What a batch is asked to do; a run starts with checksum control on and
// the others off.
struct ConversionOptions {
  bool ChecksumControl = true;
  bool DownOrientation = false;
  bool AppendFiles = false;
  // Recordings of a batch that does not append converted at once, ahead of
  // the batch, which still commits them in order; 1 converts each in turn.
  // The file system is then called from several threads, one call at a time.
  int jobs = 1;
  // At a stop, the recordings converted ahead that were complete before it,
  // in the batch's order from the one whose turn it is, are still committed
  // (unless that would replace a file). Off: a stop discards them.
  bool commit_finished_at_stop = false;
};

// One recording to convert, on the batch's numbers.
struct RecordingJob {
  std::string CurrentPath;  // the recording, as its messages name it
  std::string OutputPath;   // as a failed write names it
  int file_type = 0;        // 2, 3 or 5 (FileTypeOf)
  // The number of its first profile: the measurements numbered before it.
  std::uint32_t MeasurementCount = 0;
  // Appended after recordings the output already holds: no header blocks,
  // and their LastBeams and LastCells must match its own.
  bool appended = false;
  std::int32_t LastBeams = 0;
  std::int32_t LastCells = 0;
};

// How one recording's conversion ended.
struct RecordingResult {
  FileOutcome outcome = FileOutcome::kDone;
  // The job's count and the profiles the recording numbered, written or not.
  std::uint32_t MeasurementCount = 0;
  // The recording's own, added to the batch's ChecksumErrorCount.
  std::int32_t checksum_errors = 0;
  // Output beams and setup cells when its walk ran to its end; else the job's.
  std::int32_t LastBeams = 0;
  std::int32_t LastCells = 0;
};

// What a batch did, for its caller to show. The counters hold what the
// committed outputs hold: an output that fails takes back what was counted
// for it.
struct BatchResult {
  // False when a declined replace question or a stop request ended it.
  bool completed = false;
  bool stopped = false;  // it ended at a stop request
  // The name whose output it discarded (a failure or a stop), which keeps
  // what it held; empty when none was discarded.
  std::string discarded_output;
  // Every output it committed, in order.
  std::vector<std::string> written_outputs;
  // The output it committed last; empty when it committed none.
  std::string WrittenOutput() const {
    return written_outputs.empty() ? std::string() : written_outputs.back();
  }

  std::int32_t FilesConverted = 0;
  std::uint32_t MeasurementCount = 0;
  std::int32_t ChecksumErrorCount = 0;
  std::string CurrentPath;  // the last entry it looked at
  // The output of the last recording committed, or of the entry whose
  // replace question was declined.
  std::string OutputPath;
  // Output beams and setup cells of the last recording whose walk ran to
  // its end; an appended recording must match them.
  std::int32_t LastBeams = 0;
  std::int32_t LastCells = 0;

  // The texts of the result labels; empty unless it completed.
  std::string MeasurementsText;
  std::string ChecksumErrorsText;
};

class Converter {
 public:
  // At most this many recordings are converted in one batch.
  static constexpr std::int32_t kBatchLimit = 64;
  // A batch ends after kBatchLimit recordings, the rest left out unseen:
  // the commands that take a list of paths (convert, export) refuse one of
  // more recordings before anything is read, with BatchLimitRefusal().
  static bool BeyondBatchLimit(std::size_t recordings) {
    return recordings > static_cast<std::size_t>(kBatchLimit);
  }
  static std::string BatchLimitRefusal() {
    return "At most " + std::to_string(kBatchLimit) + " recordings are converted in one batch.";
  }
  // The processors this process may use, at least 1.
  static int DefaultJobs();

  explicit Converter(Prompt& prompt, FileSystem& files = LocalFileSystem())
      : prompt_(prompt), files_(files) {}

  void SetOptions(const ConversionOptions& options) { options_ = options; }
  const ConversionOptions& Options() const { return options_; }

  // Converts one recording, read from its start, appending to `output`.
  RecordingResult ConvertFile(const RecordingJob& job, ByteSource& input, ByteSink& output);
  // What ConvertFile would count for a recording, found by walking it
  // without writing. False when it could not be read to its end or a stop
  // was requested.
  bool CountFile(ByteSource& input, std::uint32_t& measurements, std::int32_t& checksum_errors);

  // Converts the selected entries, top to bottom, each output committed
  // whole.
  BatchResult ConvertSelected(const std::vector<std::string>& selected);

  // The current local date and time the models of the conversion see; the
  // machine's own unless set. The clock must outlive its use.
  void SetClock(const Clock& clock) { clock_ = &clock; }
  void SetObserver(BatchObserver* observer) { observer_ = observer; }
  // Looked at between records; a request ends the batch, discarding the
  // output being written.
  void SetStopSignal(const StopSignal* stop) { stop_ = stop; }
  // For a batch of one recording: its output under this name instead of
  // the one beside it; empty (the default) for beside.
  void SetOutputPath(std::string path) { output_path_ = std::move(path); }
  // The largest block its reads and outputs take (IoPool::SetBlockLimit);
  // 0, the default, for their own.
  void SetIoBlockLimit(std::size_t bytes) { io_pool_.SetBlockLimit(bytes); }
  // When its reads and outputs may run ahead and behind on threads of their
  // own (IoPool::SetThreadPolicy); nullptr, the default, for always.
  void SetIoThreadPolicy(const SpareProcessors* spare) { io_pool_.SetThreadPolicy(spare); }

 private:
  class Batch;

  void Show(const std::string& text) { prompt_.ShowMessage(text); }
  bool StopRequested() const { return stop_ != nullptr && stop_->Requested(); }

  Prompt& prompt_;
  FileSystem& files_;
  ConversionOptions options_;
  const Clock* clock_ = &Clock::Process();
  BatchObserver* observer_ = nullptr;
  const StopSignal* stop_ = nullptr;
  std::string output_path_;
  // Lent to each recording's reader and output in turn.
  IoPool io_pool_;
};

// The FileType of a path: ".hbx" 3, ".hbz" 5, ".hby" 2, looked for in that
// order anywhere in the lower-cased path; 0 for none.
int FileTypeOf(const std::string& path);

// The path up to its last "." with ".adp" instead.
std::string OutputPathFor(const std::string& path);

}  // namespace velmora
