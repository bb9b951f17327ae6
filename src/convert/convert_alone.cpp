/*
 * Runs one recording through the converter as a batch with a single entry, then turns the batch's
 * outcome into one status with its counts. The state kept between calls holds the converter, the
 * prompt that collects its messages and a file system wrapper that counts the bytes read. Every
 * conversion clears the messages and the count before the batch starts, so a reused converter
 * carries neither over from the job before.
 */
#include "convert/convert_alone.h"

#include <memory>
#include <utility>

namespace velmora {
namespace {

// Counts the bytes the conversion reads from the recording.
class CountedSource final : public ByteSourceFilter {
 public:
  CountedSource(std::unique_ptr<ByteSource> inner, std::uint64_t& count)
      : ByteSourceFilter(std::move(inner)), count_(count) {}
  std::size_t Read(std::uint8_t* dst, std::size_t n) override {
    const std::size_t got = Inner().Read(dst, n);
    count_ += got;
    return got;
  }

 private:
  std::uint64_t& count_;
};

// Counts the bytes read from the recording of the job at hand.
class CountedReads final : public FileSystemFilter {
 public:
  explicit CountedReads(FileSystem& inner) : FileSystemFilter(inner) {}
  std::string recording;
  std::uint64_t bytes = 0;
  std::unique_ptr<ByteSource> OpenRead(const std::string& path, int& error) override {
    std::unique_ptr<ByteSource> source = Inner().OpenRead(path, error);
    // Paths are compared as text, so only an open spelled exactly like the job's recording is
    // counted.
    if (!source || path != recording) return source;
    return std::make_unique<CountedSource>(std::move(source), bytes);
  }
};

}  // namespace

class AloneConverter::State {
 public:
  State(const AloneSettings& given, FileSystem& inner)
      : settings(given), files(inner), counted(inner), converter(prompt, counted) {
    ConversionOptions options;
    options.ChecksumControl = given.ChecksumControl;
    options.DownOrientation = given.DownOrientation;
    converter.SetOptions(options);
    converter.SetClock(*given.clock);
    converter.SetStopSignal(given.stop);
    converter.SetObserver(given.observer);
    if (given.side_by_side != nullptr) {
      converter.SetIoBlockLimit(ConversionsAhead::kWorkerBlock);
      converter.SetIoThreadPolicy(given.side_by_side);
    }
  }

  // Held by reference: Convert reads the stop signal and side_by_side through it on each call,
  // while the converter got its options once, in the constructor.
  const AloneSettings& settings;
  FileSystem& files;
  // The prompt and the counting wrapper are declared before the converter that uses them, so they
  // are built first and destroyed last.
  KeepingPrompt prompt;
  CountedReads counted;
  Converter converter;
};

AloneConverter::AloneConverter(const AloneSettings& settings, FileSystem& files)
    : state_(std::make_unique<State>(settings, files)) {}

AloneConverter::~AloneConverter() = default;

AloneResult ConvertAlone(const AloneJob& job, const AloneSettings& settings, FileSystem& files) {
  return AloneConverter(settings, files).Convert(job);
}

const char* AloneStatusText(AloneStatus status) {
  switch (status) {
    case AloneStatus::kConverted:
      return "converted";
    case AloneStatus::kSkipped:
      return "skipped";
    case AloneStatus::kFailed:
      return "failed";
    case AloneStatus::kStopped:
      return "stopped";
  }
  return "failed";
}

AloneResult AloneConverter::Convert(const AloneJob& job) {
  const AloneSettings& settings = state_->settings;
  FileSystem& files = state_->files;
  AloneResult result;
  // For "a.b.hbx" with no output given this is "a.b.adp", the name the batch also derives from an
  // empty output path.
  result.output = job.output.empty() ? OutputPathFor(job.recording) : job.output;
  if (settings.stop != nullptr && settings.stop->Requested()) {
    result.status = AloneStatus::kStopped;
    return result;
  }
  // A link, even one that leads nowhere, is an output that exists.
  if (!job.overwrite && files.Examine(result.output) != EntryKind::kMissing) {
    result.status = AloneStatus::kSkipped;
    return result;
  }
  KeepingPrompt& prompt = state_->prompt;
  // The replace question is answered by the job.
  prompt.answer = job.overwrite;
  prompt.shown.clear();
  state_->counted.recording = job.recording;
  state_->counted.bytes = 0;
  Converter& converter = state_->converter;
  // Set even when empty, or the previous job's path would stay in force.
  converter.SetOutputPath(job.output);
  const SpareProcessorsEntry running(settings.side_by_side);
  const BatchResult batch = converter.ConvertSelected({job.recording});
  result.messages = std::move(prompt.shown);
  prompt.shown.clear();
  result.bytes_read = state_->counted.bytes;
  // Tested first because a stopped batch is not completed either and would otherwise pass for
  // skipped.
  if (batch.stopped) {
    result.status = AloneStatus::kStopped;
  } else if (!batch.written_outputs.empty()) {
    result.status = AloneStatus::kConverted;
    result.measurements = batch.MeasurementCount;
    result.checksum_errors = batch.ChecksumErrorCount;
    int error = 0;
    if (const std::unique_ptr<ByteSource> written = files.OpenRead(result.output, error)) {
      // An output that cannot be opened again, or has no known size, reports 0 bytes and still
      // counts as converted.
      result.bytes_written = written->Size().value_or(0);
    }
  } else if (!batch.completed) {
    // The output appeared after it was looked at, and was kept.
    result.status = AloneStatus::kSkipped;
  } else {
    // A recording whose file type is not recognised also ends here: the batch passes over it and
    // completes with nothing written.
    result.status = AloneStatus::kFailed;
  }
  return result;
}

}  // namespace velmora
