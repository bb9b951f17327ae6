// The conversion's working state and its two commands: one recording into
// profile records, and a batch of recordings into converted files. The
// dialog and the command-line tool each own one Converter and drive it.
#pragma once

#include <cstdint>
#include <string>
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
  virtual void BatchEnded() {}
};

class Converter {
 public:
  // At most this many recordings are converted in one batch.
  static constexpr std::int32_t kBatchLimit = 64;

  // Options; a run starts with checksum control on and the others off.
  std::int32_t ChecksumControl = 1;
  std::int32_t DownOrientation = 0;
  std::int32_t AppendFiles = 0;
  // Recordings of a batch that does not append converted at once, ahead of
  // the batch, which still commits them in order; 1 converts each in turn.
  // The file system is then called from several threads, one call at a time.
  std::int32_t Jobs = 1;
  // The processors this process may use, at least 1.
  static std::int32_t DefaultJobs();

  // Counters of the batch, running across its recordings.
  std::int32_t FilesConverted = 0;
  std::uint32_t MeasurementCount = 0;
  std::int32_t ChecksumErrorCount = 0;

  std::string CurrentPath;
  std::string OutputPath;
  // Output beams and setup cells of the last recording whose walk ran to
  // its end; an appended recording must match them.
  std::int32_t LastBeams = 0;
  std::int32_t LastCells = 0;

  // The texts of the result labels.
  std::string MeasurementsText;
  std::string ChecksumErrorsText;

  explicit Converter(Prompt& prompt, FileSystem& files = LocalFileSystem())
      : prompt_(prompt), files_(files) {}

  // Converts one recording, read from its start, appending to `output`.
  // file_type is 2, 3 or 5 (from the extension).
  FileOutcome ConvertFile(ByteSource& input, ByteSink& output, int file_type);
  // What ConvertFile would add to MeasurementCount and ChecksumErrorCount,
  // found by walking the recording without writing. False when it could not
  // be read to its end or a stop was requested.
  bool CountFile(ByteSource& input, std::uint32_t& measurements, std::int32_t& checksum_errors);

  // Converts the selected entries, top to bottom, each output committed
  // whole. False when a declined replace question or a stop request ended
  // the batch (the result texts then stay as they were); true otherwise.
  bool ConvertSelected(const std::vector<std::string>& selected);

  // The current local date and time the models of the conversion see; the
  // machine's own unless set. The clock must outlive its use.
  void SetClock(const Clock& clock) { clock_ = &clock; }
  void SetObserver(BatchObserver* observer) { observer_ = observer; }
  // Looked at between records; a request ends the batch, discarding the
  // output being written.
  void SetStopSignal(const StopSignal* stop) { stop_ = stop; }
  // Whether the last batch ended at a stop request.
  bool Stopped() const { return stopped_; }
  // The name whose output the last batch discarded (a failure or a stop),
  // which keeps what it held; empty when none was discarded.
  const std::string& DiscardedOutput() const { return discarded_output_; }

 private:
  void Show(const std::string& text) { prompt_.ShowMessage(text); }
  bool StopRequested() const { return stop_ != nullptr && stop_->Requested(); }

  Prompt& prompt_;
  FileSystem& files_;
  const Clock* clock_ = &Clock::Process();
  BatchObserver* observer_ = nullptr;
  const StopSignal* stop_ = nullptr;
  bool stopped_ = false;
  std::string discarded_output_;
  // Lent to each recording's reader and output in turn.
  IoPool io_pool_;
};

// The FileType of a path: ".hbx" 3, ".hbz" 5, ".hby" 2, looked for in that
// order anywhere in the lower-cased path; 0 for none.
int FileTypeOf(const std::string& path);

// The path up to its last "." with ".adp" instead.
std::string OutputPathFor(const std::string& path);

}  // namespace velmora
