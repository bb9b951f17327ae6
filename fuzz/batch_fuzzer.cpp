// Fuzzes a whole batch: Converter::ConvertSelected over files in memory,
// with failures, scripted answers, a stop and appending. Input layout:
//   byte 0  bit 0 checksum control, bit 1 down, bit 2 append; bits 3-6 make
//           creating, syncing, renaming, syncing the folder fail; bit 7
//           limits the bytes written to 64 x byte 3
//   byte 1  bits 0-1: 1 to 4 recordings; bit 2: the first is selected again
//           at the end; bit 3: reads fail past 64 x byte 4; bit 4: the
//           first recording is a pipe; bits 5-7: a stop when file (value
//           - 1) starts, 0 for none
//   byte 2  bits 0-5: the answers to the replace questions, one bit each in
//           turn (an entry asks one at most); bits 6-7: jobs - 1
//   byte 3  write limit; byte 4 read limit
//   byte 5  per recording, 2 bits: its extension .hbx, .hby, .hbz, .dat
//   byte 6  per recording, 2 bits: the name its output has already: none, a
//           file, a link, a directory
//   byte 7  bits 0-3, per recording: its name's stem is that of the first,
//           so that two entries share one output name; bits 4-7 all set:
//           the batch runs over real files (below)
//   the rest  the data, cut into equal pieces, one per recording
// One input in sixteen runs over LocalFiles in a folder of its own under
// /tmp, made once per process and emptied after every input, so that the
// temporary files, commits, renames, folder syncs and discards of real
// files are fuzzed too. There the faults of byte 0 and the limits of bytes
// 3 and 4 do not apply; the pipe is a named pipe that a thread of the
// harness writes the recording into, once: with a pipe the first recording
// is not selected again, as a second reader would wait for a writer for
// ever.
// Besides the sanitizers, the harness checks that no output is torn: each
// name holds either what it held before or a whole converted file that
// this batch wrote; that no output is left open (over real files: no file
// descriptor, no temporary file and no directory changed); and that the
// counters agree with what was committed. With more than one job the same
// batch runs again with one job and both must leave the same files, show
// the same messages, ask the same questions and count the same; only a
// write limit is left out of that, as outputs converted side by side fill
// it in another order.
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "convert/converter.h"
#include "platform/file_system.h"
#include "platform/memory_file_system.h"
#include "platform/prompt.h"
#include "platform/stop_signal.h"
#include "profile_check.h"

namespace velmora {
namespace {

constexpr std::size_t kHeader = 8;
constexpr std::size_t kMaxInput = std::size_t{1} << 20;

void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "batch_fuzzer: %s\n", what);
  std::abort();
}

// Answers from the input's bits and keeps what it was shown and asked.
class ScriptedPrompt final : public Prompt {
 public:
  explicit ScriptedPrompt(std::uint8_t answers) : answers_(answers) {}
  void ShowMessage(const std::string& text) override { shown.push_back(text); }
  void ShowFailure(const std::string& text, int system_error) override {
    shown.push_back(text + " [errno " + std::to_string(system_error) + "]");
  }
  bool AskYesNo(const std::string& question) override {
    const bool yes = asked.size() < 6 && ((answers_ >> asked.size()) & 1) != 0;
    asked.push_back(question);
    return yes;
  }
  std::vector<std::string> shown;
  std::vector<std::string> asked;

 private:
  std::uint8_t answers_;
};

class StopAtFile final : public BatchObserver {
 public:
  StopAtFile(StopSignal& stop, int index) : stop_(stop), index_(index) {}
  void BatchStarted() override { ++started; }
  void FileStarted(std::size_t index, const std::string& /*path*/) override {
    if (static_cast<int>(index) == index_) stop_.Request();
  }
  void BatchEnded() override { ++ended; }
  int started = 0;
  int ended = 0;

 private:
  StopSignal& stop_;
  int index_;
};

namespace fs = std::filesystem;

// The folder for the batches over real files, made on first use and
// removed when the process exits normally.
const std::string& RealFolder() {
  // Never destroyed: the exit handler that removes it runs after static
  // destructors.
  static const std::string& folder = *[] {
    char name[] = "/tmp/velmora-batch-fuzz-XXXXXX";
    Require(::mkdtemp(name) != nullptr, "cannot make a temporary folder");
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(RealFolder(), ignored);
    });
    return new std::string(name);
  }();
  return folder;
}

// The process's open file descriptors and what they lead to; the listing's
// own descriptor comes and goes with each call.
std::map<std::string, std::string> OpenDescriptors() {
  std::error_code error;
  std::map<std::string, std::string> open;
  for (fs::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
       it.increment(error)) {
    std::error_code gone;
    open[it->path().filename().string()] = fs::read_symlink(it->path(), gone).string();
  }
  Require(!error, "cannot list the open file descriptors");
  return open;
}

void RequireSameDescriptors(const std::map<std::string, std::string>& before) {
  const std::map<std::string, std::string> after = OpenDescriptors();
  if (after.size() == before.size()) return;
  for (const auto& [fd, target] : after) {
    if (before.count(fd) == 0) std::fprintf(stderr, "opened: %s %s\n", fd.c_str(), target.c_str());
  }
  for (const auto& [fd, target] : before) {
    if (after.count(fd) == 0) std::fprintf(stderr, "closed: %s %s\n", fd.c_str(), target.c_str());
  }
  Require(false, "a file left open");
}

// Lays the names of `files` out in the real folder.
void WriteFolder(const MemoryFileSystem& files) {
  for (const auto& [name, bytes] : files.files) {
    if (files.pipes.count(name) != 0) continue;
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    Require(static_cast<bool>(out), "cannot write a file of the batch");
  }
  for (const std::string& name : files.links) {
    Require(::symlink("nowhere", name.c_str()) == 0, "cannot make a link");
  }
  for (const std::string& name : files.directories) {
    Require(::mkdir(name.c_str(), 0777) == 0, "cannot make a directory");
  }
}

// A named pipe and the thread that writes a recording into it once, as
// soon as a reader opens it. Destroyed, it opens the pipe itself if the
// batch never did, so that the writer can finish, and drains it.
class PipeWriter {
 public:
  PipeWriter(const std::string& path, std::vector<std::uint8_t> bytes)
      : path_(path), bytes_(std::move(bytes)) {
    Require(::mkfifo(path.c_str(), 0666) == 0, "cannot make a pipe");
    writer_ = std::thread([this] {
      // A reader that leaves early makes the writes fail with EPIPE; the
      // signal stays blocked, pending on this thread alone.
      sigset_t pipe_signal;
      sigemptyset(&pipe_signal);
      sigaddset(&pipe_signal, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
      started_.store(true);
      const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
      Require(fd >= 0, "cannot open the pipe for writing");
      for (std::size_t done = 0; done < bytes_.size();) {
        const ::ssize_t step = ::write(fd, bytes_.data() + done, bytes_.size() - done);
        if (step <= 0) break;
        done += static_cast<std::size_t>(step);
      }
      ::close(fd);
      finished_.store(true);
    });
    // A new thread's start may open files of the runtime's for a moment:
    // the batch's descriptors are counted only once it runs.
    while (!started_.load()) std::this_thread::yield();
  }
  ~PipeWriter() {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    Require(fd >= 0, "cannot open the pipe for reading");
    // Without waiting: before the writer opens the pipe, and after, when
    // it holds nothing yet, a read has nothing to give.
    std::uint8_t sink[4096];
    while (!finished_.load()) {
      if (::read(fd, sink, sizeof sink) <= 0) std::this_thread::yield();
    }
    writer_.join();
    ::close(fd);
  }
  PipeWriter(const PipeWriter&) = delete;
  PipeWriter& operator=(const PipeWriter&) = delete;

 private:
  std::string path_;
  std::vector<std::uint8_t> bytes_;
  std::atomic<bool> started_{false};
  std::atomic<bool> finished_{false};
  std::thread writer_;
};

// What the real folder holds afterwards, links and directories apart;
// then empties it. Only the batch's own names may be there: a temporary
// file left behind is a finding.
void ReadFolder(const std::set<std::string>& allowed, MemoryFileSystem& after) {
  std::error_code error;
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(RealFolder(), error), end; !error && it != end;
       it.increment(error)) {
    entries.push_back(it->path());
  }
  Require(!error, "cannot list the folder");
  for (const fs::path& path : entries) {
    const std::string name = path.string();
    Require(allowed.count(name) != 0, "a name left in the folder that the batch does not own");
    const fs::file_status status = fs::symlink_status(path, error);
    Require(!error, "cannot examine a name in the folder");
    if (fs::is_symlink(status)) {
      after.links.insert(name);
    } else if (fs::is_fifo(status)) {
      after.pipes.insert(name);
    } else if (fs::is_directory(status)) {
      after.directories.insert(name);
    } else {
      Require(fs::is_regular_file(status), "a name in the folder that is no file");
      std::ifstream in(name, std::ios::binary);
      after.files[name].assign(std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>());
      Require(!in.bad(), "cannot read a file of the folder");
    }
    fs::remove_all(path, error);
    Require(!error, "cannot empty the folder");
  }
}

// A stand-in that no conversion writes: a name that had it and holds
// something else afterwards was replaced.
const std::vector<std::uint8_t> kOldOutput = {'o', 'l', 'd'};

// What a run of a batch leaves and says.
struct Outcome {
  BatchResult batch;
  std::map<std::string, std::vector<std::uint8_t>> files;
  std::set<std::string> links;
  std::vector<std::string> shown;
  std::vector<std::string> asked;
};

Outcome RunBatch(const std::uint8_t* data, MemoryFileSystem files,
                 const std::vector<std::string>& inputs, const std::vector<std::string>& selected,
                 bool real, int jobs);

void Run(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader || size > kMaxInput) return;
  static constexpr const char* kExtensions[4] = {".hbx", ".hby", ".hbz", ".dat"};
  const std::size_t count = 1 + (data[1] & 3);
  const std::uint8_t* recordings = data + kHeader;
  const std::size_t length = size - kHeader;
  const bool real = (data[7] & 0xF0) == 0xF0;
  const std::string folder = real ? RealFolder() : "d";

  // The memory's files, or the plan of the real folder.
  MemoryFileSystem files;
  if (!real) {
    if ((data[0] & 0x08) != 0) files.faults.fail_create = true;
    if ((data[0] & 0x10) != 0) files.faults.fail_sync = true;
    if ((data[0] & 0x20) != 0) files.faults.fail_rename = true;
    if ((data[0] & 0x40) != 0) files.faults.fail_folder_sync = true;
    if ((data[0] & 0x80) != 0) files.faults.write_limit = 64u * data[3];
    if ((data[1] & 0x08) != 0) files.faults.read_limit = 64u * data[4];
  }

  std::vector<std::string> selected;
  std::vector<std::string> inputs;
  const std::size_t step = length / count;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t stem = ((data[7] >> i) & 1) != 0 ? 0 : i;
    std::string name = folder;
    name += "/rec";
    name += std::to_string(stem);
    name += kExtensions[(data[5] >> (2 * i)) & 3];
    if (std::find(inputs.begin(), inputs.end(), name) != inputs.end()) name += ".hbx";
    const std::size_t from = i * step;
    const std::size_t n = i + 1 == count ? length - from : step;
    files.files[name].assign(recordings + from, recordings + from + n);
    if (i == 0 && (data[1] & 0x10) != 0) files.pipes.insert(name);
    inputs.push_back(name);
    selected.push_back(name);
    const std::string output = OutputPathFor(name);
    // A real name is one thing at a time: the first entry to plan it wins.
    const bool planned =
        real && (files.links.count(output) != 0 || files.directories.count(output) != 0);
    switch (planned ? 0 : (data[6] >> (2 * i)) & 3) {
      case 1:
        if (files.files.count(output) == 0) files.files[output] = kOldOutput;
        break;
      case 2:
        if (files.files.count(output) == 0) files.links.insert(output);
        break;
      case 3:
        if (files.files.count(output) == 0) files.directories.insert(output);
        break;
      default:
        break;
    }
  }
  if ((data[1] & 0x04) != 0 && !(real && !files.pipes.empty())) {
    selected.push_back(selected.front());
  }

  const int jobs = 1 + (data[2] >> 6);
  const Outcome one = RunBatch(data, files, inputs, selected, real, 1);
  if (jobs == 1) return;
  const Outcome many = RunBatch(data, files, inputs, selected, real, jobs);
  if (files.faults.write_limit) return;
  Require(many.files == one.files, "jobs wrote other files than one job");
  Require(many.links == one.links, "jobs left other links than one job");
  Require(many.shown == one.shown, "jobs showed other messages than one job");
  Require(many.asked == one.asked, "jobs asked other questions than one job");
  const BatchResult& a = one.batch;
  const BatchResult& b = many.batch;
  Require(a.completed == b.completed && a.stopped == b.stopped &&
              a.discarded_output == b.discarded_output && a.FilesConverted == b.FilesConverted &&
              a.MeasurementCount == b.MeasurementCount &&
              a.ChecksumErrorCount == b.ChecksumErrorCount && a.CurrentPath == b.CurrentPath &&
              a.OutputPath == b.OutputPath && a.LastBeams == b.LastBeams &&
              a.LastCells == b.LastCells && a.MeasurementsText == b.MeasurementsText &&
              a.ChecksumErrorsText == b.ChecksumErrorsText,
          "jobs counted otherwise than one job");
}

// One run of the planned batch over a copy of `files` (or the real folder
// laid out from it) with `jobs`, checked on its own.
Outcome RunBatch(const std::uint8_t* data, MemoryFileSystem files,
                 const std::vector<std::string>& inputs, const std::vector<std::string>& selected,
                 bool real, int jobs) {
  const std::map<std::string, std::vector<std::uint8_t>> before = files.files;
  std::map<std::string, std::string> descriptors;
  std::optional<PipeWriter> pipe;
  if (real) {
    WriteFolder(files);
    if (!files.pipes.empty()) pipe.emplace(*files.pipes.begin(), files.files[*files.pipes.begin()]);
    descriptors = OpenDescriptors();
  }

  ScriptedPrompt prompt(data[2]);
  StopSignal stop;
  StopAtFile observer(stop, (data[1] >> 5) - 1);
  LocalFiles local(&stop);
  Converter converter(prompt, real ? static_cast<FileSystem&>(local) : files);
  ConversionOptions options;
  options.jobs = jobs;
  options.ChecksumControl = (data[0] & 1) != 0;
  options.DownOrientation = ((data[0] >> 1) & 1) != 0;
  options.AppendFiles = ((data[0] >> 2) & 1) != 0;
  converter.SetOptions(options);
  converter.SetObserver(&observer);
  converter.SetStopSignal(&stop);
  const BatchResult batch = converter.ConvertSelected(selected);
  const bool completed = batch.completed;

  if (real) {
    // The writer may still hold the pipe open until it is done.
    pipe.reset();
    RequireSameDescriptors(descriptors);
    std::set<std::string> allowed;
    for (const std::string& name : inputs) {
      allowed.insert(name);
      allowed.insert(OutputPathFor(name));
    }
    MemoryFileSystem after;
    ReadFolder(allowed, after);
    Require(after.directories == files.directories, "a directory replaced or made");
    Require(after.pipes == files.pipes, "a pipe replaced or made");
    // A pipe's bytes are gone once read: it holds its recording still.
    for (const std::string& name : files.pipes) after.files[name] = files.files[name];
    for (const std::string& link : after.links) {
      Require(files.links.count(link) != 0, "a link made");
    }
    files.files = std::move(after.files);
  }
  Require(files.OpenOutputs() == 0, "an output left open");
  Require(observer.started == 1 && observer.ended == 1, "the observer's start and end");
  Require(!completed || !batch.stopped, "a stopped batch that completed");
  Require(batch.FilesConverted >= 0 &&
              static_cast<std::size_t>(batch.FilesConverted) <= selected.size(),
          "files converted out of range");
  Require(batch.ChecksumErrorCount >= 0, "a negative checksum error count");
  if (!options.ChecksumControl) {
    Require(batch.ChecksumErrorCount == 0, "checksum errors counted without checksum control");
  }

  // Recordings are never written; every other name that changed holds a
  // whole converted file, and together they hold what was counted.
  std::size_t records = 0;
  std::size_t changed = 0;
  for (const auto& [name, bytes] : files.files) {
    const auto old = before.find(name);
    const bool is_input = std::find(inputs.begin(), inputs.end(), name) != inputs.end();
    if (is_input) {
      Require(old != before.end() && old->second == bytes, "a recording was changed");
      continue;
    }
    if (old != before.end() && old->second == bytes) continue;
    Require(name.size() > 4 && name.compare(name.size() - 4, 4, ".adp") == 0,
            "a name written that is no output");
    ++changed;
    // An appended recording is matched by its setup's beams and cells, while
    // its records take their cells from the model of its own blocks: they
    // need not have the shape of the first recording's headers. The headers
    // come with the first profile of the first recording: when it has none,
    // the appended records stand alone.
    const bool append = options.AppendFiles;
    const bool headers = !append || (!bytes.empty() && bytes[0] == 0x10);
    records += fuzz::CheckProfileFile(bytes, headers, batch.MeasurementCount, !append);
  }
  for (const auto& [name, bytes] : before) {
    Require(files.files.count(name) != 0, "a file vanished");
  }
  if (files.faults.fail_create || files.faults.fail_sync || files.faults.fail_rename) {
    Require(changed == 0, "an output took its name although its commit failed");
  }
  if (changed == 0) {
    Require(batch.MeasurementCount == 0 && batch.FilesConverted == 0,
            "counts for nothing committed");
  }
  Require(records <= batch.MeasurementCount, "more records than measurements");
  return {batch, std::move(files.files), std::move(files.links), std::move(prompt.shown),
          std::move(prompt.asked)};
}

}  // namespace
}  // namespace velmora

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velmora::Run(data, size);
  return 0;
}
