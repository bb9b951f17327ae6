// Fuzzes a whole batch: Converter::ConvertSelected over files in memory,
// with failures, scripted answers, a stop and appending. Input layout:
//   byte 0  bit 0 checksum control, bit 1 down, bit 2 append; bits 3-6 make
//           creating, syncing, renaming, syncing the folder fail; bit 7
//           limits the bytes written to 64 x byte 3
//   byte 1  bits 0-1: 1 to 4 recordings; bit 2: the first is selected again
//           at the end; bit 3: reads fail past 64 x byte 4; bit 4: the
//           first recording is a pipe; bits 5-7: a stop when file (value
//           - 1) starts, 0 for none
//   byte 2  the answers to the replace questions, one bit each in turn
//   byte 3  write limit; byte 4 read limit
//   byte 5  per recording, 2 bits: its extension .hbx, .hby, .hbz, .dat
//   byte 6  per recording, 2 bits: the name its output has already: none, a
//           file, a link, a directory
//   byte 7  per recording, 1 bit: its name's stem is that of the first, so
//           that two entries share one output name
//   the rest  the data, cut into equal pieces, one per recording
// Besides the sanitizers, the harness checks that no output is torn: each
// name holds either what it held before or a whole converted file that
// this batch wrote; that no output is left open; and that the counters
// agree with what was committed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "convert/converter.h"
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

class ScriptedPrompt final : public Prompt {
 public:
  explicit ScriptedPrompt(std::uint8_t answers) : answers_(answers) {}
  void ShowMessage(const std::string& /*text*/) override { ++messages; }
  bool AskYesNo(const std::string& /*question*/) override {
    const bool yes = asked < 8 && ((answers_ >> asked) & 1) != 0;
    ++asked;
    return yes;
  }
  int messages = 0;
  int asked = 0;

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

// A stand-in that no conversion writes: a name that had it and holds
// something else afterwards was replaced.
const std::vector<std::uint8_t> kOldOutput = {'o', 'l', 'd'};

void Run(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader || size > kMaxInput) return;
  static constexpr const char* kExtensions[4] = {".hbx", ".hby", ".hbz", ".dat"};
  const std::size_t count = 1 + (data[1] & 3);
  const std::uint8_t* recordings = data + kHeader;
  const std::size_t length = size - kHeader;

  MemoryFileSystem files;
  if ((data[0] & 0x08) != 0) files.faults.fail_create = true;
  if ((data[0] & 0x10) != 0) files.faults.fail_sync = true;
  if ((data[0] & 0x20) != 0) files.faults.fail_rename = true;
  if ((data[0] & 0x40) != 0) files.faults.fail_folder_sync = true;
  if ((data[0] & 0x80) != 0) files.faults.write_limit = 64u * data[3];
  if ((data[1] & 0x08) != 0) files.faults.read_limit = 64u * data[4];

  std::vector<std::string> selected;
  std::vector<std::string> inputs;
  const std::size_t step = length / count;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t stem = ((data[7] >> i) & 1) != 0 ? 0 : i;
    const std::string base = "d/rec" + std::to_string(stem);
    std::string name = base;
    name += kExtensions[(data[5] >> (2 * i)) & 3];
    if (std::find(inputs.begin(), inputs.end(), name) != inputs.end()) name += ".hbx";
    const std::size_t from = i * step;
    const std::size_t n = i + 1 == count ? length - from : step;
    files.files[name].assign(recordings + from, recordings + from + n);
    if (i == 0 && (data[1] & 0x10) != 0) files.pipes.insert(name);
    inputs.push_back(name);
    selected.push_back(name);
    const std::string output = OutputPathFor(name);
    switch ((data[6] >> (2 * i)) & 3) {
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
  if ((data[1] & 0x04) != 0) selected.push_back(selected.front());
  const std::map<std::string, std::vector<std::uint8_t>> before = files.files;

  ScriptedPrompt prompt(data[2]);
  ScopedPrompt scoped(prompt);
  StopSignal stop;
  StopAtFile observer(stop, (data[1] >> 5) - 1);
  Converter converter(prompt, files);
  converter.ChecksumControl = data[0] & 1;
  converter.DownOrientation = (data[0] >> 1) & 1;
  converter.AppendFiles = (data[0] >> 2) & 1;
  converter.SetObserver(&observer);
  converter.SetStopSignal(&stop);
  const bool completed = converter.ConvertSelected(selected);

  Require(files.OpenOutputs() == 0, "an output left open");
  Require(observer.started == 1 && observer.ended == 1, "the observer's start and end");
  Require(!completed || !converter.Stopped(), "a stopped batch that completed");
  Require(converter.FilesConverted >= 0 &&
              static_cast<std::size_t>(converter.FilesConverted) <= selected.size(),
          "files converted out of range");
  Require(converter.ChecksumErrorCount >= 0, "a negative checksum error count");
  if (converter.ChecksumControl == 0) {
    Require(converter.ChecksumErrorCount == 0, "checksum errors counted without checksum control");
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
    const bool append = converter.AppendFiles != 0;
    const bool headers = !append || (!bytes.empty() && bytes[0] == 0x10);
    records += fuzz::CheckProfileFile(bytes, headers, converter.MeasurementCount, !append);
  }
  for (const auto& [name, bytes] : before) {
    Require(files.files.count(name) != 0, "a file vanished");
  }
  if (files.faults.fail_create || files.faults.fail_sync || files.faults.fail_rename) {
    Require(changed == 0, "an output took its name although its commit failed");
  }
  if (changed == 0) {
    Require(converter.MeasurementCount == 0 && converter.FilesConverted == 0,
            "counts for nothing committed");
  }
  Require(records <= converter.MeasurementCount, "more records than measurements");
}

}  // namespace
}  // namespace velmora

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velmora::Run(data, size);
  return 0;
}
