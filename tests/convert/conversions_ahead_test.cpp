// Batches converted with several jobs against the same batches converted one
// recording after another: the files left, the messages and questions, the
// counters and texts must all be the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "convert/converter.h"
#include "convert/faulty_output.h"
#include "platform/file_system.h"
#include "platform/recording_prompt.h"
#include "platform/stop_signal.h"
#include "recording_builder.h"
#include "test_support.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using rec::Bytes;

Bytes Recording(int profiles, int minute, std::uint16_t cells = 20, int broken = -1,
                int family = 2) {
  rec::Recording r = rec::MakeRecording(family, 3, cells, 0x21, 0);
  for (int i = 0; i < profiles; ++i) {
    rec::ProfileSpec p;
    p.cells = cells;
    p.time = rec::ToBcd(2026, 1, 1, 0, minute + i, 0);
    p.seed = static_cast<std::uint32_t>(minute * 100 + i + 1);
    Bytes record = rec::ProfileRecord(p);
    if (i == broken) rec::BreakChecksum(record);
    r.records.push_back(record);
  }
  return r.Assemble();
}

// A family 0 recording whose averaging interval is too short for its flag:
// loading its model shows the model's message box.
Bytes ModelMessageRecording(int profiles) {
  rec::Recording r = rec::MakeRecording(0, 3, 20, 0x21, profiles);
  rec::SetupSpec setup;
  setup.words = {{16, 10}, {38, 12}, {58, 0x0200}};
  r.setup = rec::SetupBlock(setup);
  return r.Assemble();
}

// Cut off in the middle of a record.
Bytes Truncated(Bytes bytes) {
  bytes.resize(bytes.size() - 100);
  return bytes;
}

// Outputs whose name ends with `name` fail: their writes past 1000 bytes, or
// their sync.
class FaultyOutputs final : public FileSystemFilter {
 public:
  using Fault = test::OutputFault;
  FaultyOutputs(std::string name, Fault fault)
      : FileSystemFilter(LocalFileSystem()), name_(std::move(name)), fault_(fault) {}

  std::unique_ptr<OutputFile> CreateOutput(const std::string& path, IoPool* pool,
                                           int& error) override {
    auto output = Inner().CreateOutput(path, pool, error);
    const bool faulty = path.size() >= name_.size() &&
                        path.compare(path.size() - name_.size(), name_.size(), name_) == 0;
    if (!output || !faulty) return output;
    return std::make_unique<test::FaultyOutput>(std::move(output), fault_);
  }

 private:
  std::string name_;
  Fault fault_;
};

// Asks for a stop when entry `at` starts.
struct StopAt : BatchObserver {
  StopSignal* stop = nullptr;
  std::size_t at = 0;
  void FileStarted(std::size_t index, const std::string& /*path*/) override {
    if (index == at) stop->Request();
  }
};

struct Batch {
  std::string name;
  // Files written before the batch.
  std::map<std::string, Bytes> files;
  std::map<std::string, std::string> links;  // name: what it leads to
  // The entries, by name in the folder.
  std::vector<std::string> entries;
  std::vector<bool> answers;  // then Yes
  std::string faulty_output;  // empty: none
  FaultyOutputs::Fault fault = FaultyOutputs::Fault::kWrite;
  int stop_at = -1;
  // The options, which every worker must convert with.
  bool checksum_control = true;
  bool down = false;
};

// Everything a batch leaves behind, with the folder's name taken out.
struct Outcome {
  std::map<std::string, Bytes> files;
  std::vector<std::string> messages;
  std::vector<std::string> questions;
  bool completed = false;
  bool stopped = false;
  std::string discarded;
  std::uint32_t measurements = 0;
  std::int32_t checksum_errors = 0;
  std::int32_t files_converted = 0;
  std::string output_path;
  std::string measurements_text;
  std::string checksum_errors_text;
};

std::string Relative(const std::string& text, const std::string& folder) {
  std::string result = text;
  for (std::size_t at = result.find(folder); at != std::string::npos; at = result.find(folder)) {
    result.replace(at, folder.size(), "<dir>");
  }
  return result;
}

Outcome RunBatch(const Batch& batch, std::int32_t jobs) {
  test::TempDir dir;
  const std::string folder = dir.path().string();
  for (const auto& [name, bytes] : batch.files) dir.Write(name, bytes);
  for (const auto& [name, target] : batch.links) fs::create_symlink(target, dir.path() / name);
  std::vector<std::string> entries;
  for (const std::string& name : batch.entries) entries.push_back((dir.path() / name).string());

  RecordingPrompt prompt;
  prompt.answers.assign(batch.answers.begin(), batch.answers.end());
  prompt.otherwise = true;
  FaultyOutputs faulty(batch.faulty_output, batch.fault);
  FileSystem& files = batch.faulty_output.empty() ? LocalFileSystem() : faulty;
  Converter converter(prompt, files);
  converter.SetOptions(
      {.ChecksumControl = batch.checksum_control, .DownOrientation = batch.down, .jobs = jobs});
  Clock clock;
  clock.Set(46100.5);
  converter.SetClock(clock);
  StopSignal stop;
  StopAt observer;
  observer.stop = &stop;
  if (batch.stop_at >= 0) {
    observer.at = static_cast<std::size_t>(batch.stop_at);
    converter.SetObserver(&observer);
  }
  converter.SetStopSignal(&stop);

  Outcome o;
  const BatchResult result = converter.ConvertSelected(entries);
  o.completed = result.completed;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    if (!entry.is_symlink())
      o.files[entry.path().filename().string()] = test::ReadFileBytes(entry.path());
  }
  for (const std::string& m : prompt.messages) o.messages.push_back(Relative(m, folder));
  for (const std::string& q : prompt.questions) o.questions.push_back(Relative(q, folder));
  o.stopped = result.stopped;
  o.discarded = Relative(result.discarded_output, folder);
  o.measurements = result.MeasurementCount;
  o.checksum_errors = result.ChecksumErrorCount;
  o.files_converted = result.FilesConverted;
  o.output_path = Relative(result.OutputPath, folder);
  o.measurements_text = result.MeasurementsText;
  o.checksum_errors_text = result.ChecksumErrorsText;
  return o;
}

void ExpectSame(const Outcome& sequential, const Outcome& parallel, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(parallel.files.size(), sequential.files.size());
  for (const auto& [name, bytes] : sequential.files) {
    const auto it = parallel.files.find(name);
    ASSERT_NE(it, parallel.files.end()) << name;
    EXPECT_TRUE(it->second == bytes) << name << " differs";
  }
  EXPECT_EQ(parallel.messages, sequential.messages);
  EXPECT_EQ(parallel.questions, sequential.questions);
  EXPECT_EQ(parallel.completed, sequential.completed);
  EXPECT_EQ(parallel.stopped, sequential.stopped);
  EXPECT_EQ(parallel.discarded, sequential.discarded);
  EXPECT_EQ(parallel.measurements, sequential.measurements);
  EXPECT_EQ(parallel.checksum_errors, sequential.checksum_errors);
  EXPECT_EQ(parallel.files_converted, sequential.files_converted);
  EXPECT_EQ(parallel.output_path, sequential.output_path);
  EXPECT_EQ(parallel.measurements_text, sequential.measurements_text);
  EXPECT_EQ(parallel.checksum_errors_text, sequential.checksum_errors_text);
}

// Recordings r0.hbx ... of 1 to 4 profiles, each later than the one before.
Batch Plain(const std::string& name, int count) {
  Batch b;
  b.name = name;
  for (int i = 0; i < count; ++i) {
    const std::string file = "r" + std::to_string(i) + ".hbx";
    b.files[file] = Recording(1 + i % 4, 10 * i);
    b.entries.push_back(file);
  }
  return b;
}

std::vector<Batch> Batches() {
  std::vector<Batch> batches;
  batches.push_back(Plain("plain", 6));
  {
    Batch b = Plain("damaged", 6);
    b.files["r1.hbx"] = Recording(4, 10, 20, 2);      // a checksum failure
    b.files["r3.hbx"] = Truncated(Recording(3, 30));  // cut short
    b.files["r4.hbx"] = rec::Garbage(5000, 7);        // no blocks at all
    b.files["r5.hbx"] = Recording(3, 50, 20, 0);      // the first profile broken
    batches.push_back(b);
  }
  {
    Batch b = Plain("down orientation", 6);
    b.down = true;
    batches.push_back(b);
  }
  {
    Batch b = Plain("checksum control off", 6);
    b.files["r1.hbx"] = Recording(4, 10, 20, 2);
    b.files["r5.hbx"] = Recording(3, 50, 20, 0);
    b.checksum_control = false;
    batches.push_back(b);
  }
  {
    Batch b = Plain("missing in the middle", 6);
    b.entries[3] = "gone.hbx";
    batches.push_back(b);
  }
  {
    Batch b = Plain("invalid extension", 5);
    b.files["notes.txt"] = Bytes(10, 1);
    b.entries.insert(b.entries.begin() + 2, "notes.txt");
    batches.push_back(b);
  }
  {
    // r1.hby names the output r1.hbx wrote: passed over, the numbers shift.
    Batch b = Plain("same output twice", 6);
    b.files["r1.hby"] = Recording(3, 15);
    b.entries.insert(b.entries.begin() + 2, "r1.hby");
    batches.push_back(b);
  }
  {
    Batch b = Plain("declined in the middle", 6);
    b.files["r1.adp"] = Bytes(50, 1);
    b.files["r3.adp"] = Bytes(60, 3);
    b.answers = {true, false};
    batches.push_back(b);
  }
  {
    Batch b = Plain("existing answered yes", 6);
    b.files["r0.adp"] = Bytes(50, 1);
    b.files["r2.adp"] = Bytes(60, 3);
    b.files["r5.adp"] = Bytes(70, 5);
    batches.push_back(b);
  }
  {
    Batch b = Plain("model message box", 5);
    b.files["r2.hbx"] = ModelMessageRecording(3);
    b.files["r4.hbx"] = ModelMessageRecording(2);
    batches.push_back(b);
  }
  {
    // Converted by the batch itself, the entries after it still ahead.
    Batch b = Plain("a link in the middle", 6);
    b.links["linked.hbx"] = "r1.hbx";
    b.entries.insert(b.entries.begin() + 3, "linked.hbx");
    batches.push_back(b);
  }
  batches.push_back(Plain("more than 64", 70));
  {
    Batch b = Plain("failing write", 6);
    b.faulty_output = "r3.adp";
    batches.push_back(b);
  }
  {
    Batch b = Plain("failing sync", 6);
    b.faulty_output = "r2.adp";
    b.fault = FaultyOutputs::Fault::kSync;
    batches.push_back(b);
  }
  {
    Batch b = Plain("stop in the middle", 8);
    b.stop_at = 3;
    batches.push_back(b);
  }
  {
    // A recording passed over, then a failure: nothing after it is written.
    Batch b = Plain("skip then damage", 8);
    b.files["r0.hby"] = Recording(2, 5);
    b.entries.insert(b.entries.begin() + 1, "r0.hby");
    b.files["r4.hbx"] = Truncated(Recording(4, 40));
    b.files["r6.adp"] = Bytes(10, 6);
    b.answers = {false};
    batches.push_back(b);
  }
  return batches;
}

TEST(ConversionsAhead, GivesExactlyTheSequentialBatch) {
  for (const Batch& batch : Batches()) {
    const Outcome sequential = RunBatch(batch, 1);
    for (const std::int32_t jobs : {4, 16}) {
      ExpectSame(sequential, RunBatch(batch, jobs), batch.name + ", jobs " + std::to_string(jobs));
    }
  }
}

// The comparison itself would pass on a batch that did nothing.
TEST(ConversionsAhead, TheBatchesDoWhatTheyAreFor) {
  std::map<std::string, Outcome> by_name;
  for (const Batch& batch : Batches()) by_name[batch.name] = RunBatch(batch, 4);
  EXPECT_TRUE(by_name["plain"].completed);
  EXPECT_EQ(by_name["plain"].files_converted, 6);
  EXPECT_EQ(by_name["plain"].measurements, 1u + 2 + 3 + 4 + 1 + 2);
  EXPECT_GE(by_name["damaged"].checksum_errors, 2);
  // Options left unset would give the plain batch's files and counts.
  EXPECT_NE(by_name["down orientation"].files.at("r2.adp"), by_name["plain"].files.at("r2.adp"));
  EXPECT_EQ(by_name["checksum control off"].checksum_errors, 0);
  // The same damaged r1.hbx as in "damaged", its broken profile now kept.
  EXPECT_GT(by_name["checksum control off"].files.at("r1.adp").size(),
            by_name["damaged"].files.at("r1.adp").size());
  EXPECT_FALSE(by_name["declined in the middle"].completed);
  EXPECT_EQ(by_name["declined in the middle"].questions.size(), 2u);
  EXPECT_EQ(by_name["more than 64"].files_converted, Converter::kBatchLimit);
  EXPECT_TRUE(by_name["stop in the middle"].stopped);
  EXPECT_EQ(by_name["stop in the middle"].files_converted, 3);
  EXPECT_FALSE(by_name["model message box"].messages.empty());
  EXPECT_FALSE(by_name["failing write"].messages.empty());
  EXPECT_FALSE(by_name["missing in the middle"].messages.empty());
}

// Reads of names ending in "slow.hbx" wait until released (or a while).
class HeldReads final : public FileSystemFilter {
 public:
  HeldReads() : FileSystemFilter(LocalFileSystem()) {}

  void Release() {
    const std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

  std::unique_ptr<ByteSource> OpenRead(const std::string& path, int& error) override {
    auto source = Inner().OpenRead(path, error);
    if (!source || path.find("slow.hbx") == std::string::npos) return source;
    return std::make_unique<Held>(std::move(source), *this);
  }

 private:
  class Held final : public ByteSourceFilter {
   public:
    Held(std::unique_ptr<ByteSource> source, HeldReads& owner)
        : ByteSourceFilter(std::move(source)), owner_(owner) {}
    std::size_t Read(std::uint8_t* dst, std::size_t n) override {
      std::unique_lock<std::mutex> lock(owner_.mutex_);
      owner_.changed_.wait_for(lock, std::chrono::seconds(5), [this] { return owner_.released_; });
      lock.unlock();
      return Inner().Read(dst, n);
    }

   private:
    HeldReads& owner_;
  };

  std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false;
};

// While the batch waits for workers, its observer still hears from it on the
// batch's own thread, so a window stays alive and a stop asked for then
// ends the batch at once, discarding what was converted ahead.
TEST(ConversionsAhead, AWaitingBatchReportsProgressAndHearsAStop) {
  test::TempDir dir;
  const std::string first = dir.Write("a.hbx", Recording(3, 0));
  const std::string second = dir.Write("slow.hbx", Recording(3, 10));
  const std::string third = dir.Write("c.hbx", Recording(3, 20));
  const std::thread::id batch_thread = std::this_thread::get_id();
  HeldReads files;
  StopSignal stop;
  struct StopWhileWaiting : BatchObserver {
    std::thread::id batch_thread;
    StopSignal* stop = nullptr;
    HeldReads* files = nullptr;
    int reports = 0;
    bool elsewhere = false;
    void Progress(std::uint64_t /*bytes_read*/) override {
      if (std::this_thread::get_id() != batch_thread) elsewhere = true;
      ++reports;
      stop->Request();
      files->Release();
    }
  } observer;
  observer.batch_thread = batch_thread;
  observer.stop = &stop;
  observer.files = &files;
  RecordingPrompt prompt;
  Converter converter(prompt, files);
  converter.SetOptions({.jobs = 4});
  converter.SetStopSignal(&stop);
  converter.SetObserver(&observer);
  const auto started = std::chrono::steady_clock::now();
  const BatchResult batch = converter.ConvertSelected({first, second, third});
  EXPECT_FALSE(batch.completed);
  // Released by the observer, not by the reads' own patience.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
  EXPECT_TRUE(batch.stopped);
  EXPECT_GE(observer.reports, 1);
  EXPECT_FALSE(observer.elsewhere);
  EXPECT_EQ(batch.FilesConverted, 0);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    left.push_back(entry.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"a.hbx", "c.hbx", "slow.hbx"}));
}

}  // namespace
}  // namespace velmora
