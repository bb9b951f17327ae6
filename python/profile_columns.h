// The profiles of a converted file, or of a recording converted in memory,
// read into one column per field. Each column is a single block that the
// numpy array then owns, so the values are copied once, from the record to
// their place. Nothing here touches Python: it runs without the GIL.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "convert/conversions_ahead.h"
#include "format/profile_columns.h"
#include "format/profile_file_reader.h"
#include "platform/stop_signal.h"

namespace velmora::python {

struct FreeBlock {
  void operator()(void* block) const noexcept { std::free(block); }
};

// A column of `width` values of `element_size` bytes per profile in one
// malloc'd block, grown by realloc: for blocks of this size the C library
// moves pages, not bytes.
class Column {
 public:
  Column(std::size_t width, std::size_t element_size) : width_(width), size_(element_size) {}

  // Room for `profiles`; throws std::bad_alloc.
  void Resize(std::size_t profiles);
  template <typename T>
  T* Row(std::size_t profile) {
    return reinterpret_cast<T*>(data_.get() + profile * width_ * size_);
  }
  std::size_t Width() const { return width_; }
  std::size_t ElementSize() const { return size_; }
  // The block, for its new owner to free with std::free.
  void* Release() { return data_.release(); }

 private:
  std::size_t width_;
  std::size_t size_;
  std::unique_ptr<std::uint8_t, FreeBlock> data_;
};

// The bytes of one array value of a column: its type's, and for the time
// 8, seconds since 1970 as a 64-bit integer.
std::size_t ArrayValueSize(ColumnType type);

struct ProfileColumns {
  // `kept`, one flag per column of the table, names the columns filled;
  // empty: all. The others hold nothing.
  ProfileColumns(std::size_t record_beams, std::size_t record_cells, std::vector<bool> kept = {});

  std::size_t beams;
  std::size_t cells;
  std::size_t count = 0;
  std::size_t capacity = 0;
  // One for each column of the table, in its order. The time holds
  // seconds since 1970-01-01 00:00:00, INT64_MIN (numpy's NaT) for a time
  // that is no calendar time.
  std::vector<Column> columns;
  std::vector<bool> kept;

  Column& operator[](ColumnId id) { return columns[static_cast<std::size_t>(id)]; }
  bool Keeps(std::size_t column) const { return kept.empty() || kept[column]; }
  // The bytes of one profile in all columns.
  std::size_t ProfileBytes() const;
  // Room for `profiles` (at least `count`); throws std::bad_alloc.
  void Reserve(std::size_t profiles);
  void Append(const ProfileRecordView& record);

 private:
  RecordSeconds seconds_;  // of the records appended

  template <typename T>
  void Put(ColumnId id, T value) {
    if (Keeps(static_cast<std::size_t>(id))) *(*this)[id].Row<T>(count) = value;
  }
  template <typename T>
  void PutArray(ColumnId id, std::span<const T> values) {
    if (Keeps(static_cast<std::size_t>(id))) {
      std::copy(values.begin(), values.end(), (*this)[id].Row<T>(count));
    }
  }
};

struct ReadResult {
  std::optional<ProfileHeaders> headers;
  std::unique_ptr<ProfileColumns> columns;
  std::vector<ProfileProblem> problems;
  // What the conversion of a recording showed (failures are errors).
  std::vector<std::string> messages;
  // Where a recording's records failed their checksum, as its conversion
  // met them; empty for a converted file.
  std::vector<std::uint64_t> checksum_failure_offsets;
  // Set when reading failed: the message as velmora-cli prints it.
  std::optional<std::string> error;
  // The system's error number behind `error`, 0 when it has none.
  int error_number = 0;
  bool stopped = false;
};

// Reads `path`: a recording (by its extension) converted in memory with the
// options, or a converted profile file. `stop` ends it early. Columns that
// cannot get the memory the profiles need are an error naming their size.
ReadResult ReadProfiles(const std::string& path, bool checksum_control, bool down_orientation,
                        const StopSignal& stop);

}  // namespace velmora::python
