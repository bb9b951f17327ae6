#include "format/record_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "format/recording_format.h"
#include "platform/byte_stream.h"
#include "platform/bytes.h"
#include "platform/stop_signal.h"
#include "recording_builder.h"
#include "test_support.h"

namespace velmora {
namespace {

using rec::Bytes;

// A failure is logged with length 0, since its callback receives no length. The defaulted
// comparison lets whole event vectors be compared at once.
struct Event {
  bool accepted;
  std::uint64_t offset;
  std::uint8_t id;
  std::size_t length;
  bool operator==(const Event&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Event& e) {
  return os << (e.accepted ? "record" : "checksum failure") << " @" << e.offset << " id "
            << int{e.id} << " len " << e.length;
}

class Recorder final : public RecordHandler {
 public:
  // A negative stop_after never ends the walk. Otherwise the event is logged before the count is
  // compared, so with 2 the first record gives 1 < 2 and goes on, and the second is logged but
  // returns false.
  explicit Recorder(int stop_after = -1) : stop_after_(stop_after) {}
  std::vector<Event> events;
  bool OnRecord(const RecordView& r) override {
    events.push_back({true, r.offset, r.id, r.length});
    return stop_after_ < 0 || static_cast<int>(events.size()) < stop_after_;
  }
  void OnChecksumFailure(std::uint64_t offset, std::uint8_t id) override {
    events.push_back({false, offset, id, 0});
  }

 private:
  int stop_after_;
};

struct Outcome {
  std::vector<Event> events;
  WalkResult result;
};

Outcome Walk(const Bytes& data, std::int32_t beams, std::int32_t cells, bool checksum,
             std::size_t chunk = BufferedReader::kDefaultChunk, int stop_after = -1) {
  MemorySource source(data);
  BufferedReader reader(source, chunk);
  Recorder recorder(stop_after);
  const WalkResult result = RecordWalk(reader, {beams, cells, checksum}, recorder);
  return {recorder.events, result};
}

// The reading procedure step by step, one position at a time, as the
// instrument software performs it; the walk must agree with it exactly.
Outcome ReferenceWalk(const Bytes& d, std::int32_t beams, std::int32_t cells, bool checksum) {
  Outcome out;
  std::uint64_t p = 0;
  for (;;) {
    // The end offset is the position whose step could not be completed, not the data size. The
    // comma expression stores the result first and then returns out.
    if (p + 4 > d.size()) return out.result = {p, false}, out;
    if (d[p] != 0xA5) {
      ++p;
      continue;
    }
    const std::uint8_t id = d[p + 1];
    std::int32_t length = 0;
    switch (id) {
      case 0x20:
      case 0x21:
      case 0x24:
      case 0x28:
      case 0x2A:
      case 0x30:
      case 0x31:
        length = RecordSize(id, beams, cells);
        // The size field counts 16-bit words, so the 212-byte 0x21 record of 3 beams and 20 cells
        // must hold 106. The lower bound matters because RecordSize can wrap: length 0 would match
        // a size field of 0, and p += n would then loop forever.
        if (length < 4 || 2 * GetU16(&d[p + 2]) != length) length = -1;
        break;
      case 0x36:
        length = 24;
        break;
      default:
        length = -1;
    }
    if (length < 0) {
      ++p;
      continue;
    }
    const auto n = static_cast<std::size_t>(length);
    // A record reaching beyond the data ends the walk at its sync byte; later positions are not
    // tried.
    if (p + n > d.size()) return out.result = {p, false}, out;
    // The last word stores the checksum and is left out of the sum: 24 bytes are 12 words, so 11
    // are summed and compared with bytes 22 and 23.
    if (checksum && InputChecksum(&d[p], n / 2 - 1) != GetU16(&d[p + n - 2])) {
      out.events.push_back({false, p, id, 0});
      // Moving one byte rather than n keeps a real record that starts inside the failed one
      // reachable.
      ++p;
      continue;
    }
    out.events.push_back({true, p, id, n});
    p += n;
  }
}

// The walk, 3 beams and 4 cells, read through windows of each of `chunks`
// bytes, agrees with the byte-by-byte procedure.
void ExpectAgreesWithReference(const Bytes& data, bool checksum,
                               std::initializer_list<std::size_t> chunks) {
  const Outcome expected = ReferenceWalk(data, 3, 4, checksum);
  for (const std::size_t chunk : chunks) {
    SCOPED_TRACE(testing::Message() << "checksum " << checksum << " chunk " << chunk);
    const Outcome actual = Walk(data, 3, 4, checksum, chunk);
    ASSERT_EQ(actual.events, expected.events);
    ASSERT_EQ(actual.result.end_offset, expected.result.end_offset);
  }
}

Bytes Profile(std::uint8_t id, std::int32_t beams, std::int32_t cells, std::uint32_t seed) {
  rec::ProfileSpec wanted;
  wanted.id = id;
  wanted.beams = beams;
  wanted.cells = cells;
  wanted.seed = seed;
  return rec::ProfileRecord(wanted);
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(RecordWalk, AcceptsIntactRecordsInOrder) {
  const Bytes a = Profile(0x21, 3, 20, 1);
  const Bytes b = rec::FixedRecord(0x30);
  const Bytes c = Profile(0x2A, 3, 20, 2);
  const Bytes data = Concat({a, b, c});
  const Outcome o = Walk(data, 3, 20, true);
  // The 0x21 record is 3 x 3 x 20 + 32 = 212 bytes, so the fixed record starts at 212 and the last
  // one at 236.
  const std::vector<Event> expected = {
      {true, 0, 0x21, a.size()}, {true, a.size(), 0x30, 24}, {true, a.size() + 24, 0x2A, c.size()}};
  EXPECT_EQ(o.events, expected);
  EXPECT_EQ(o.result.end_offset, data.size());
  EXPECT_FALSE(o.result.stopped_by_handler);
}

TEST(RecordWalk, ChecksumFailureResumesOneByteOnAndIsCountedOnlyWithControl) {
  Bytes bad = Profile(0x21, 3, 20, 1);
  rec::BreakChecksum(bad);
  const Bytes good = Profile(0x21, 3, 20, 2);
  const Bytes data = Concat({bad, good});

  const Outcome on = Walk(data, 3, 20, true);
  ASSERT_EQ(on.events.size(), 2u);
  EXPECT_EQ(on.events[0], (Event{false, 0, 0x21, 0}));
  EXPECT_EQ(on.events[1], (Event{true, bad.size(), 0x21, good.size()}));

  const Outcome off = Walk(data, 3, 20, false);
  ASSERT_EQ(off.events.size(), 2u);
  EXPECT_EQ(off.events[0], (Event{true, 0, 0x21, bad.size()}));
}

TEST(RecordWalk, FramingRules) {
  const Bytes good = Profile(0x21, 3, 20, 5);
  struct Case {
    std::string name;
    Bytes data;
    std::vector<Event> expected;
  };
  Bytes wrong_size = Profile(0x21, 3, 20, 1);
  // A mismatch here is rejected before the checksum is looked at, so no failure event is expected
  // and the record needs no resealing.
  rec::SetSizeField(wrong_size, 100);
  Bytes record36 = rec::FixedRecord(0x36);
  rec::SetSizeField(record36, 999);
  // The sum covers the size field, so it has to be renewed after the edit; otherwise the walk
  // would report a checksum failure at 0.
  rec::Seal(record36);
  // An unlisted id is stepped over byte by byte, so a record hidden inside
  // one is found.
  Bytes unknown = rec::Frame(0x10, 40 + good.size());
  std::copy(good.begin(), good.end(), unknown.begin() + 20);
  rec::Seal(unknown);
  const Bytes garbage = rec::Garbage(333, 9, true);

  const Case cases[] = {
      {"size field disagrees",
       Concat({wrong_size, good}),
       {{true, wrong_size.size(), 0x21, good.size()}}},
      {"0x36 read as 24 bytes whatever its size field",
       Concat({record36, good}),
       {{true, 0, 0x36, 24}, {true, 24, 0x21, good.size()}}},
      {"unlisted id", unknown, {{true, 20, 0x21, good.size()}}},
      {"garbage between records",
       Concat({good, garbage, good}),
       {{true, 0, 0x21, good.size()}, {true, good.size() + 333, 0x21, good.size()}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Walk(c.data, 3, 20, true).events, c.expected);
  }
}

TEST(RecordWalk, EndsAtTheStepThatCannotReadEnough) {
  const Bytes good = Profile(0x21, 3, 20, 5);
  Bytes cut = Concat({good, good});
  cut.resize(cut.size() - 1);  // the second record is cut by the end
  Outcome o = Walk(cut, 3, 20, true);
  ASSERT_EQ(o.events.size(), 1u);
  EXPECT_EQ(o.result.end_offset, good.size());

  // Fewer than four bytes left: the walk ends there, not at the end.
  const Bytes tail = Concat({good, {0x01, 0x02, 0x03}});
  o = Walk(tail, 3, 20, true);
  EXPECT_EQ(o.result.end_offset, good.size());
  // Skipping non-sync bytes stops at the last position that holds a frame.
  const Bytes junk = rec::Garbage(50, 3, true);
  // Position 46 still has its four bytes, as 46 + 4 = 50; position 47 would need 51, so the walk
  // ends there.
  EXPECT_EQ(Walk(junk, 3, 20, true).result.end_offset, 47u);
  EXPECT_EQ(Walk(Bytes{}, 3, 20, true).result.end_offset, 0u);
}

TEST(RecordWalk, HandlerCanEndTheWalk) {
  const Bytes good = Profile(0x21, 3, 20, 5);
  const Outcome o = Walk(Concat({good, good, good}), 3, 20, true, BufferedReader::kDefaultChunk, 2);
  EXPECT_EQ(o.events.size(), 2u);
  EXPECT_TRUE(o.result.stopped_by_handler);
  // The end offset is the start of the record that ended the walk, 212, although the handler
  // already received it.
  EXPECT_EQ(o.result.end_offset, good.size());
}

TEST(RecordWalk, WrappedLengthsNeverStallOrReadOutside) {
  // 3 x 48590 x 58928 + 32 wraps to 0: a size field of 0 matches it, but a
  // record of no length cannot hold its frame and must be passed over.
  ASSERT_EQ(RecordSize(0x21, 48590, 58928), 0);
  const Bytes zero = {0xA5, 0x21, 0x00, 0x00, 0xA5, 0x21, 0x00, 0x00};
  Outcome o = Walk(Concat({zero, rec::FixedRecord(0x30)}), 48590, 58928, true);
  ASSERT_EQ(o.events.size(), 1u);
  EXPECT_EQ(o.events[0].id, 0x30);

  // 3 x 24194 x 59174 + 32 wraps to 4: a bare frame is a whole record.
  ASSERT_EQ(RecordSize(0x21, 24194, 59174), 4);
  // The size field of 2 words gives the 4 bytes. The checksum is off because the last word of such
  // a record is that same size field: with it on, 0xB58C + 0x21A5 = 0xD731 would be compared with
  // 2.
  o = Walk({0xA5, 0x21, 0x02, 0x00, 0xA5, 0x21, 0x02, 0x00}, 24194, 59174, false);
  const std::vector<Event> expected = {{true, 0, 0x21, 4}, {true, 4, 0x21, 4}};
  EXPECT_EQ(o.events, expected);
  EXPECT_EQ(o.result.end_offset, 8u);
}

TEST(RecordWalk, AgreesWithTheByteByByteProcedureOnDamagedData) {
  // Real records mixed with garbage that is rich in sync bytes and plausible
  // frames, read through windows of several sizes so that records straddle
  // refills.
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    std::uint32_t state = seed;
    Bytes data;
    while (data.size() < 6000) {
      const std::uint32_t pick = rec::NextRandom(state) % 8;
      Bytes part;
      if (pick < 3) {
        const std::uint8_t ids[] = {0x20, 0x21, 0x24, 0x28, 0x2A};
        part = Profile(ids[rec::NextRandom(state) % 5], 3, 4, rec::NextRandom(state));
        if (rec::NextRandom(state) % 4 == 0) rec::BreakChecksum(part);
      } else if (pick == 3) {
        const std::uint8_t ids[] = {0x30, 0x31, 0x36};
        part = rec::FixedRecord(ids[rec::NextRandom(state) % 3], rec::NextRandom(state));
      } else if (pick == 4) {
        part = Bytes{0xA5, static_cast<std::uint8_t>(rec::NextRandom(state)), 0x12, 0x00};
      } else {
        part = rec::Garbage(rec::NextRandom(state) % 40, rec::NextRandom(state));
      }
      if (rec::NextRandom(state) % 10 == 0 && part.size() > 3) part.resize(part.size() / 2);
      data.insert(data.end(), part.begin(), part.end());
    }
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    for (const bool checksum : {true, false}) {
      ASSERT_NO_FATAL_FAILURE(ExpectAgreesWithReference(data, checksum, {5, 61, 4096}));
    }
  }
}

TEST(RecordWalk, AgreesWithTheByteByByteProcedureWhenReadingAhead) {
  // Large windows are filled in the background; records and resyncs must
  // come out the same across the hand-over from one window to the next.
  std::uint32_t state = 77;
  Bytes data;
  while (data.size() < 700000) {
    Bytes part = Profile(0x21, 3, 4, rec::NextRandom(state));
    if (rec::NextRandom(state) % 5 == 0) rec::BreakChecksum(part);
    data.insert(data.end(), part.begin(), part.end());
    const Bytes junk = rec::Garbage(rec::NextRandom(state) % 300, rec::NextRandom(state));
    data.insert(data.end(), junk.begin(), junk.end());
  }
  ExpectAgreesWithReference(data, true, {BufferedReader::kReadAheadMinimum, 100003});
}

TEST(RecordWalk, AgreesWithTheByteByByteProcedureOnDenseLeads) {
  // Frames whose size fields agree with the layout, a few bytes apart, so
  // that nearly every position is a candidate whose checksum is tested;
  // records laid over them start inside the stretches the candidates
  // before them covered.
  // The larger files are read ahead in blocks, so that candidates straddle
  // the hand-over from one window to the next.
  const std::uint8_t ids[] = {0x20, 0x21, 0x2A, 0x30, 0x36};
  for (std::uint32_t seed = 1; seed <= 34; ++seed) {
    std::uint32_t state = seed;
    Bytes data = rec::Garbage(seed <= 30 ? 8000 : 400000, seed);
    const std::size_t step = 4 + rec::NextRandom(state) % 6;
    for (std::size_t q = 0; q + 4 <= data.size(); q += step) {
      const std::uint8_t id = ids[rec::NextRandom(state) % 5];
      data[q] = 0xA5;
      data[q + 1] = id;
      PutU16(&data[q + 2], static_cast<std::uint16_t>(RecordSize(id, 3, 4) / 2));
    }
    for (std::size_t i = 0; i < data.size() / 600; ++i) {
      Bytes part = Profile(ids[rec::NextRandom(state) % 3], 3, 4, rec::NextRandom(state));
      if (rec::NextRandom(state) % 3 == 0) part = rec::FixedRecord(0x30, rec::NextRandom(state));
      const std::size_t at = rec::NextRandom(state) % (data.size() - part.size());
      std::copy(part.begin(), part.end(), data.begin() + static_cast<std::ptrdiff_t>(at));
    }
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    ASSERT_NO_FATAL_FAILURE(ExpectAgreesWithReference(
        data, true, {5, 61, 4096, BufferedReader::kReadAheadMinimum, 100003}));
  }
}

TEST(RecordWalk, AgreesWithTheByteByByteProcedureOnOneFrameRepeated) {
  // One frame at one step, as crafted damage lays it: runs of failing
  // candidates, broken by sync bytes in the garbage between, by records on
  // the step (which must be accepted from within the run) and off it. Odd
  // steps pair the words differently from one candidate to the next. The
  // largest file crosses a look at the stop inside a run.
  struct Case {
    std::uint8_t id;
    std::size_t step;
    std::size_t size;
  };
  const Case cases[] = {{0x21, 4, 9000}, {0x21, 5, 9000},    {0x20, 6, 9000},
                        {0x2A, 7, 9000}, {0x20, 8, 9000},    {0x21, 10, 9000},
                        {0x31, 4, 9000}, {0x21, 4, 2600000}, {0x20, 6, 2600000}};
  for (const Case& c : cases) {
    std::uint32_t state = static_cast<std::uint32_t>(c.id * 31 + c.step);
    Bytes data = rec::Garbage(c.size, state);
    const std::size_t frame_at = 3;
    for (std::size_t q = frame_at; q + 4 <= data.size(); q += c.step) {
      data[q] = 0xA5;
      data[q + 1] = c.id;
      PutU16(&data[q + 2], static_cast<std::uint16_t>(RecordSize(c.id, 3, 4) / 2));
    }
    for (std::size_t i = 0; i < data.size() / 700; ++i) {
      const Bytes part = c.id == 0x31 ? rec::FixedRecord(0x31, rec::NextRandom(state))
                                      : Profile(c.id, 3, 4, rec::NextRandom(state));
      std::size_t at = rec::NextRandom(state) % (data.size() - part.size());
      if (i % 2 == 0 && at >= frame_at) at -= (at - frame_at) % c.step;
      std::copy(part.begin(), part.end(), data.begin() + static_cast<std::ptrdiff_t>(at));
    }
    SCOPED_TRACE(testing::Message()
                 << "id " << int{c.id} << " step " << c.step << " size " << c.size);
    ASSERT_NO_FATAL_FAILURE(ExpectAgreesWithReference(
        data, true, {61, 4096, BufferedReader::kReadAheadMinimum, 100003}));
  }
}

TEST(CountWalk, CountsWhatTheWalkMeets) {
  // Damage of both kinds: scattered breaks, and one frame repeated every
  // five bytes, whose failures reach the handler in batches; records of
  // profile and other ids among them.
  std::uint32_t state = 5;
  Bytes scattered;
  while (scattered.size() < 300000) {
    Bytes part = rec::NextRandom(state) % 4 == 0 ? rec::FixedRecord(0x30, rec::NextRandom(state))
                                                 : Profile(0x21, 3, 4, rec::NextRandom(state));
    if (rec::NextRandom(state) % 3 == 0) rec::BreakChecksum(part);
    scattered.insert(scattered.end(), part.begin(), part.end());
    const Bytes junk = rec::Garbage(rec::NextRandom(state) % 50, rec::NextRandom(state));
    scattered.insert(scattered.end(), junk.begin(), junk.end());
  }
  Bytes repeated = rec::Garbage(200000, 9);
  for (std::size_t q = 0; q + 4 <= repeated.size(); q += 5) {
    repeated[q] = 0xA5;
    repeated[q + 1] = 0x20;
    PutU16(&repeated[q + 2], static_cast<std::uint16_t>(RecordSize(0x20, 3, 4) / 2));
  }
  for (std::size_t at = 1000; at + 200 < repeated.size(); at += 7919) {
    const Bytes part = Profile(0x2A, 3, 4, static_cast<std::uint32_t>(at));
    std::copy(part.begin(), part.end(), repeated.begin() + static_cast<std::ptrdiff_t>(at));
  }
  for (const Bytes* data : {&scattered, &repeated}) {
    for (const bool checksum : {true, false}) {
      const Outcome expected = ReferenceWalk(*data, 3, 4, checksum);
      WalkCounts wanted;
      for (const Event& e : expected.events) {
        (e.accepted ? wanted.records : wanted.failures) += 1;
        if (IsProfileId(e.id)) (e.accepted ? wanted.profiles : wanted.failed_profiles) += 1;
      }
      ASSERT_GT(wanted.profiles, 0U);
      if (checksum) {
        ASSERT_GT(wanted.failed_profiles, 300U);  // more than one batch of them
      }
      for (const std::size_t chunk : {std::size_t{61}, BufferedReader::kReadAheadMinimum}) {
        SCOPED_TRACE(testing::Message()
                     << "data " << (data == &scattered ? "scattered" : "repeated") << " checksum "
                     << checksum << " chunk " << chunk);
        MemorySource source(*data);
        BufferedReader reader(source, chunk);
        WalkCounts counts;
        counts.records = 12345;  // a count starts from nothing
        const WalkResult result = CountWalk(reader, {3, 4, checksum}, counts);
        EXPECT_EQ(counts.records, wanted.records);
        EXPECT_EQ(counts.profiles, wanted.profiles);
        EXPECT_EQ(counts.failures, wanted.failures);
        EXPECT_EQ(counts.failed_profiles, wanted.failed_profiles);
        EXPECT_EQ(result.end_offset, expected.result.end_offset);
      }
    }
  }
}

TEST(RecordWalk, EndsAtAStopWhileSkippingGarbage) {
  // Bytes without a sync byte and leads that fail their checksum: the walk
  // accepts nothing for megabytes, and must still see the stop.
  const std::size_t size = std::size_t{12} << 20;
  Bytes quiet(size, 0);
  Bytes leads(size);
  for (std::size_t q = 0; q + 4 <= size; q += 4) {
    leads[q] = 0xA5;
    leads[q + 1] = 0x21;
    PutU16(&leads[q + 2], static_cast<std::uint16_t>(RecordSize(0x21, 3, 4) / 2));
  }
  for (const Bytes* data : {&quiet, &leads}) {
    StopSignal stop;
    test::StopAfterBytes source(std::make_unique<MemorySource>(*data), std::size_t{3} << 20, stop);
    BufferedReader reader(source, std::size_t{256} << 10);
    Recorder recorder;
    const WalkResult result = RecordWalk(reader, {3, 4, true, &stop}, recorder);
    EXPECT_TRUE(result.stopped);
    EXPECT_FALSE(result.stopped_by_handler);
    EXPECT_GE(result.end_offset, std::uint64_t{2} << 20);
    EXPECT_LT(result.end_offset, std::uint64_t{6} << 20);
    // Without a stop the same walk reads to the last frame.
    MemorySource whole(*data);
    BufferedReader again(whole, std::size_t{256} << 10);
    const WalkResult full = RecordWalk(again, {3, 4, true, nullptr}, recorder);
    EXPECT_FALSE(full.stopped);
    EXPECT_GT(full.end_offset, size - RecordSize(0x21, 3, 4));
  }
}

TEST(RecordView, ReadsPastItsLengthAsZero) {
  const std::uint8_t bytes[] = {0xA5, 0x21, 0x02, 0x00};
  const RecordView view{0, 0x21, bytes, sizeof bytes};
  EXPECT_EQ(view.ByteAt(3), 0x00);
  EXPECT_EQ(view.WordAt(2), 0x0002);
  EXPECT_EQ(view.WordAt(3), 0x0000);
  EXPECT_EQ(view.ByteAt(100000), 0);
  // Filling with ones makes the zeros meaningful: bytes 2 and 3 come from the record, and the
  // other four must be written as 0, not left alone.
  std::uint8_t out[6] = {1, 1, 1, 1, 1, 1};
  view.CopyOut(2, 6, out);
  EXPECT_EQ(out[0], 0x02);
  EXPECT_EQ(out[5], 0x00);
}

}  // namespace
}  // namespace velmora
