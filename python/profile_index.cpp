#include "profile_index.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/message_output.h"
#include "convert/messages.h"
#include "format/profile_columns.h"
#include "format/profile_file_format.h"
#include "platform/byte_stream.h"
#include "platform/bytes.h"
#include "platform/processors.h"

namespace velmora::python {
namespace {

constexpr std::int64_t kNotATime = std::numeric_limits<std::int64_t>::min();

// Bytes read at once: few requests to the system, and a block that the
// checks and copies then find in the processor's cache.
constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

// Records' times as the reader decodes them, in seconds since 1970.
class RecordClock {
 public:
  std::int64_t Seconds(const std::uint8_t* record) {
    return seconds_(GetDateTime(record + velmora::Column(ColumnId::kTime).offset))
        .value_or(kNotATime);
  }
  std::int64_t Seconds(const CalendarFields& time) { return seconds_(time).value_or(kNotATime); }

 private:
  RecordSeconds seconds_;
};

// Decodes the kept columns of sound records into the columns' next rows;
// the kept columns are found once, not looked up for every record.
class RecordDecoder {
 public:
  explicit RecordDecoder(ProfileColumns& columns) : columns_(columns) {
    for (std::size_t i = 0; i < kProfileColumns.size(); ++i) {
      if (!columns.Keeps(i)) continue;
      const ProfileColumn& column = kProfileColumns[i];
      steps_.push_back({column.type, column.OffsetIn(columns.beams, columns.cells),
                        column.per_cell_and_beam ? columns.beams * columns.cells : 1,
                        &columns.columns[i]});
    }
  }

  void Append(const std::uint8_t* record) {
    const std::size_t row = columns_.count;
    for (const Step& step : steps_) {
      const std::uint8_t* from = record + step.offset;
      const std::size_t n = step.values;
      switch (step.type) {
        case ColumnType::kTime:
          *step.column->Row<std::int64_t>(row) = clock_.Seconds(record);
          break;
        case ColumnType::kUInt8:
          std::memcpy(step.column->Row<std::uint8_t>(row), from, n);
          break;
        case ColumnType::kInt16: {
          std::int16_t* to = step.column->Row<std::int16_t>(row);
          for (std::size_t k = 0; k < n; ++k) to[k] = GetI16(from + 2 * k);
          break;
        }
        case ColumnType::kUInt16: {
          std::uint16_t* to = step.column->Row<std::uint16_t>(row);
          for (std::size_t k = 0; k < n; ++k) to[k] = GetU16(from + 2 * k);
          break;
        }
        case ColumnType::kInt32: {
          std::int32_t* to = step.column->Row<std::int32_t>(row);
          for (std::size_t k = 0; k < n; ++k)
            to[k] = static_cast<std::int32_t>(GetU32(from + 4 * k));
          break;
        }
        case ColumnType::kUInt32: {
          std::uint32_t* to = step.column->Row<std::uint32_t>(row);
          for (std::size_t k = 0; k < n; ++k) to[k] = GetU32(from + 4 * k);
          break;
        }
      }
    }
    ++columns_.count;
  }

 private:
  struct Step {
    ColumnType type;
    std::size_t offset;  // in the record
    std::size_t values;  // per record
    velmora::python::Column* column;
  };
  ProfileColumns& columns_;
  std::vector<Step> steps_;
  RecordClock clock_;
};

// The bytes [start, end) of a file as a source of their own, offsets from
// `start`.
class RangeSource final : public ByteSource {
 public:
  RangeSource(ByteSource& file, std::uint64_t start, std::uint64_t end)
      : file_(file), start_(start), end_(end) {
    ok_ = file_.Seek(start_);
  }
  std::size_t Read(std::uint8_t* dst, std::size_t n) override {
    if (!ok_) return 0;
    const std::uint64_t left = end_ - start_ - position_;
    const std::size_t got =
        file_.Read(dst, static_cast<std::size_t>(std::min<std::uint64_t>(n, left)));
    position_ += got;
    return got;
  }
  bool Seek(std::uint64_t offset) override {
    if (offset > end_ - start_ || !file_.Seek(start_ + offset)) return false;
    position_ = offset;
    return ok_ = true;
  }
  int Error() const override { return file_.Error(); }
  std::optional<std::uint64_t> Size() const override { return end_ - start_; }

 private:
  ByteSource& file_;
  std::uint64_t start_;
  std::uint64_t end_;
  std::uint64_t position_ = 0;
  bool ok_ = false;
};

// Parts of an intact file indexed side by side: the system's copying of
// the bytes, most of the pass, then runs on several processors. No part is
// smaller than this, so that a small file costs no thread.
constexpr std::size_t kPartBytes = std::size_t{2} << 20;
constexpr std::size_t kMostParts = 8;
// A part's reads: large still, and small enough that what a part's thread
// leaves with the C library when it ends (which keeps it for that thread's
// heap) is no more than this.
constexpr std::size_t kPartBlockBytes = std::size_t{64} << 10;

// Checks `count` records of `length` bytes from `offset` of an intact file
// and writes their times to `times`: false when one is not sound or a read
// failed or stopped short.
bool IndexPart(FileSource& file, std::uint64_t offset, std::size_t count, std::size_t beams,
               std::size_t cells, std::size_t length, std::int64_t* times, const StopSignal& stop) {
  if (!file.Seek(offset)) return false;
  const std::size_t per_block = std::max<std::size_t>(kPartBlockBytes / length, 1);
  const std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[per_block * length]);
  RecordClock clock;
  for (std::size_t done = 0; done < count;) {
    if (stop.Requested()) return false;
    const std::size_t records = std::min(per_block, count - done);
    if (file.Read(block.get(), records * length) != records * length) return false;
    for (std::size_t i = 0; i < records; ++i) {
      const std::uint8_t* record = block.get() + i * length;
      if (!SoundProfileRecord(record, beams, cells, length)) return false;
      times[done + i] = clock.Seconds(record);
    }
    done += records;
  }
  return true;
}

// The index of a file whose header blocks are intact and whose records
// follow them one after another to its end, each sound: what the reader
// finds there, with no problem, for one read of each byte and no decoding
// beyond the times. nullopt for any other file, which the reader then
// takes from its start.
std::optional<ProfileIndex> IndexIntactFile(FileSource& file, const std::string& path,
                                            std::uint64_t size, const StopSignal& stop) {
  if (size < kHeaderBlocksSize) return std::nullopt;
  ProfileIndex index;
  {
    RangeSource blocks(file, 0, kHeaderBlocksSize);
    ProfileFileReader reader(blocks);
    const ProfileHeaders* headers = reader.Headers();
    if (headers == nullptr || !reader.Problems().empty() || reader.ReadError() != 0) {
      return std::nullopt;
    }
    index.headers = *headers;
    index.beams = reader.Beams();
    index.cells = reader.Cells();
  }
  const std::size_t length = ProfileRecordLength(index.beams, index.cells);
  if ((size - kHeaderBlocksSize) % length != 0) return std::nullopt;
  index.count = static_cast<std::size_t>((size - kHeaderBlocksSize) / length);
  index.first = kHeaderBlocksSize;
  index.times.resize(index.count);
  const std::size_t parts =
      std::clamp<std::size_t>(std::min<std::uint64_t>(size / kPartBytes, kMostParts), 1,
                              static_cast<std::size_t>(AvailableProcessors()));
  const std::size_t per_part = (index.count + parts - 1) / parts;
  // Each other part reads through a file of its own: one file's position
  // cannot serve two readers.
  std::vector<char> sound(parts, 0);
  auto run = [&](std::size_t part, FileSource& source) {
    const std::size_t from = part * per_part;
    const std::size_t count = std::min(per_part, index.count - std::min(from, index.count));
    sound[part] = IndexPart(source, index.first + std::uint64_t{from} * length, count, index.beams,
                            index.cells, length, index.times.data() + from, stop);
  };
  auto run_opened = [&](std::size_t part) {
    try {
      int error = 0;
      if (const std::unique_ptr<FileSource> own = FileSource::Open(path, error, &stop)) {
        // The same file still, as far as its size tells.
        if (own->Size() == file.Size()) run(part, *own);
      }
    } catch (const std::bad_alloc&) {
      // Nothing may leave a thread: the part is not sound, and the reader
      // then takes the file from its start.
    }
  };
  // Joined however this ends, before what the parts use goes.
  std::vector<std::jthread> helpers;
  helpers.reserve(parts);
  for (std::size_t part = 1; part < parts; ++part) {
    try {
      helpers.emplace_back(run_opened, part);
    } catch (const std::system_error&) {
      run_opened(part);  // no thread to be had: the part on this one
    }
  }
  run(0, file);
  for (std::jthread& helper : helpers) helper.join();
  if (stop.Requested()) {
    index.stopped = true;
    return index;
  }
  if (std::find(sound.begin(), sound.end(), 0) != sound.end()) return std::nullopt;
  // A file that grew since it was opened holds more than its size said.
  std::uint8_t beyond = 0;
  if (!file.Seek(size) || file.Read(&beyond, 1) != 0) return std::nullopt;
  return index;
}

}  // namespace

ProfileIndex IndexProfileFile(const std::string& path, const StopSignal& stop) {
  ProfileIndex index;
  int error = 0;
  const std::unique_ptr<FileSource> file = FileSource::Open(path, error, &stop);
  if (!file) {
    index.error = cli::FailureText(messages::kUnableToOpen + path, error);
    index.error_number = error;
    return index;
  }
  if (file->IsRegular() && file->Size()) {
    if (std::optional<ProfileIndex> intact = IndexIntactFile(*file, path, *file->Size(), stop)) {
      return std::move(*intact);
    }
    // A failed read stays the file's error, which the reader reports.
    (void)file->Seek(0);
  }
  ProfileFileReader reader(*file);
  reader.SetStopSignal(&stop);
  if (const ProfileHeaders* headers = reader.Headers()) index.headers = *headers;
  index.beams = reader.Beams();
  index.cells = reader.Cells();
  RecordClock clock;
  while (const ProfileRecordView* record = reader.Next()) {
    index.offsets.push_back(record->offset);
    index.times.push_back(clock.Seconds(record->time));
  }
  index.stopped = reader.Stopped() || stop.Requested();
  index.problems = reader.Problems();
  if (reader.ReadError() != 0) {
    index.error = cli::FailureText(messages::kUnableToRead + path, reader.ReadError());
    index.error_number = reader.ReadError();
  }
  index.count = index.offsets.size();
  if (index.count != 0) {
    // Records that follow one another need no offset each.
    index.first = index.offsets.front();
    const std::uint64_t length = ProfileRecordLength(index.beams, index.cells);
    bool follow = true;
    for (std::size_t i = 1; i < index.count && follow; ++i) {
      follow = index.offsets[i] == index.offsets[i - 1] + length;
    }
    if (follow) index.offsets = {};
  }
  // Handed to Python as they are: no room beyond the records.
  index.offsets.shrink_to_fit();
  index.times.shrink_to_fit();
  return index;
}

ReadResult ReadProfileRecords(const std::string& path, std::span<const std::uint64_t> offsets,
                              std::size_t beams, std::size_t cells, std::vector<bool> kept) {
  ReadResult result;
  result.columns = std::make_unique<ProfileColumns>(beams, cells, std::move(kept));
  ProfileColumns& columns = *result.columns;
  columns.Reserve(offsets.size());
  if (offsets.empty()) return result;
  int error = 0;
  const std::unique_ptr<FileSource> file = FileSource::Open(path, error);
  if (!file) {
    result.error = cli::FailureText(messages::kUnableToOpen + path, error);
    result.error_number = error;
    return result;
  }
  const std::size_t length = ProfileRecordLength(beams, cells);
  // No larger than the records asked for span: a slice of a few profiles
  // reads and holds only those.
  const std::uint64_t span = offsets.back() - offsets.front() + length;
  const auto block_size = static_cast<std::size_t>(
      std::max<std::uint64_t>(length, std::min<std::uint64_t>(span, kBlockBytes)));
  const std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[block_size]);
  RecordDecoder decoder(columns);
  std::size_t next = 0;
  while (next < offsets.size()) {
    // One read: the records from `next` whose bytes fit the block, with
    // whatever lies between them.
    const std::uint64_t start = offsets[next];
    std::size_t last = next;
    while (last + 1 < offsets.size() && offsets[last + 1] > offsets[last] &&
           offsets[last + 1] - start <= block_size - length) {
      ++last;
    }
    const auto bytes = static_cast<std::size_t>(offsets[last] - start + length);
    const bool read = file->Seek(start) && file->Read(block.get(), bytes) == bytes;
    for (; read && next <= last; ++next) {
      const std::uint8_t* record = block.get() + (offsets[next] - start);
      if (!SoundProfileRecord(record, beams, cells, length)) break;
      decoder.Append(record);
    }
    if (next <= last) {
      // The file changed since it was indexed, or could not be read.
      result.error = cli::FailureText(messages::kUnableToRead + path, file->Error());
      result.error_number = file->Error();
      result.columns.reset();
      return result;
    }
  }
  return result;
}

}  // namespace velmora::python
