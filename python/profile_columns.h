// The profiles of a converted file, or of a recording converted in memory,
// read into one column per field. Each column is a single block that the
// numpy array then owns, so the values are copied once, from the record to
// their place. Nothing here touches Python: it runs without the GIL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "convert/conversions_ahead.h"
#include "format/profile_file_reader.h"
#include "platform/stop_signal.h"

namespace velmora::python {

struct FreeBlock {
  void operator()(void* block) const noexcept { std::free(block); }
};

// A column of `width` values per profile in one malloc'd block, grown by
// realloc: for blocks of this size the C library moves pages, not bytes.
template <typename T>
class Column {
 public:
  explicit Column(std::size_t width) : width_(width) {}

  // Room for `profiles`; throws std::bad_alloc.
  void Resize(std::size_t profiles);
  T* Row(std::size_t profile) { return data_.get() + profile * width_; }
  std::size_t Width() const { return width_; }
  // The block, for its new owner to free with std::free.
  T* Release() { return static_cast<T*>(data_.release()); }

 private:
  std::size_t width_;
  std::unique_ptr<T, FreeBlock> data_;
};

struct ProfileColumns {
  ProfileColumns(std::size_t record_beams, std::size_t record_cells)
      : beams(record_beams),
        cells(record_cells),
        velocity(beams * cells),
        byte_array_a(beams * cells),
        byte_array_b(beams * cells) {}

  std::size_t beams;
  std::size_t cells;
  std::size_t count = 0;
  std::size_t capacity = 0;
  // Seconds since 1970-01-01 00:00:00, INT64_MIN (numpy's NaT) for a time
  // that is no calendar time.
  Column<std::int64_t> time{1};
  Column<std::uint32_t> measurement{1};
  Column<std::uint16_t> word41{1}, word43{1}, word45{1}, word47{1}, word58{1};
  Column<std::int32_t> value49{1};
  Column<std::int16_t> velocity;
  Column<std::uint8_t> byte_array_a;
  Column<std::uint8_t> byte_array_b;

  void Reserve(std::size_t profiles);
  void Append(const ProfileRecordView& record);
  // Gives back the room beyond `count`.
  void Shrink() { Reserve(count); }
};

struct ReadResult {
  std::optional<ProfileHeaders> headers;
  std::unique_ptr<ProfileColumns> columns;
  std::vector<ProfileProblem> problems;
  // What the conversion of a recording showed (failures are errors).
  std::vector<std::string> messages;
  // Set when reading failed: the message as velmora-cli prints it.
  std::optional<std::string> error;
  bool stopped = false;
};

// Reads `path`: a recording (by its extension) converted in memory with the
// options, or a converted profile file. `stop` ends it early.
ReadResult ReadProfiles(const std::string& path, bool checksum_control, bool down_orientation,
                        const StopSignal& stop);

}  // namespace velmora::python
