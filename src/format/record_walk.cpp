#include "format/record_walk.h"

#include <cstring>

#include "format/recording_format.h"
#include "platform/bytes.h"

namespace velmora {

std::uint16_t RecordView::WordAt(std::size_t i) const {
  return static_cast<std::uint16_t>(ByteAt(i) | (ByteAt(i + 1) << 8));
}

void RecordView::CopyOutClipped(std::size_t from, std::size_t n, std::uint8_t* dst) const {
  std::size_t inside = 0;
  if (from < length) inside = length - from < n ? length - from : n;
  if (inside > 0) std::memcpy(dst, bytes + from, inside);
  std::memset(dst + inside, 0, n - inside);
}

namespace {

constexpr std::size_t kFrameSize = 4;

// The expected lengths of the ids the walk recognises; 0 for every other id.
struct LengthTable {
  std::int32_t length[256] = {};
  bool size_checked[256] = {};

  LengthTable(std::int32_t beams, std::int32_t cells) {
    for (std::uint8_t id : {kProfileLong, kProfileShort, kProfileLongAlt, kProfileShortAlt,
                            kProfileTwoArrays, kShortRecord, kRecord60}) {
      length[id] = RecordSize(id, beams, cells);
      size_checked[id] = true;
    }
    // Read as its fixed length whatever its size field says.
    length[kShortRecordAlt] = RecordSize(kShortRecordAlt, 0, 0);
  }
};

}  // namespace

WalkResult RecordWalk(BufferedReader& reader, const WalkOptions& options, RecordHandler& handler) {
  const LengthTable table(options.beams, options.cells);
  for (;;) {
    const std::uint64_t p = reader.Tell();
    const std::size_t available = reader.Ensure(kFrameSize);
    if (available < kFrameSize) return {p, false};
    const std::uint8_t* d = reader.Data();

    if (d[0] != kSyncByte) {
      // Every byte up to the next sync byte would be rejected on its own;
      // skip them at once, but never past a position that still holds a
      // whole frame, so the walk ends exactly where a byte-by-byte walk would.
      const std::size_t in_window = reader.Available();
      const std::size_t limit = in_window - (kFrameSize - 1);
      const void* next = std::memchr(d + 1, kSyncByte, limit - 1);
      reader.Advance(next == nullptr
                         ? limit
                         : static_cast<std::size_t>(static_cast<const std::uint8_t*>(next) - d));
      continue;
    }

    const std::uint8_t id = d[1];
    const std::int32_t length = table.length[id];
    // A length below a frame only arises from wrapped arithmetic; it is
    // treated as a disagreeing size field so that the walk always moves on.
    if (length < static_cast<std::int32_t>(kFrameSize) ||
        (table.size_checked[id] && 2 * static_cast<std::int32_t>(GetU16(d + 2)) != length)) {
      reader.Advance(1);
      continue;
    }

    const auto size = static_cast<std::size_t>(length);
    if (reader.Ensure(size) < size) return {p, false};
    d = reader.Data();
    if (options.checksum_control && !HasValidChecksum(d, size)) {
      handler.OnChecksumFailure(p, id);
      reader.Advance(1);
      continue;
    }
    const RecordView record{p, id, d, size};
    if (!handler.OnRecord(record)) return {p, true};
    reader.Advance(size);
  }
}

}  // namespace velmora
