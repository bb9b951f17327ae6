#include "convert/recording_profiles.h"

#include <atomic>
#include <cerrno>
#include <memory>
#include <utility>

#include "platform/prompt.h"

namespace velmora {

// The batch's one output: its bytes go into the pipe, and its commit ends
// the data. A discarded output ends it as a failed read, so that the reader
// never takes a cut conversion for a whole one.
//
// Records go into the pipe in batches: one handoff per record would wake the
// reading thread for each, and the two threads would spend their time
// taking turns.
class RecordingProfiles::Output final : public OutputFile {
 public:
  explicit Output(BytePipe& pipe) : pipe_(pipe) { batch_.reserve(kBatch); }
  ~Output() override {
    Flush();
    pipe_.CloseWriter(published_ ? 0 : kDiscarded);
  }

  std::size_t Write(const std::uint8_t* src, std::size_t n) override {
    if (batch_.size() + n > kBatch && !Flush()) return 0;
    if (n >= kBatch) return pipe_.Write(src, n);
    batch_.insert(batch_.end(), src, src + n);
    return n;
  }
  // The batch into the pipe; false once the reader has gone.
  bool Flush() override {
    if (failed_) return false;
    if (batch_.empty()) return true;
    failed_ = pipe_.Write(batch_.data(), batch_.size()) != batch_.size();
    batch_.clear();
    return !failed_;
  }
  bool Sync() override { return Flush(); }
  bool Rename() override {
    if (!Flush()) return false;
    published_ = true;
    SetPublished();
    return true;
  }
  bool SyncFolder() override { return true; }
  void Discard() override {}

  // What a reader sees as the error of a conversion that did not end well.
  static constexpr int kDiscarded = EIO;

 private:
  static constexpr std::size_t kBatch = std::size_t{1} << 20;

  BytePipe& pipe_;
  std::vector<std::uint8_t> batch_;
  bool failed_ = false;
  bool published_ = false;
};

// The recordings are read from the caller's file system; the output goes to
// the pipe and its name, never written, is a free one.
// A recording's reads pass the caller's stop on to the conversion's own.
class RecordingProfiles::Files final : public FileSystem {
 public:
  Files(FileSystem& files, BytePipe& pipe, const StopSignal* outer, StopSignal& own)
      : files_(files), pipe_(pipe), outer_(outer), own_(own) {}

  std::unique_ptr<ByteSource> OpenRead(const std::string& path, int& error) override {
    std::unique_ptr<ByteSource> source = files_.OpenRead(path, error);
    if (!source || outer_ == nullptr) return source;
    return std::make_unique<Watched>(std::move(source), *outer_, own_);
  }
  std::unique_ptr<OutputFile> CreateOutput(const std::string& /*path*/, IoPool* /*pool*/,
                                           int& /*error*/) override {
    return std::make_unique<Output>(pipe_);
  }
  EntryKind Examine(const std::string& /*path*/) override { return EntryKind::kMissing; }
  bool SameFile(const std::string& a, const std::string& b) override {
    return files_.SameFile(a, b);
  }
  bool SameEntry(const std::string& a, const std::string& b) override {
    return files_.SameEntry(a, b);
  }

 private:
  class Watched final : public ByteSourceFilter {
   public:
    Watched(std::unique_ptr<ByteSource> inner, const StopSignal& outer, StopSignal& own)
        : ByteSourceFilter(std::move(inner)), outer_(outer), own_(own) {}
    std::size_t Read(std::uint8_t* dst, std::size_t n) override {
      if (outer_.Requested()) own_.Request();
      return Inner().Read(dst, n);
    }

   private:
    const StopSignal& outer_;
    StopSignal& own_;
  };

  FileSystem& files_;
  BytePipe& pipe_;
  const StopSignal* outer_;
  StopSignal& own_;
};

// Keeps what the conversion shows, for the reading thread to take; a
// replace question never comes (the output's name is free), and would be
// declined.
class RecordingProfiles::Messages final : public Prompt {
 public:
  void ShowMessage(const std::string& text) override { Keep({text, false, 0}); }
  void ShowFailure(const std::string& text, int system_error) override {
    Keep({text, true, system_error});
  }
  bool AskYesNo(const std::string& /*question*/) override { return false; }

  std::vector<ShownMessage> Take() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(shown_, {});
  }

 private:
  void Keep(ShownMessage message) {
    const std::lock_guard<std::mutex> lock(mutex_);
    shown_.push_back(std::move(message));
  }

  std::mutex mutex_;
  std::vector<ShownMessage> shown_;
};

// What the conversion tells of its course: how far it has read, and where
// records failed their checksum, for the reading thread to take.
class RecordingProfiles::Failures final : public BatchObserver {
 public:
  Failures(bool keep_offsets, bool keep_places)
      : keep_offsets_(keep_offsets), keep_places_(keep_places) {}

  void Progress(std::uint64_t bytes_read) override {
    bytes_read_.store(bytes_read, std::memory_order_relaxed);
  }
  void ChecksumFailure(std::uint64_t offset, std::uint64_t profiles_before) override {
    count_.fetch_add(1, std::memory_order_relaxed);
    if (keep_offsets_) offsets_.push_back(offset);  // taken only once the conversion has ended
    // A long stretch of damage gives one place, whatever its failures, and
    // takes the lock once.
    if (!keep_places_ || (placed_ && profiles_before == last_place_)) return;
    placed_ = true;
    last_place_ = profiles_before;
    const std::lock_guard<std::mutex> lock(mutex_);
    places_.push_back(profiles_before);
  }

  std::uint64_t BytesRead() const { return bytes_read_.load(std::memory_order_relaxed); }
  std::uint64_t Count() const { return count_.load(std::memory_order_relaxed); }
  std::vector<std::uint64_t> TakePlaces() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(places_, {});
  }
  std::vector<std::uint64_t> TakeOffsets() { return std::exchange(offsets_, {}); }

 private:
  const bool keep_offsets_;
  const bool keep_places_;
  std::atomic<std::uint64_t> bytes_read_{0};
  std::atomic<std::uint64_t> count_{0};
  std::vector<std::uint64_t> offsets_;
  // The conversion's own: the last place told.
  bool placed_ = false;
  std::uint64_t last_place_ = 0;
  std::mutex mutex_;
  std::vector<std::uint64_t> places_;
};

RecordingProfiles::RecordingProfiles(std::vector<std::string> paths,
                                     const RecordingOptions& options, FileSystem& files)
    : source_(pipe_),
      reader_(source_),
      files_(std::make_unique<Files>(files, pipe_, options.stop, stop_)),
      prompt_(std::make_unique<Messages>()),
      failures_(
          std::make_unique<Failures>(options.keep_failure_offsets, options.keep_failure_places)) {
  reader_.TrustChecksums();  // the conversion has just computed them
  worker_ = std::thread(
      [this, paths = std::move(paths), options]() mutable { Run(std::move(paths), options); });
}

RecordingProfiles::~RecordingProfiles() {
  // The conversion sees the stop between records; a write waiting for
  // room fails at once.
  stop_.Request();
  pipe_.CloseReader();
  if (worker_.joinable()) worker_.join();
}

void RecordingProfiles::Run(std::vector<std::string> paths, RecordingOptions options) {
  Converter converter(*prompt_, *files_);
  // Appending: one output, headers from the first recording with profiles.
  converter.SetOptions({options.checksum_control, options.down_orientation, true, 1});
  converter.SetStopSignal(&stop_);
  converter.SetObserver(failures_.get());
  const BatchResult batch = converter.ConvertSelected(paths);
  // A batch that ends before its output was made (no recording could be
  // opened) leaves an empty file: no profiles.
  pipe_.CloseWriter();
  result_.measurement_count = batch.MeasurementCount;
  result_.checksum_error_count = batch.ChecksumErrorCount;
  result_.files_converted = batch.FilesConverted;
  result_.completed = batch.completed && batch.discarded_output.empty();
  result_.checksum_failure_offsets = failures_->TakeOffsets();
}

RecordingBatchResult RecordingProfiles::Finish() {
  if (!finished_) {
    // Drain what the reader left, so that the conversion can end.
    while (reader_.Next() != nullptr) {
    }
    worker_.join();
    finished_ = true;
  }
  RecordingBatchResult result = result_;
  result.messages = prompt_->Take();
  return result;
}

std::vector<ShownMessage> RecordingProfiles::TakeMessages() {
  return prompt_->Take();
}

std::vector<std::uint64_t> RecordingProfiles::TakeFailurePlaces() {
  return failures_->TakePlaces();
}

std::uint64_t RecordingProfiles::BytesRead() const {
  return failures_->BytesRead();
}

std::uint64_t RecordingProfiles::ChecksumFailures() const {
  return failures_->Count();
}

}  // namespace velmora
