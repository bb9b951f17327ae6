#include "format/record_walk.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "format/recording_format.h"
#include "format/window_sum.h"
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
// How far the walk goes between looks at the stop request.
constexpr std::uint64_t kStopCheckBytes = std::uint64_t{1} << 20;
constexpr std::size_t kLookInPlace = 16;

// The expected lengths of the ids the walk recognises (0 for every other
// id), and the running checksum sums, one for each length.
class LengthTable {
 public:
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
    std::fill(std::begin(slot_), std::end(slot_), -1);
    for (std::size_t id = 0; id < 256; ++id) {
      if (length[id] < static_cast<std::int32_t>(kFrameSize)) continue;
      for (std::size_t i = 0; i < sums_.size() && slot_[id] < 0; ++i) {
        if (lengths_[i] == length[id]) slot_[id] = static_cast<int>(i);
      }
      if (slot_[id] < 0) {
        slot_[id] = static_cast<int>(sums_.size());
        lengths_.push_back(length[id]);
        // The words before the checksum word.
        const auto words = static_cast<std::size_t>(length[id]) / 2 - 1;
        sums_.emplace_back(2 * words, WindowSum::Unit::kWord);
      }
    }
  }

  // Whether the checksum of the record of `id` at file offset `at`, whose
  // `size` bytes are at `d`, is right: as HasValidChecksum decides, in a
  // few steps when the walk has moved on by a few bytes since the last one
  // of this length.
  bool ChecksumRight(std::uint8_t id, std::uint64_t at, const std::uint8_t* d, std::size_t size,
                     std::size_t behind) {
    const std::size_t words = size / 2;
    const auto sum = static_cast<std::uint16_t>(
        0xB58C + sums_[static_cast<std::size_t>(slot_[id])].At(at, d, behind));
    return sum == GetU16(d + 2 * (words - 1));
  }

 private:
  int slot_[256];  // into lengths_ and sums_; -1 for ids never checksummed
  std::vector<std::int32_t> lengths_;
  std::vector<WindowSum> sums_;
};

// After a candidate at `p` failed its checksum, tries the ones that follow
// whose bytes are all in the reader's window, without going back to the
// reader for each position: damage can hold a failing candidate every few
// bytes. Returns how far the walk moved on: to the first position left to
// the main loop, which is a candidate that passes, one that needs more
// bytes, a long stretch without a sync byte, the end of the window or the
// next look at the stop.
std::size_t LookOnInWindow(LengthTable& table, const BufferedReader& reader, RecordHandler& handler,
                           std::uint64_t p, std::uint64_t next_stop_check) {
  const std::uint8_t* d = reader.Data();
  const std::size_t in_window = reader.Available();
  const std::size_t behind = reader.Behind();
  std::size_t q = 1;
  for (;;) {
    const std::size_t start = q;
    while (q + kFrameSize <= in_window && q - start < kLookInPlace && d[q] != kSyncByte) ++q;
    if (q + kFrameSize > in_window || d[q] != kSyncByte || p + q >= next_stop_check) return q;
    const std::uint8_t id = d[q + 1];
    const std::int32_t length = table.length[id];
    if (length < static_cast<std::int32_t>(kFrameSize) ||
        (table.size_checked[id] && 2 * static_cast<std::int32_t>(GetU16(d + q + 2)) != length)) {
      ++q;
      continue;
    }
    const auto size = static_cast<std::size_t>(length);
    if (q + size > in_window || table.ChecksumRight(id, p + q, d + q, size, behind + q)) return q;
    handler.OnChecksumFailure(p + q, id);
    ++q;
  }
}

}  // namespace

WalkResult RecordWalk(BufferedReader& reader, const WalkOptions& options, RecordHandler& handler) {
  LengthTable table(options.beams, options.cells);
  std::uint64_t next_stop_check = reader.Tell() + kStopCheckBytes;
  for (;;) {
    const std::uint64_t p = reader.Tell();
    if (p >= next_stop_check) {
      if (options.stop != nullptr && options.stop->Requested()) return {p, false, true};
      next_stop_check = p + kStopCheckBytes;
    }
    const std::size_t available = reader.Ensure(kFrameSize);
    if (available < kFrameSize) return {p, false};
    const std::uint8_t* d = reader.Data();

    if (d[0] != kSyncByte) {
      // Every byte up to the next sync byte would be rejected on its own;
      // skip them at once, but never past a position that still holds a
      // whole frame, so the walk ends exactly where a byte-by-byte walk would.
      const std::size_t in_window = reader.Available();
      const std::size_t limit = in_window - (kFrameSize - 1);
      // Damage dense in sync bytes is looked through in place; memchr pays
      // off on longer stretches.
      std::size_t skip = 1;
      while (skip < limit && skip < kLookInPlace && d[skip] != kSyncByte) ++skip;
      if (skip == kLookInPlace && skip < limit) {
        const void* next = std::memchr(d + skip, kSyncByte, limit - skip);
        skip = next == nullptr
                   ? limit
                   : static_cast<std::size_t>(static_cast<const std::uint8_t*>(next) - d);
      }
      reader.Advance(skip);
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
    if (options.checksum_control && !table.ChecksumRight(id, p, d, size, reader.Behind())) {
      handler.OnChecksumFailure(p, id);
      reader.Advance(LookOnInWindow(table, reader, handler, p, next_stop_check));
      continue;
    }
    const RecordView record{p, id, d, size};
    if (!handler.OnRecord(record)) return {p, true};
    reader.Advance(size);
  }
}

}  // namespace velmora
