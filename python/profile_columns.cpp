#include "profile_columns.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <limits>
#include <new>
#include <sstream>

#include "cli/message_output.h"
#include "convert/messages.h"
#include "convert/open_profiles.h"
#include "platform/file_system.h"

namespace velmora::python {
namespace {

constexpr std::int64_t kNotATime = std::numeric_limits<std::int64_t>::min();

std::string FailureText(const std::string& message, int system_error) {
  std::ostringstream text;
  cli::PrintFailure(text, message, system_error);
  std::string shown = text.str();
  while (!shown.empty() && shown.back() == '\n') shown.pop_back();
  return shown;
}

// Profiles that `bytes` of converted records hold, at least 1.
std::size_t ProfilesIn(std::uint64_t bytes, std::size_t beams, std::size_t cells) {
  return static_cast<std::size_t>(bytes / ProfileRecordLength(beams, cells)) + 1;
}

// Profiles added at least when the columns grow: a pipe or an estimate of
// 1 must not grow by nothing.
constexpr std::size_t kMinimumGrowth = 1024;

// Reads every profile; the columns are sized from `expected` profiles and
// double when that was too few.
void ReadAll(ProfileFileReader& reader, std::size_t expected, const StopSignal& stop,
             ReadResult& result) {
  result.columns = std::make_unique<ProfileColumns>(reader.Beams(), reader.Cells());
  ProfileColumns& columns = *result.columns;
  columns.Reserve(expected);
  while (const ProfileRecordView* record = reader.Next()) {
    if (columns.count == columns.capacity) {
      columns.Reserve(2 * columns.capacity + kMinimumGrowth);
    }
    columns.Append(*record);
    if (stop.Requested()) {
      result.stopped = true;
      break;
    }
  }
  // A stop may also have ended a read that waited, which then looks like
  // the end of the data.
  if (stop.Requested()) result.stopped = true;
  columns.Shrink();
  result.problems = reader.Problems();
}

std::uint64_t FileSize(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return 0;
  return static_cast<std::uint64_t>(status.st_size);
}

// Columns of hundreds of MiB are filled once, front to back: in pages of
// 2 MiB the kernel clears and maps them with a 512th of the faults. A hint
// only; where the kernel has none, nothing changes.
void AskForHugePages(void* block, std::size_t bytes) {
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  if (bytes < 2 * kHuge) return;
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t first = (start + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t last = (start + bytes) & ~(kHuge - 1);
  if (last > first) {
    (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
}

}  // namespace

template <typename T>
void Column<T>::Resize(std::size_t profiles) {
  // Never a block of 0 bytes: realloc may then free and return null.
  std::size_t elements = profiles;
  if (width_ != 0 && elements > std::numeric_limits<std::size_t>::max() / sizeof(T) / width_) {
    throw std::bad_alloc();
  }
  elements = std::max<std::size_t>(elements * width_, 1);
  void* grown = std::realloc(data_.get(), elements * sizeof(T));
  if (grown == nullptr) throw std::bad_alloc();
  (void)data_.release();
  data_.reset(static_cast<T*>(grown));
  AskForHugePages(grown, elements * sizeof(T));
}

void ProfileColumns::Reserve(std::size_t profiles) {
  profiles = std::max(profiles, count);
  time.Resize(profiles);
  measurement.Resize(profiles);
  word41.Resize(profiles);
  word43.Resize(profiles);
  word45.Resize(profiles);
  word47.Resize(profiles);
  word58.Resize(profiles);
  value49.Resize(profiles);
  velocity.Resize(profiles);
  byte_array_a.Resize(profiles);
  byte_array_b.Resize(profiles);
  capacity = profiles;
}

void ProfileColumns::Append(const ProfileRecordView& r) {
  const std::size_t i = count;
  const std::optional<std::int64_t> seconds = SecondsSince1970(r.time);
  *time.Row(i) = seconds ? *seconds : kNotATime;
  *measurement.Row(i) = r.measurement;
  *word41.Row(i) = r.word41;
  *word43.Row(i) = r.word43;
  *word45.Row(i) = r.word45;
  *word47.Row(i) = r.word47;
  *word58.Row(i) = r.word58;
  *value49.Row(i) = r.value49;
  std::copy(r.velocity.begin(), r.velocity.end(), velocity.Row(i));
  std::copy(r.byte_array_a.begin(), r.byte_array_a.end(), byte_array_a.Row(i));
  std::copy(r.byte_array_b.begin(), r.byte_array_b.end(), byte_array_b.Row(i));
  ++count;
}

ReadResult ReadProfiles(const std::string& path, bool checksum_control, bool down_orientation,
                        const StopSignal& stop) {
  ReadResult result;
  // A converted file that is a pipe stops waiting at the stop; a
  // recording's conversion looks at it between records.
  LocalFiles stoppable(&stop);
  const std::unique_ptr<OpenedProfiles> profiles =
      OpenProfiles(path, {checksum_control, down_orientation},
                   IsRecordingPath(path) ? LocalFileSystem() : stoppable);
  ProfileFileReader* reader = profiles->Reader();
  if (reader == nullptr) {
    for (const ShownMessage& m : profiles->TakeMessages()) {
      if (!result.error) result.error = FailureText(m.text, m.system_error);
    }
    return result;
  }
  const ProfileHeaders* headers = reader->Headers();
  if (headers != nullptr) result.headers = *headers;
  std::size_t expected = 0;
  if (profiles->IsRecording()) {
    // A converted profile is up to half as long again as the record it
    // comes from. Room that is never filled is never touched, so it costs
    // address space only, and the columns give it back at the end.
    expected = 2 * ProfilesIn(FileSize(path), reader->Beams(), reader->Cells());
  } else {
    // Intact, the file holds exactly this many records.
    const std::uint64_t size = profiles->Size().value_or(0);
    expected = ProfilesIn(size > kHeaderBlocksSize ? size - kHeaderBlocksSize : 0, reader->Beams(),
                          reader->Cells());
  }
  ReadAll(*reader, expected, stop, result);
  if (result.stopped) return result;  // a conversion is stopped as it is left
  const ProfilesEnd end = profiles->Finish();
  for (const ShownMessage& m : end.messages) {
    if (m.failure && !result.error) result.error = FailureText(m.text, m.system_error);
    result.messages.push_back(m.text);
  }
  if (end.cut && !result.error) {
    result.error = FailureText(std::string(messages::kUnableToRead) + path, 0);
  }
  return result;
}

}  // namespace velmora::python
