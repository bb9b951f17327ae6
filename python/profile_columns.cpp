#include "profile_columns.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <new>
#include <string>

#include "cli/message_output.h"
#include "convert/messages.h"
#include "convert/open_profiles.h"
#include "platform/file_system.h"

namespace velmora::python {
namespace {

constexpr std::int64_t kNotATime = std::numeric_limits<std::int64_t>::min();

// Profiles that `bytes` of converted records hold, at least 1.
std::size_t ProfilesIn(std::uint64_t bytes, std::size_t beams, std::size_t cells) {
  return static_cast<std::size_t>(bytes / ProfileRecordLength(beams, cells)) + 1;
}

// Profiles added at least when the columns grow: a pipe or an estimate of
// 1 must not grow by nothing.
constexpr std::size_t kMinimumGrowth = 1024;

// The machine's memory: the columns never ask for more at once, whatever
// a file's size says (a sparse or damaged file of terabytes may hold no
// profile at all).
std::size_t PhysicalMemory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page <= 0) return std::numeric_limits<std::size_t>::max();
  const auto total = static_cast<std::size_t>(pages);
  const auto bytes = static_cast<std::size_t>(page);
  return total > std::numeric_limits<std::size_t>::max() / bytes
             ? std::numeric_limits<std::size_t>::max()
             : total * bytes;
}

// Room for `wanted` profiles or, where the system gives less, as much as
// it gives down to `least`; false when not even that fits.
bool ReserveAsMuch(ProfileColumns& columns, std::size_t least, std::size_t wanted) {
  for (;;) {
    try {
      columns.Reserve(wanted);
      return true;
    } catch (const std::bad_alloc&) {
    }
    if (wanted <= least) return false;
    wanted = least + (wanted - least) / 2;
  }
}

// The failure of columns that could not get room, naming the size.
std::string OutOfMemoryText(const std::string& path, std::size_t profiles,
                            std::size_t profile_bytes) {
  std::string text = cli::FailureText(messages::kUnableToRead + path, ENOMEM);
  text += " (arrays of ";
  if (profiles > std::numeric_limits<std::size_t>::max() / profile_bytes) {
    text += "more than " + std::to_string(std::numeric_limits<std::size_t>::max());
  } else {
    text += std::to_string(profiles * profile_bytes);
  }
  text += " bytes, for " + std::to_string(profiles) + " profiles)";
  return text;
}

// Reads every profile; the columns are sized from `expected` profiles, as
// far as the machine's memory and the system allow, and double when that
// was too few. Sized once rather than grown from small: realloc moves a
// growing block to a new address, where it loses its huge pages. Columns
// that cannot get room end the read with an error naming their size.
void ReadAll(const std::string& path, ProfileFileReader& reader, std::size_t expected,
             const StopSignal& stop, ReadResult& result) {
  result.columns = std::make_unique<ProfileColumns>(reader.Beams(), reader.Cells());
  ProfileColumns& columns = *result.columns;
  const std::size_t profile_bytes = std::max<std::size_t>(columns.ProfileBytes(), 1);
  auto reserve = [&](std::size_t least, std::size_t wanted) {
    if (ReserveAsMuch(columns, least, wanted)) return true;
    result.error = OutOfMemoryText(path, least, profile_bytes);
    result.error_number = ENOMEM;
    result.columns.reset();
    return false;
  };
  const std::size_t room =
      std::min(expected, std::max<std::size_t>(PhysicalMemory() / profile_bytes, 1));
  if (!reserve(std::min(room, kMinimumGrowth), room)) return;
  while (const ProfileRecordView* record = reader.Next()) {
    if (columns.count == columns.capacity &&
        !reserve(columns.capacity + kMinimumGrowth, 2 * columns.capacity + kMinimumGrowth)) {
      return;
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
  // Gives back the room beyond the profiles.
  if (!reserve(columns.count, columns.count)) return;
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

void Column::Resize(std::size_t profiles) {
  // Never a block of 0 bytes: realloc may then free and return null.
  std::size_t elements = profiles;
  if (width_ != 0 && elements > std::numeric_limits<std::size_t>::max() / size_ / width_) {
    throw std::bad_alloc();
  }
  elements = std::max<std::size_t>(elements * width_, 1);
  void* grown = std::realloc(data_.get(), elements * size_);
  if (grown == nullptr) throw std::bad_alloc();
  (void)data_.release();
  data_.reset(static_cast<std::uint8_t*>(grown));
  AskForHugePages(grown, elements * size_);
}

std::size_t ArrayValueSize(ColumnType type) {
  switch (type) {
    case ColumnType::kTime:
      return sizeof(std::int64_t);
    case ColumnType::kUInt8:
      return 1;
    case ColumnType::kInt16:
    case ColumnType::kUInt16:
      return 2;
    case ColumnType::kInt32:
    case ColumnType::kUInt32:
      return 4;
  }
  return 1;
}

ProfileColumns::ProfileColumns(std::size_t record_beams, std::size_t record_cells,
                               std::vector<bool> kept_columns)
    : beams(record_beams), cells(record_cells), kept(std::move(kept_columns)) {
  columns.reserve(kProfileColumns.size());
  for (std::size_t i = 0; i < kProfileColumns.size(); ++i) {
    const ProfileColumn& column = kProfileColumns[i];
    const std::size_t width = !Keeps(i) ? 0 : column.per_cell_and_beam ? beams * cells : 1;
    columns.emplace_back(width, ArrayValueSize(column.type));
  }
}

std::size_t ProfileColumns::ProfileBytes() const {
  std::size_t bytes = 0;
  for (const Column& column : columns) bytes += column.Width() * column.ElementSize();
  return bytes;
}

void ProfileColumns::Reserve(std::size_t profiles) {
  profiles = std::max(profiles, count);
  for (Column& column : columns) column.Resize(profiles);
  capacity = profiles;
}

void ProfileColumns::Append(const ProfileRecordView& r) {
  const std::optional<std::int64_t> seconds = seconds_(r.time);
  Put(ColumnId::kTime, seconds ? *seconds : kNotATime);
  Put(ColumnId::kMeasurement, r.measurement);
  Put(ColumnId::kWord41, r.word41);
  Put(ColumnId::kWord43, r.word43);
  Put(ColumnId::kWord45, r.word45);
  Put(ColumnId::kWord47, r.word47);
  Put(ColumnId::kWord58, r.word58);
  Put(ColumnId::kValue49, r.value49);
  PutArray(ColumnId::kVelocity, r.velocity);
  PutArray(ColumnId::kByteArrayA, r.byte_array_a);
  PutArray(ColumnId::kByteArrayB, r.byte_array_b);
  ++count;
}

ReadResult ReadProfiles(const std::string& path, bool checksum_control, bool down_orientation,
                        const StopSignal& stop) {
  ReadResult result;
  // A converted file that is a pipe stops waiting at the stop; a
  // recording's conversion looks at it between records.
  LocalFiles stoppable(&stop);
  const std::unique_ptr<OpenedProfiles> profiles =
      OpenProfiles(path, {checksum_control, down_orientation, &stop, true, false},
                   IsRecordingPath(path) ? LocalFileSystem() : stoppable);
  ProfileFileReader* reader = profiles->Reader();
  if (reader == nullptr) {
    for (const ShownMessage& m : profiles->TakeMessages()) {
      if (result.error) continue;
      result.error = cli::FailureText(m.text, m.system_error);
      result.error_number = m.system_error;
    }
    return result;
  }
  reader->SetStopSignal(&stop);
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
  ReadAll(path, *reader, expected, stop, result);
  if (result.stopped || result.error) return result;  // a conversion is stopped as it is left
  ProfilesEnd end = profiles->Finish();
  result.checksum_failure_offsets = std::move(end.checksum_failure_offsets);
  for (const ShownMessage& m : end.messages) {
    if (m.failure && !result.error) {
      result.error = cli::FailureText(m.text, m.system_error);
      result.error_number = m.system_error;
    }
    result.messages.push_back(m.text);
  }
  if (end.cut && !result.error) {
    result.error = cli::FailureText(std::string(messages::kUnableToRead) + path, 0);
    result.error_number = reader->ReadError();
  }
  return result;
}

}  // namespace velmora::python
