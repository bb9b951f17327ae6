#include "convert/conversions_ahead.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

#include "platform/processors.h"
#include "platform/prompt.h"

namespace velmora {
namespace {

// How often a waiting batch looks for a stop request to pass on.
constexpr std::chrono::milliseconds kStopPoll{10};
// How often it tells its observer how far the conversion it waits for is.
constexpr std::chrono::milliseconds kReportInterval{50};

}  // namespace

std::unique_ptr<ByteSource> SerializedFiles::OpenRead(const std::string& path, int& error) {
  const std::lock_guard<std::mutex> lock(mutex_);
  return files_.OpenRead(path, error);
}
std::unique_ptr<OutputFile> SerializedFiles::CreateOutput(const std::string& path, IoPool* pool,
                                                          int& error) {
  const std::lock_guard<std::mutex> lock(mutex_);
  return files_.CreateOutput(path, pool, error);
}
EntryKind SerializedFiles::Examine(const std::string& path) {
  const std::lock_guard<std::mutex> lock(mutex_);
  return files_.Examine(path);
}
bool SerializedFiles::SameFile(const std::string& a, const std::string& b) {
  const std::lock_guard<std::mutex> lock(mutex_);
  return files_.SameFile(a, b);
}
bool SerializedFiles::SameEntry(const std::string& a, const std::string& b) {
  const std::lock_guard<std::mutex> lock(mutex_);
  return files_.SameEntry(a, b);
}

// Keeps how far the worker's current conversion has read, for the batch.
class JobProgress final : public BatchObserver {
 public:
  void Follow(std::atomic<std::uint64_t>* bytes_read) { bytes_read_ = bytes_read; }
  void Progress(std::uint64_t bytes_read) override {
    if (bytes_read_ != nullptr) bytes_read_->store(bytes_read, std::memory_order_relaxed);
  }

 private:
  std::atomic<std::uint64_t>* bytes_read_ = nullptr;
};

// Each worker keeps its own converter, and with it its own I/O buffers, and
// lends its outputs buffers of their own: an output held for its turn has
// given them back by then, so they serve the next one.
class ConversionsAhead::Worker {
 public:
  Worker(FileSystem& files, const Options& options, const SpareProcessors* spare)
      : converter(prompt, files) {
    ConversionOptions own;
    own.ChecksumControl = options.checksum_control;
    own.DownOrientation = options.down_orientation;
    converter.SetOptions(own);
    converter.SetClock(*options.clock);
    converter.SetObserver(&progress);
    converter.SetIoBlockLimit(kWorkerBlock);
    converter.SetIoThreadPolicy(spare);
    output_pool.SetBlockLimit(kWorkerBlock);
    output_pool.SetThreadPolicy(spare);
  }
  // What it shows waits for the batch's turn; nobody can answer a question
  // ahead of the batch (the answer is No), so the entry is converted again.
  KeepingPrompt prompt;
  JobProgress progress;
  Converter converter;
  IoPool output_pool;
};

ConversionsAhead::ConversionsAhead(const std::vector<std::string>& selected, FileSystem& files,
                                   Options options, int jobs)
    : files_(files),
      options_(options),
      spare_(AvailableProcessors()),
      // A held output has given its buffers back and keeps only its file,
      // so the workers may run a window ahead of the batch: one slow entry
      // then does not leave them idle. No batch converts more than its limit.
      window_(static_cast<std::size_t>(
          std::min<std::int64_t>(std::int64_t{2} * jobs, Converter::kBatchLimit))) {
  entries_.resize(selected.size());
  for (std::size_t i = 0; i < selected.size(); ++i) {
    Entry& e = entries_[i];
    e.path = selected[i];
    e.file_type = FileTypeOf(e.path);
    // Only a regular file can be read twice, counted and then converted.
    e.regular = e.file_type != 0 && files_.Examine(e.path) == EntryKind::kRegular;
    if (e.regular) counts_.push_back(i);
  }
  const auto workers = static_cast<std::size_t>(std::min(jobs, int{Converter::kBatchLimit}));
  for (std::size_t w = 0; w < workers; ++w) {
    workers_.push_back(std::make_unique<Worker>(files_, options_, &spare_));
  }
  try {
    for (std::size_t w = 0; w < workers_.size(); ++w) threads_.emplace_back([this, w] { Run(w); });
  } catch (const std::system_error&) {
    // Fewer threads do the same work; with none, the batch does it all.
  }
}

ConversionsAhead::~ConversionsAhead() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
    counts_cancel_.Request();
    for (auto& [index, job] : jobs_) job->cancel.Request();
    conversions_.clear();
    counts_.clear();
  }
  work_ready_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  jobs_.clear();  // their outputs are discarded
}

void ConversionsAhead::Run(std::size_t w) {
  Worker& worker = *workers_[w];
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_ready_.wait(lock,
                     [this] { return closing_ || !conversions_.empty() || !counts_.empty(); });
    if (closing_) {
      // Its buffers and threads are freed here, side by side with the
      // other workers', rather than one worker after another at the join.
      lock.unlock();
      workers_[w].reset();
      return;
    }
    if (!conversions_.empty()) {
      const std::shared_ptr<Job> job = std::move(conversions_.front());
      conversions_.pop_front();
      lock.unlock();
      {
        const SpareProcessorsEntry running(&spare_);
        Convert(worker, *job);
      }
      lock.lock();
      job->done = true;
      job->done_before_stop = !StopRequested();
    } else {
      const std::size_t index = counts_.front();
      counts_.pop_front();
      lock.unlock();
      {
        const SpareProcessorsEntry running(&spare_);
        Count(worker, index);
      }
      lock.lock();
    }
    work_done_.notify_all();
  }
}

void ConversionsAhead::Count(Worker& worker, std::size_t index) {
  Converter& c = worker.converter;
  c.SetStopSignal(&counts_cancel_);
  int error = 0;
  std::unique_ptr<ByteSource> input = files_.OpenRead(entries_[index].path, error);
  std::uint32_t measurements = 0;
  std::int32_t checksum_errors = 0;
  const bool ok = input && input->IsRegular() && c.CountFile(*input, measurements, checksum_errors);
  input.reset();
  const std::lock_guard<std::mutex> lock(mutex_);
  Entry& e = entries_[index];
  e.counted = true;
  e.count_ok = ok;
  e.measurements = measurements;
}

void ConversionsAhead::Convert(Worker& worker, Job& job) {
  if (job.cancel.Requested()) return;
  const std::string& path = entries_[job.index].path;
  KeepingPrompt& prompt = worker.prompt;
  prompt.shown.clear();
  prompt.asked = false;
  RecordingJob recording;
  recording.CurrentPath = path;
  recording.OutputPath = OutputPathFor(path);
  recording.file_type = entries_[job.index].file_type;
  recording.MeasurementCount = job.base;
  Converter& c = worker.converter;
  c.SetStopSignal(&job.cancel);

  AheadResult r;
  int error = 0;
  std::unique_ptr<ByteSource> input = files_.OpenRead(path, error);
  if (!input || !input->IsRegular()) return;  // the batch finds out itself
  r.output = files_.CreateOutput(recording.OutputPath, &worker.output_pool, error);
  if (!r.output) {
    r.usable = true;
    r.create_failed = true;
    r.create_error = error;
  } else {
    worker.progress.Follow(&job.bytes_read);
    r.converted = c.ConvertFile(recording, *input, *r.output);
    worker.progress.Follow(nullptr);
    input.reset();
    // The bytes go to the disk here, so that the syncs of a batch run side
    // by side; its turn then finds them synced and only renames. A failure
    // stays with the output and shows when its turn commits it. Either way
    // the output is closed here, on the thread that owns its pool.
    if (r.converted.outcome != FileOutcome::kDone || !r.output->Sync()) r.output->Close();
    r.usable = !prompt.asked;
    r.messages = std::move(prompt.shown);
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  job.result = std::move(r);
}

void ConversionsAhead::WaitUntil(std::unique_lock<std::mutex>& lock, std::size_t turn,
                                 const std::function<bool()>& done) {
  auto last_report = std::chrono::steady_clock::now();
  while (!done()) {
    if (StopRequested()) {
      counts_cancel_.Request();
      for (auto& [index, job] : jobs_) job->cancel.Request();
    }
    work_done_.wait_for(lock, kStopPoll);
    const auto now = std::chrono::steady_clock::now();
    if (options_.observer != nullptr && !done() && now - last_report >= kReportInterval) {
      last_report = now;
      const auto it = jobs_.find(turn);
      const std::uint64_t bytes_read =
          it == jobs_.end() ? 0 : it->second->bytes_read.load(std::memory_order_relaxed);
      // The observer may take its time (a window repaints): the workers go on.
      lock.unlock();
      options_.observer->Progress(bytes_read);
      lock.lock();
    }
  }
}

void ConversionsAhead::Launch(std::unique_lock<std::mutex>& lock, std::size_t index,
                              std::uint32_t base, std::int32_t remaining) {
  std::uint32_t next_base = base;
  for (std::size_t k = index; k < entries_.size() && k < index + window_ && remaining > 0; ++k) {
    const Entry& e = entries_[k];
    if (e.file_type == 0) continue;  // passed over, numbering nothing
    if (!e.regular) break;
    auto it = jobs_.find(k);
    if (it != jobs_.end() && it->second->base != next_base) {
      // Started on numbers that an entry before it did not take.
      it->second->cancel.Request();
      jobs_.erase(it);
      it = jobs_.end();
    }
    if (it == jobs_.end()) {
      // Its own numbers are known already: it starts before its count ends.
      auto job = std::make_shared<Job>();
      job->index = k;
      job->base = next_base;
      jobs_.emplace(k, job);
      conversions_.push_back(std::move(job));
      work_ready_.notify_one();
    }
    remaining -= 1;
    if (remaining == 0 || k + 1 == entries_.size() || k + 1 == index + window_) break;
    WaitUntil(lock, index, [&e] { return e.counted; });
    if (!e.count_ok) break;  // what follows depends on how this one ends
    next_base += e.measurements;
  }
}

AheadResult ConversionsAhead::Take(std::size_t index, std::uint32_t base, std::int32_t remaining) {
  if (threads_.empty()) return {};
  std::unique_lock<std::mutex> lock(mutex_);
  // Entries before this one were passed over: their work is of no use.
  while (!jobs_.empty() && jobs_.begin()->first < index) {
    jobs_.begin()->second->cancel.Request();
    jobs_.erase(jobs_.begin());
  }
  Launch(lock, index, base, remaining);
  const auto it = jobs_.find(index);
  if (it == jobs_.end()) return {};
  const std::shared_ptr<Job> job = it->second;
  WaitUntil(lock, index, [&job] { return job->done; });
  jobs_.erase(index);
  AheadResult r = std::move(job->result);
  r.finished_before_stop = job->done_before_stop;
  // Cancelled by anything but a stop request, it did not end as the
  // batch's own conversion would.
  if (!r.usable || job->base != base ||
      (r.converted.outcome == FileOutcome::kStopped && !StopRequested())) {
    return {};
  }
  return r;
}

bool ConversionsAhead::FinishedBeforeStop(std::size_t index) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto it = jobs_.find(index);
  if (it == jobs_.end()) return false;
  const Job& job = *it->second;
  return job.done && job.done_before_stop && job.result.usable && !job.result.create_failed &&
         job.result.converted.outcome == FileOutcome::kDone;
}

}  // namespace velmora
