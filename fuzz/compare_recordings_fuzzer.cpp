// Fuzzes the chronological order of recordings. Input layout:
//   bytes 0-1  split (little-endian, modulo the data size + 1): recording
//              "a" is the data before it, "b" the data after
//   byte 2     bits 0-2: the sorted file list is the data cut into 2 to 9
//              equal pieces; bit 3: the list also names a file that cannot
//              be opened; bit 4: it names the first piece twice
//   byte 3     0 to 255 entries for the plain SortStable runs
//   the rest   the data
// Besides the sanitizers, the harness checks the comparison against the
// first profile times and the sorts against std::stable_sort.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "convert/recording_order.h"
#include "format/recording_format.h"
#include "platform/byte_stream.h"
#include "platform/file_system.h"
#include "platform/prompt.h"

namespace velmora {
namespace {

constexpr std::size_t kMaxInput = std::size_t{1} << 20;
// What FirstProfileTime reads: the configuration blocks and a record frame.
constexpr std::size_t kProbeSize = kConfigBlocksSize + 20;

void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "compare_recordings_fuzzer: %s\n", what);
  std::abort();
}

class CountingPrompt final : public Prompt {
 public:
  void ShowMessage(const std::string& /*text*/) override { ++messages; }
  bool AskYesNo(const std::string& /*question*/) override { return false; }
  int messages = 0;
};

// A MemorySource that shares ownership of its bytes, so that it stays valid
// whatever happens to the file system that opened it.
class SharedMemorySource final : public ByteSource {
 public:
  explicit SharedMemorySource(std::shared_ptr<const std::vector<std::uint8_t>> bytes)
      : bytes_(std::move(bytes)), source_(*bytes_) {}
  std::size_t Read(std::uint8_t* dst, std::size_t n) override { return source_.Read(dst, n); }
  bool Seek(std::uint64_t offset) override { return source_.Seek(offset); }
  std::optional<std::uint64_t> Size() const override { return source_.Size(); }

 private:
  std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
  MemorySource source_;
};

// Read-only files held in memory; any other name cannot be opened.
class ReadOnlyFiles final : public FileSystem {
 public:
  void Add(const std::string& path, const std::uint8_t* data, std::size_t size) {
    files_[path] = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
  }
  std::unique_ptr<ByteSource> OpenRead(const std::string& path, int& error) override {
    const auto it = files_.find(path);
    if (it == files_.end()) {
      error = ENOENT;
      return nullptr;
    }
    return std::make_unique<SharedMemorySource>(it->second);
  }
  std::unique_ptr<OutputFile> CreateOutput(const std::string& /*path*/, IoPool* /*pool*/,
                                           int& error) override {
    error = EROFS;
    return nullptr;
  }
  EntryKind Examine(const std::string& path) override {
    return files_.count(path) != 0 ? EntryKind::kRegular : EntryKind::kMissing;
  }
  bool SameFile(const std::string& /*a*/, const std::string& /*b*/) override { return false; }
  bool SameEntry(const std::string& /*a*/, const std::string& /*b*/) override { return false; }

 private:
  std::map<std::string, std::shared_ptr<const std::vector<std::uint8_t>>> files_;
};

// FirstProfileTime of a buffer, with the checks that hold for any bytes.
std::optional<double> TimeOf(const std::uint8_t* data, std::size_t size) {
  MemorySource source(data, size);
  bool data_missing = false;
  const std::optional<double> time = FirstProfileTime(source, data_missing);
  Require(data_missing == (size < kProbeSize), "data_missing disagrees with the size");
  Require(!data_missing || !time, "a time from missing data");
  // A NaN would make the order depend on the comparison's direction.
  Require(!time || !std::isnan(*time), "a NaN profile time");
  return time;
}

std::int32_t Expected(const std::optional<double>& first, const std::optional<double>& second) {
  if (!first || !second) return 0;
  return *first < *second ? -1 : 1;
}

bool SamePaths(std::vector<std::string> a, std::vector<std::string> b) {
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return a == b;
}

void CheckCompare(const std::uint8_t* data, std::size_t size, std::size_t split) {
  const std::optional<double> ta = TimeOf(data, split);
  const std::optional<double> tb = TimeOf(data + split, size - split);
  ReadOnlyFiles files;
  files.Add("a", data, split);
  files.Add("b", data + split, size - split);
  CountingPrompt prompt;
  Require(CompareRecordings("a", "b", prompt, files) == Expected(ta, tb), "compare a, b");
  Require(CompareRecordings("b", "a", prompt, files) == Expected(tb, ta), "compare b, a");
  Require(CompareRecordings("a", "a", prompt, files) == Expected(ta, ta), "compare a, a");

  // An unreadable file is reported on every comparison that opens it.
  const int before = prompt.messages;
  Require(CompareRecordings("missing", "a", prompt, files) == 0, "compare with unreadable");
  Require(prompt.messages == before + 1, "unreadable file not reported");
}

// A name of a prefix and a number, appended rather than concatenated: GCC 12
// at -O3 misreads "p" + std::to_string(k) as an overlapping copy.
std::string Name(const char* prefix, std::size_t number) {
  std::string name(prefix);
  name += std::to_string(number);
  return name;
}

// The file list as the dialog sorts it: pieces of the data, maybe an
// unreadable name and a repeated one.
void CheckSortChronologically(const std::uint8_t* data, std::size_t size, std::uint8_t control) {
  const std::size_t pieces = 2 + (control & 7);
  ReadOnlyFiles files;
  std::vector<std::string> paths;
  std::vector<std::optional<double>> times;
  const std::size_t step = size / pieces;
  for (std::size_t k = 0; k < pieces; ++k) {
    const std::size_t from = k * step;
    const std::size_t n = k + 1 == pieces ? size - from : step;
    paths.push_back(Name("p", k));
    files.Add(paths.back(), data + from, n);
    times.push_back(TimeOf(data + from, n));
  }
  bool all_comparable =
      std::all_of(times.begin(), times.end(), [](const auto& t) { return t.has_value(); });
  if ((control & 0x08) != 0) {
    paths.push_back("missing");
    times.push_back(std::nullopt);
    all_comparable = false;
  }
  if ((control & 0x10) != 0) {
    paths.push_back(paths.front());
    times.push_back(times.front());
  }

  CountingPrompt prompt;
  std::vector<std::string> sorted = paths;
  SortChronologically(sorted, prompt, files);
  Require(SamePaths(sorted, paths), "SortChronologically lost or duplicated entries");
  if (!all_comparable) return;

  // With every time known the order is a strict weak one: by time, equal
  // times keeping their places.
  std::vector<std::size_t> order(paths.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t x, std::size_t y) { return *times[x] < *times[y]; });
  for (std::size_t i = 0; i < order.size(); ++i) {
    Require(sorted[i] == paths[order[i]], "SortChronologically out of order");
  }
}

// SortStable with a relation read from the data, which need be no ordering
// at all, and with 4-bit keys read from it, which must give the one stable
// order by key: the entries taken bucket by bucket.
void CheckSortStable(const std::uint8_t* data, std::size_t size, std::size_t count) {
  if (size == 0) return;
  // Each entry's one character is its index, so that the relations find it
  // without parsing: they run some thousand times per input.
  std::vector<std::string> entries;
  for (std::size_t i = 0; i < count; ++i) entries.emplace_back(1, static_cast<char>(i));
  auto index_of = [](const std::string& entry) {
    return std::size_t{static_cast<unsigned char>(entry[0])};
  };

  std::vector<std::string> arbitrary = entries;
  SortStable(arbitrary, [&](const std::string& x, const std::string& y) {
    const std::size_t bit = index_of(x) * count + index_of(y);
    return ((data[(bit / 8) % size] >> (bit % 8)) & 1) != 0;
  });
  // Every index once: the cheap way to see nothing was lost or duplicated.
  Require(arbitrary.size() == count, "SortStable changed the number of entries");
  bool seen[256] = {};
  for (const std::string& entry : arbitrary) {
    Require(entry.size() == 1 && !seen[index_of(entry)], "SortStable lost or duplicated entries");
    seen[index_of(entry)] = true;
  }

  auto key = [&](const std::string& entry) { return data[index_of(entry) % size] & 0x0F; };
  std::vector<std::string> sorted = entries;
  SortStable(sorted, [&](const std::string& x, const std::string& y) { return key(x) < key(y); });
  std::vector<std::string> buckets[16];
  for (const std::string& entry : entries) buckets[key(entry)].push_back(entry);
  std::vector<std::string> expected;
  for (const auto& bucket : buckets) expected.insert(expected.end(), bucket.begin(), bucket.end());
  Require(sorted == expected, "SortStable is no stable sort by key");
}

void Run(const std::uint8_t* input, std::size_t input_size) {
  constexpr std::size_t kHeader = 4;
  if (input_size < kHeader || input_size > kMaxInput) return;
  const std::uint8_t* data = input + kHeader;
  const std::size_t size = input_size - kHeader;
  const std::size_t split = (input[0] | (std::size_t{input[1]} << 8)) % (size + 1);

  CheckCompare(data, size, split);
  CheckSortChronologically(data, size, input[2]);
  CheckSortStable(data, size, input[3]);
}

}  // namespace
}  // namespace velmora

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velmora::Run(data, size);
  return 0;
}
