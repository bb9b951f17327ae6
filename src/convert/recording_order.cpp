/*
 * Orders recordings by a merge sort whose comparison goes to the files: each one opens the two
 * paths afresh and reads only the head of each, and no time is kept between comparisons. The sort
 * itself works on positions, so the same routine serves entries of any kind, and the path strings
 * move once, after the order is settled.
 */
#include "convert/recording_order.h"

#include <algorithm>
#include <array>

#include "convert/messages.h"
#include "format/recording_format.h"

namespace velmora {
namespace {

constexpr std::size_t kProbeSize = kConfigBlocksSize + 20;  // 804

// A source may hand over fewer bytes than asked, so this reads on until n are there or a read
// gives 0. A count below n can mean the end or a failure; the caller tells them apart by Error().
std::size_t ReadFully(ByteSource& source, std::uint8_t* dst, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    const std::size_t step = source.Read(dst + got, n - got);
    if (step == 0) break;
    got += step;
  }
  return got;
}

}  // namespace

std::optional<double> FirstProfileTime(ByteSource& recording, bool& data_missing) {
  std::array<std::uint8_t, kProbeSize> probe{};
  data_missing = ReadFully(recording, probe.data(), probe.size()) < probe.size();
  if (data_missing) return std::nullopt;
  // The time stamp must end within the 20 bytes probed after the blocks.
  const std::uint8_t* first = probe.data() + kConfigBlocksSize;
  if (first[0] != kSyncByte || !IsProfileId(first[1])) return std::nullopt;
  return BcdDateTimeValue(ReadBcdDateTime(first + profile_in::kTime));
}

std::int32_t CompareRecordings(const std::string& first, const std::string& second, Prompt& prompt,
                               FileSystem& files) {
  double times[2] = {0.0, 0.0};
  const std::string* paths[2] = {&first, &second};
  for (int k = 0; k < 2; ++k) {
    int error = 0;
    const std::unique_ptr<ByteSource> file = files.OpenRead(*paths[k], error);
    if (!file) {
      prompt.ShowFailure(messages::kUnableToOpen + *paths[k], error);
      return 0;
    }
    // Reading a pipe or a device would take what the conversion needs: it
    // keeps its place, as a recording without a readable time does.
    if (!file->IsRegular()) return 0;
    bool data_missing = false;
    const std::optional<double> time = FirstProfileTime(*file, data_missing);
    // Checked before data_missing, since a failed read also comes up short and would be reported
    // as missing data.
    if (file->Error() != 0) {
      prompt.ShowFailure(messages::kUnableToRead + *paths[k], file->Error());
      return 0;
    }
    if (data_missing) {
      prompt.ShowMessage(messages::kDataMissing + *paths[k]);
      return 0;
    }
    if (!time) return 0;
    times[k] = *time;
  }
  return times[0] < times[1] ? -1 : 1;
}

std::vector<std::size_t> StableOrder(
    std::size_t n, const std::function<bool(std::size_t, std::size_t)>& goes_before) {
  std::vector<std::size_t> order(n), scratch(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  // Runs double in each pass: for n = 5 the widths are 1, 2 and 4. At width 2 the last run starts
  // at 4 with mid = hi = 5, so it is copied unmerged.
  for (std::size_t width = 1; width < n; width *= 2) {
    for (std::size_t lo = 0; lo < n; lo += 2 * width) {
      const std::size_t mid = std::min(lo + width, n);
      const std::size_t hi = std::min(lo + 2 * width, n);
      std::size_t i = lo, j = mid, out = lo;
      // An entry of the right run moves ahead only when it goes before.
      while (i < mid && j < hi) {
        scratch[out++] = goes_before(order[j], order[i]) ? order[j++] : order[i++];
      }
      while (i < mid) scratch[out++] = order[i++];
      while (j < hi) scratch[out++] = order[j++];
    }
    order.swap(scratch);
  }
  return order;
}

void SortStable(std::vector<std::string>& entries,
                const std::function<bool(const std::string&, const std::string&)>& goes_before) {
  const std::vector<std::size_t> order = StableOrder(
      entries.size(),
      [&](std::size_t a, std::size_t b) { return goes_before(entries[a], entries[b]); });
  std::vector<std::string> sorted;
  sorted.reserve(entries.size());
  // Moving is left until now because goes_before reads the entries by position; each position
  // occurs once in the order.
  for (const std::size_t i : order) sorted.push_back(std::move(entries[i]));
  entries.swap(sorted);
}

void SortChronologically(std::vector<std::string>& paths, Prompt& prompt, FileSystem& files) {
  SortStable(paths, [&](const std::string& a, const std::string& b) {
    // Both 0 and 1 count as not before, so recordings that tie or cannot be compared are not
    // swapped by that comparison.
    return CompareRecordings(a, b, prompt, files) < 0;
  });
}

}  // namespace velmora
