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

void RecordHandler::OnChecksumFailures(const std::uint64_t* offsets, const std::uint8_t* ids,
                                       std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) OnChecksumFailure(offsets[i], ids[i]);
}

namespace {

constexpr std::size_t kFrameSize = 4;
// How far the walk goes between looks at the stop request.
constexpr std::uint64_t kStopCheckBytes = std::uint64_t{1} << 20;
constexpr std::size_t kLookInPlace = 16;

// The expected lengths of the ids the walk recognises (0 for every other
// id), the size fields that agree with them, and the running checksum sums,
// one for each length.
class LengthTable {
 public:
  std::int32_t length[256] = {};

  LengthTable(std::int32_t beams, std::int32_t cells) {
    bool size_checked[256] = {};
    for (std::uint8_t id : {kProfileLong, kProfileShort, kProfileLongAlt, kProfileShortAlt,
                            kProfileTwoArrays, kShortRecord, kRecord60}) {
      length[id] = RecordSize(id, beams, cells);
      size_checked[id] = true;
    }
    // Read as its fixed length whatever its size field says.
    length[kShortRecordAlt] = RecordSize(kShortRecordAlt, 0, 0);
    std::vector<std::int32_t> lengths;
    int slot[256];
    for (std::size_t id = 0; id < 256; ++id) {
      slot[id] = -1;
      // A length below a frame only arises from wrapped arithmetic; it is
      // treated as a disagreeing size field so that the walk always moves
      // on. A size field is 16 bits: one that counts half an odd length, or
      // more than 65535 words, never agrees.
      const std::int32_t n = length[id];
      field_mask_[id] = size_checked[id] ? 0xFFFF : 0;
      if (n < static_cast<std::int32_t>(kFrameSize) || (size_checked[id] && n % 2 != 0)) {
        field_wanted_[id] = kNever;
      } else {
        field_wanted_[id] = size_checked[id] ? static_cast<std::uint32_t>(n / 2) : 0;
      }
      if (n < static_cast<std::int32_t>(kFrameSize)) continue;
      for (std::size_t i = 0; i < lengths.size() && slot[id] < 0; ++i) {
        if (lengths[i] == n) slot[id] = static_cast<int>(i);
      }
      if (slot[id] < 0) {
        slot[id] = static_cast<int>(sums_.size());
        lengths.push_back(n);
        // The words before the checksum word.
        const auto words = static_cast<std::size_t>(n) / 2 - 1;
        sums_.emplace_back(2 * words, WindowSum::Unit::kWord);
      }
    }
    // sums_ is complete: pointers into it stay valid.
    for (std::size_t id = 0; id < 256; ++id) {
      sum_of_[id] = slot[id] < 0 ? nullptr : &sums_[static_cast<std::size_t>(slot[id])];
    }
  }

  // Whether the frame at `d` has an id the walk reads with a length of at
  // least a frame, and a size field that agrees with it where it is looked
  // at.
  bool FramingRight(const std::uint8_t* d) const {
    const std::uint8_t id = d[1];
    return (GetU16(d + 2) & field_mask_[id]) == field_wanted_[id];
  }

  // The running sum for the records of `id`, as HasValidChecksum takes
  // them: the words before the checksum word.
  WindowSum& SumOf(std::uint8_t id) { return *sum_of_[id]; }

  // Whether the checksum of the record of `id` at file offset `at`, whose
  // `size` bytes are at `d`, is right: as HasValidChecksum decides, in a
  // few steps when the walk has moved on by a few bytes since the last one
  // of this length.
  bool ChecksumRight(std::uint8_t id, std::uint64_t at, const std::uint8_t* d, std::size_t size,
                     std::size_t behind) {
    return SumRight(SumOf(id).At(at, d, behind), d, size);
  }
  // Whether `sum`, of the words before the checksum word, makes the
  // checksum of the `size` bytes at `d` right.
  static bool SumRight(std::uint32_t sum, const std::uint8_t* d, std::size_t size) {
    return static_cast<std::uint16_t>(0xB58C + sum) == GetU16(d + 2 * (size / 2 - 1));
  }

 private:
  static constexpr std::uint32_t kNever = 0x10000;  // no 16-bit field equals it
  std::uint32_t field_mask_[256];
  std::uint32_t field_wanted_[256];
  std::vector<WindowSum> sums_;
  WindowSum* sum_of_[256];  // into sums_; nullptr for ids never checksummed
};

// Checksum failures on their way to the handler, a batch at a time: dense
// damage fails a candidate every few bytes. One for the walk, flushed before
// the walk goes on to anything else.
struct FailureBatch {
  static constexpr std::size_t kCapacity = 256;
  // The arrays are left as they are: each entry is written before it is read.
  explicit FailureBatch(RecordHandler& to) : handler(to) {}
  RecordHandler& handler;
  std::uint64_t offsets[kCapacity];
  std::uint8_t ids[kCapacity];
  std::size_t count = 0;

  void Add(std::uint64_t offset, std::uint8_t id) {
    offsets[count] = offset;
    ids[count++] = id;
    if (count == kCapacity) Flush();
  }
  void Flush() {
    if (count > 0) handler.OnChecksumFailures(offsets, ids, count);
    count = 0;
  }
};

// A flag in the top bit of each byte of `x` that is a sync byte, and maybe
// in bytes above one: the lowest flags are exact.
std::uint64_t SyncFlags(std::uint64_t x) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  const std::uint64_t y = x ^ (kOnes * kSyncByte);
  return (y - kOnes) & ~y & (kOnes * 0x80);
}

// Where a run of one frame repeated at one step lies: the window's bytes at
// `d`, at file offset `p`, the frame and its record's size, and the
// positions whose record lies in the window (below `end`).
struct StepRunSite {
  const std::uint8_t* d;
  std::uint64_t p;
  std::uint32_t frame;
  std::uint8_t id;
  std::size_t size;
  std::size_t end;
};

// A run's last candidate, whose checksum failed at `sum` unless `passed`,
// and the failures in the batch.
struct StepRun {
  std::size_t q;
  std::uint32_t sum;
  std::size_t count;
  bool passed;
};

// Follows the candidates `step` bytes apart after the failed one of `run`,
// told by loads rather than a byte at a time: no sync byte between, the
// frame after, the sum moved by `moved`. Stops at a candidate that passes,
// at one that is not there, or when the batch is full. Kept out of line,
// so that what it holds stays in registers. kGapInFrame: the step is a
// frame or less, so the bytes between are the frame's own, the same for
// every candidate, and had no sync byte when the step was found.
template <bool kGapInFrame>
[[gnu::noinline]] StepRun FollowStep(const StepRunSite& where, const WindowSum::WordStep& moved,
                                     std::size_t step, StepRun run, FailureBatch& failures) {
  const StepRunSite site = where;
  const WindowSum::WordStep move = moved;
  std::uint64_t* const offsets = failures.offsets;
  std::uint8_t* const ids = failures.ids;
  std::size_t q = run.q;
  std::uint32_t sum = run.sum;
  std::size_t count = run.count;
  // The bytes between two candidates; the record reaches well past a load.
  const std::uint64_t between = (std::uint64_t{0x80} << (8 * (step - 1))) - 1;
  // The candidates left before the end of the positions or of the batch.
  std::size_t left =
      std::min(site.end > q ? (site.end - q - 1) / step : 0, FailureBatch::kCapacity - count);
  bool passed = false;
  for (; left > 0; --left) {
    const std::size_t next = q + step;
    if constexpr (!kGapInFrame) {
      std::uint64_t gap;
      std::memcpy(&gap, site.d + q + 1, 8);
      if ((SyncFlags(gap) & between) != 0) break;
    }
    if (GetU32(site.d + next) != site.frame) break;
    sum = move(sum, site.d + next);
    q = next;
    if (LengthTable::SumRight(sum, site.d + q, site.size)) {
      passed = true;
      break;
    }
    offsets[count] = site.p + q;
    ids[count++] = site.id;
  }
  return {q, sum, count, passed};
}

// After a candidate at `p` failed its checksum, reports it and tries the
// ones that follow whose bytes are all in the reader's window, without going
// back to the reader for each position: damage can hold a failing candidate
// every few bytes. Returns how far the walk moved on: to the first position
// left to the main loop, which is a candidate that passes, one that needs
// more bytes, a long stretch without a sync byte, the end of the window or
// the next look at the stop.
std::size_t LookOnInWindow(LengthTable& table, const BufferedReader& reader, FailureBatch& failures,
                           std::uint64_t p, std::uint8_t id_at_p, std::uint64_t next_stop_check) {
  const std::uint8_t* d = reader.Data();
  const std::size_t in_window = reader.Available();
  const std::size_t behind = reader.Behind();
  // Positions with a whole frame in the window, short of the next look at
  // the stop (which lies beyond p).
  const std::size_t end = static_cast<std::size_t>(
      std::min<std::uint64_t>(in_window - (kFrameSize - 1), next_stop_check - p));
  failures.Add(p, id_at_p);
  std::size_t q = 1;
  bool passed = false;
  while (!passed) {
    std::size_t look_end = std::min(end, q + kLookInPlace);
    while (q < look_end && d[q] != kSyncByte) ++q;
    if (q == look_end) break;
    if (!table.FramingRight(d + q)) {
      ++q;
      continue;
    }
    const std::uint8_t id = d[q + 1];
    const auto size = static_cast<std::size_t>(table.length[id]);
    if (q + size > in_window) break;
    WindowSum& window = table.SumOf(id);
    std::uint32_t sum = window.At(p + q, d + q, behind + q);
    if (LengthTable::SumRight(sum, d + q, size)) break;
    failures.Add(p + q, id);
    // Dense damage repeats one frame a few bytes apart, each failing: follow
    // such a run with its sum held here, so that neither the window nor the
    // tables are gone back to for each candidate.
    const StepRunSite site{d, p, GetU32(d + q), id, size, std::min(end, in_window + 1 - size)};
    std::size_t last = q++;
    for (;;) {
      look_end = std::min(end, q + kLookInPlace);
      while (q < look_end && d[q] != kSyncByte) ++q;
      if (q == look_end || q >= site.end || GetU32(d + q) != site.frame ||
          !window.MovesInPlace(p + last, p + q, behind + q)) {
        break;
      }
      const std::size_t step = q - last;
      sum = window.Moved(sum, step, d + q);
      last = q;
      if (LengthTable::SumRight(sum, d + q, size)) {
        passed = true;
        break;
      }
      failures.Add(p + q, id);
      if (step <= WindowSum::kLongestStep) {
        const WindowSum::WordStep moved(window, step);
        StepRun run{q, sum, failures.count, false};
        for (;;) {
          run = step <= kFrameSize ? FollowStep<true>(site, moved, step, run, failures)
                                   : FollowStep<false>(site, moved, step, run, failures);
          failures.count = run.count;
          if (failures.count < FailureBatch::kCapacity) break;
          failures.Flush();
          if (run.passed) break;
          run.count = 0;
        }
        last = q = run.q;
        sum = run.sum;
        if (run.passed) {
          passed = true;
          break;
        }
      }
      ++q;
    }
    window.Keep(p + last, sum);
  }
  failures.Flush();
  return q;
}

// The walk, for a handler of type `Handler`: RecordHandler itself, or a
// final one whose per-record call is then made directly.
template <class Handler>
WalkResult Walk(BufferedReader& reader, const WalkOptions& options, Handler& handler) {
  LengthTable table(options.beams, options.cells);
  FailureBatch failures(handler);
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

    if (!table.FramingRight(d)) {
      reader.Advance(1);
      continue;
    }

    const std::uint8_t id = d[1];
    const auto size = static_cast<std::size_t>(table.length[id]);
    if (reader.Ensure(size) < size) return {p, false};
    d = reader.Data();
    if (options.checksum_control && !table.ChecksumRight(id, p, d, size, reader.Behind())) {
      reader.Advance(LookOnInWindow(table, reader, failures, p, id, next_stop_check));
      continue;
    }
    const RecordView record{p, id, d, size};
    if (!handler.OnRecord(record)) return {p, true};
    reader.Advance(size);
  }
}

// Counts what a count pass needs, with nothing to call per record.
class RecordTally final : public RecordHandler {
 public:
  explicit RecordTally(WalkCounts& counts) : counts_(counts) {}
  bool OnRecord(const RecordView& record) override {
    counts_.records += 1;
    counts_.profiles += IsProfileId(record.id) ? 1 : 0;
    return true;
  }
  void OnChecksumFailure(std::uint64_t /*offset*/, std::uint8_t id) override {
    counts_.failures += 1;
    counts_.failed_profiles += IsProfileId(id) ? 1 : 0;
  }
  void OnChecksumFailures(const std::uint64_t* /*offsets*/, const std::uint8_t* ids,
                          std::size_t count) override {
    std::uint64_t profiles = 0;
    for (std::size_t i = 0; i < count; ++i) profiles += IsProfileId(ids[i]) ? 1 : 0;
    counts_.failures += count;
    counts_.failed_profiles += profiles;
  }

 private:
  WalkCounts& counts_;
};

}  // namespace

WalkResult RecordWalk(BufferedReader& reader, const WalkOptions& options, RecordHandler& handler) {
  return Walk(reader, options, handler);
}

WalkResult CountWalk(BufferedReader& reader, const WalkOptions& options, WalkCounts& counts) {
  counts = {};
  RecordTally tally(counts);
  return Walk(reader, options, tally);
}

}  // namespace velmora
