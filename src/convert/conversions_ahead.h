// Conversions of the entries of a batch that does not append, run ahead of
// it on worker threads, each into a new output of its own and on the
// measurement numbers the entries before it are expected to take. The batch
// still goes through its entries in order and only takes, shows and commits
// what a conversion of its own would have given.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "convert/converter.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/prompt.h"
#include "platform/spare_processors.h"
#include "platform/stop_signal.h"

namespace velmora {

// What a conversion would have shown, in order.
struct ShownMessage {
  std::string text;
  bool failure = false;  // shown with ShowFailure and its system error
  int system_error = 0;
};

// Keeps what a conversion shows instead of showing it, for a caller to show
// or report later; a question is noted and answered with `answer`.
class KeepingPrompt final : public Prompt {
 public:
  std::vector<ShownMessage> shown;
  bool answer = false;
  bool asked = false;

  void ShowMessage(const std::string& text) override { shown.push_back({text, false, 0}); }
  void ShowFailure(const std::string& text, int system_error) override {
    shown.push_back({text, true, system_error});
  }
  bool AskYesNo(const std::string& /*question*/) override {
    asked = true;
    return answer;
  }
};

// One entry converted ahead.
struct AheadResult {
  // False: nothing usable, the batch converts the entry itself.
  bool usable = false;
  // The output could not be created; the batch reports `create_error`.
  bool create_failed = false;
  int create_error = 0;
  std::unique_ptr<OutputFile> output;
  std::vector<ShownMessage> messages;
  RecordingResult converted;
  // It was complete before the batch's stop was requested, if it was.
  bool finished_before_stop = false;
};

// The file system, one call at a time: the workers and the batch share it.
// What it returns is used by one thread at a time.
class SerializedFiles final : public FileSystem {
 public:
  explicit SerializedFiles(FileSystem& files) : files_(files) {}

  std::unique_ptr<ByteSource> OpenRead(const std::string& path, int& error) override;
  std::unique_ptr<OutputFile> CreateOutput(const std::string& path, IoPool* pool,
                                           int& error) override;
  EntryKind Examine(const std::string& path) override;
  bool SameFile(const std::string& a, const std::string& b) override;
  bool SameEntry(const std::string& a, const std::string& b) override;

 private:
  std::mutex mutex_;
  FileSystem& files_;
};

class ConversionsAhead {
 public:
  // The blocks of the workers' reads and outputs: as large as one conversion
  // alone takes, a dozen side by side would stream through far more than the
  // caches hold, and copy every byte in and out of memory once more. For
  // any conversions that run side by side; these also read ahead and write
  // behind on threads of their own only while processors are spare.
  static constexpr std::size_t kWorkerBlock = std::size_t{512} << 10;

  struct Options {
    bool checksum_control;
    bool down_orientation;
    const Clock* clock;
    const StopSignal* stop;  // the batch's, or nullptr
    // Told, on the batch's thread while it waits, how far the conversion of
    // the entry whose turn it is has read; or nullptr.
    BatchObserver* observer;
  };

  // Starts `jobs` workers, which first count the measurements of every
  // regular recording among `selected`.
  ConversionsAhead(const std::vector<std::string>& selected, FileSystem& files, Options options,
                   int jobs);
  // Stops the conversions still running; their outputs are discarded.
  ~ConversionsAhead();
  ConversionsAhead(const ConversionsAhead&) = delete;
  ConversionsAhead& operator=(const ConversionsAhead&) = delete;

  // The files the batch must use while the workers run.
  FileSystem& Files() { return files_; }

  // Entry `index` converted with the first measurement numbered `base`,
  // once it is done; at most `remaining` entries from it on are converted
  // ahead, on the numbers that follow from `base`. Work of earlier entries,
  // or on other numbers, is discarded.
  AheadResult Take(std::size_t index, std::uint32_t base, std::int32_t remaining);
  // Whether entry `index` is converted ahead, usable and complete, and was
  // so before the stop was requested.
  bool FinishedBeforeStop(std::size_t index);

 private:
  struct Entry {
    std::string path;
    int file_type = 0;
    bool regular = false;
    bool counted = false;   // the count is done
    bool count_ok = false;  // and read the recording to its end
    std::uint32_t measurements = 0;
  };
  struct Job {
    std::size_t index = 0;
    std::uint32_t base = 0;
    StopSignal cancel;
    std::atomic<std::uint64_t> bytes_read{0};  // written by its worker
    bool done = false;
    bool done_before_stop = false;  // set with done
    AheadResult result;
  };
  class Worker;

  void Run(std::size_t worker);
  void Count(Worker& worker, std::size_t index);
  void Convert(Worker& worker, Job& job);
  // Starts the conversions of `index` and the entries after it (lock held).
  void Launch(std::unique_lock<std::mutex>& lock, std::size_t index, std::uint32_t base,
              std::int32_t remaining);
  // Waits until `done` holds (lock held), passing a stop request on and
  // telling the observer how far entry `turn`'s conversion is.
  void WaitUntil(std::unique_lock<std::mutex>& lock, std::size_t turn,
                 const std::function<bool()>& done);
  bool StopRequested() const { return options_.stop != nullptr && options_.stop->Requested(); }

  SerializedFiles files_;
  const Options options_;
  // The counts and conversions running.
  SpareProcessors spare_;
  // Entries converted ahead at most, each output held until its turn.
  const std::size_t window_;
  std::vector<Entry> entries_;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::vector<std::thread> threads_;

  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable work_done_;
  // Conversions go before the counts still queued: the batch waits for them.
  std::deque<std::shared_ptr<Job>> conversions_;
  std::deque<std::size_t> counts_;
  std::map<std::size_t, std::shared_ptr<Job>> jobs_;
  bool closing_ = false;
  StopSignal counts_cancel_;
};

}  // namespace velmora
