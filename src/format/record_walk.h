// Walks the data records of a recording, resynchronising byte by byte
// after damage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/buffered_reader.h"
#include "platform/stop_signal.h"

namespace velmora {

// An accepted record as it lies in the file. Reads past its length give 0:
// a record whose length arithmetic wrapped can be shorter than its fields.
struct RecordView {
  std::uint64_t offset = 0;
  std::uint8_t id = 0;
  const std::uint8_t* bytes = nullptr;
  std::size_t length = 0;

  std::uint8_t ByteAt(std::size_t i) const { return i < length ? bytes[i] : 0; }
  std::uint16_t WordAt(std::size_t i) const;
  // Copies bytes [from, from + n) into `dst`, zero past the record's end.
  void CopyOut(std::size_t from, std::size_t n, std::uint8_t* dst) const {
    if (from <= length && n <= length - from) {
      std::memcpy(dst, bytes + from, n);
    } else {
      CopyOutClipped(from, n, dst);
    }
  }
  // The slow part of CopyOut, for ranges that reach past the record.
  void CopyOutClipped(std::size_t from, std::size_t n, std::uint8_t* dst) const;
};

class RecordHandler {
 public:
  virtual ~RecordHandler() = default;
  // An accepted record; false ends the walk (a failed write, for instance).
  virtual bool OnRecord(const RecordView& record) = 0;
  // A record whose framing is right and whose checksum is not; the walk
  // resumes one byte further.
  virtual void OnChecksumFailure(std::uint64_t offset, std::uint8_t id) = 0;
  // `count` failures found one after another, in order, before any record
  // that follows them; by default each goes to OnChecksumFailure. Damage
  // can hold millions, so a handler that only counts them may take them at
  // once.
  virtual void OnChecksumFailures(const std::uint64_t* offsets, const std::uint8_t* ids,
                                  std::size_t count);
};

struct WalkOptions {
  std::int32_t beams = 0;  // of the setup block, as read
  std::int32_t cells = 0;
  bool checksum_control = true;
  // Looked at every MiB of the walk, garbage included; nullptr: never.
  const StopSignal* stop = nullptr;
};

struct WalkResult {
  std::uint64_t end_offset = 0;     // position of the step at which the walk ended
  bool stopped_by_handler = false;  // false: the data ended
  bool stopped = false;             // ended at a stop request
};

// Walks from the reader's position to the end of the data.
WalkResult RecordWalk(BufferedReader& reader, const WalkOptions& options, RecordHandler& handler);

// What a walk met: the accepted records and the checksum failures, and of
// each how many have a profile id.
struct WalkCounts {
  std::uint64_t records = 0;
  std::uint64_t profiles = 0;
  std::uint64_t failures = 0;
  std::uint64_t failed_profiles = 0;
};

// RecordWalk that only counts, for a pass that needs no more: the same
// records and failures, with no call per record.
WalkResult CountWalk(BufferedReader& reader, const WalkOptions& options, WalkCounts& counts);

}  // namespace velmora
