// The reader is the writer's twin: files the conversion writes read back
// without a finding and are rebuilt byte for byte from what the reader
// returns; damaged files give each problem at its offset.
#include "format/profile_file_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "convert/converter.h"
#include "format/config_blocks.h"
#include "format/profile_file_format.h"
#include "platform/buffered_reader.h"
#include "platform/byte_stream.h"
#include "platform/bytes.h"
#include "platform/memory_file_system.h"
#include "platform/recording_prompt.h"
#include "platform/stop_signal.h"
#include "recording_builder.h"
#include "test_support.h"

namespace velmora {

// GoogleTest finds PrintTo by argument-dependent lookup, so it must stay out of the unnamed
// namespace below. There it would not be found, and failures would print a problem in some
// fallback form instead of its offset and text.
void PrintTo(const ProfileProblem& p, std::ostream* out) {
  *out << "{" << p.offset << ", \"" << p.text << "\"}";
}

namespace {

using rec::Bytes;

// The order of a batch matters: the first input's name decides where the output is written, and an
// appended batch goes into that one file in this order. Names must differ, since a repeated name
// replaces the earlier bytes.
struct Input {
  std::string name;
  Bytes bytes;
};

// The converted file of a batch, as `convert` writes it.
Bytes Convert(const std::vector<Input>& inputs, bool append, bool down = false) {
  MemoryFileSystem files;
  std::vector<std::string> names;
  for (const Input& in : inputs) {
    files.files[in.name] = in.bytes;
    names.push_back(in.name);
  }
  RecordingPrompt prompt;
  Converter converter(prompt, files);
  // Checksum control is left at its default, under which a damaged record is dropped: the
  // recording with one broken checksum gives 4 profiles out of 5.
  converter.SetOptions({.DownOrientation = down, .AppendFiles = append});
  converter.ConvertSelected(names);
  // Indexing with a path that was never written yields empty bytes rather than an error, so a
  // caller that needs output has to check for it.
  return files.files[OutputPathFor(names.front())];
}

Bytes Convert(const rec::Recording& r, bool down = false) {
  return Convert({{"run.hbx", r.Assemble()}}, false, down);
}

// Writes back, through the writer's own layout functions, what the reader
// returned: the header blocks, and each record from the record template
// of those headers with the decoded fields put back.
Bytes Rebuild(ProfileFileReader& reader) {
  Bytes out;
  const ProfileHeaders* h = reader.Headers();
  // Without headers the layout is unknown and nothing can be rebuilt. For a file that is not
  // empty, the comparison in the caller then fails.
  if (h == nullptr) return out;
  out.insert(out.end(), h->a.begin(), h->a.end());
  out.insert(out.end(), h->b.begin(), h->b.end());
  out.insert(out.end(), h->c.begin(), h->c.end());
  // The serial number is the one thing put back into the raw blocks. The round trip therefore
  // holds only while the record template takes its other header values from blocks A and C.
  ConfigBlocks raw;
  std::copy(h->serial.begin(), h->serial.end(), raw.hardware.begin() + kHardwareSerialOffset);
  // One buffer serves all the records. The loop must overwrite every field that varies between
  // records, or a value of the previous record would stay behind and show up as a difference. The
  // buffer is never resized, so the pointer taken from it stays valid.
  std::vector<std::uint8_t> record = ProfileRecordTemplate(raw, h->a, h->c);
  std::uint8_t* p = record.data();
  while (const ProfileRecordView* r = reader.Next()) {
    PutU32(p + profile_out::kNumber, r->measurement);
    PutDateTime(p + profile_out::kDateTime, r->time);
    PutU16(p + profile_out::kWords18To22, r->word41);
    PutU16(p + profile_out::kWords18To22 + 2, r->word43);
    PutU16(p + profile_out::kWords18To22 + 4, r->word45);
    PutU16(p + profile_out::kWord28, r->word47);
    // The value is signed; the cast keeps its bit pattern for the unsigned 32-bit write.
    PutU32(p + profile_out::kScaledValue, static_cast<std::uint32_t>(r->value49));
    PutU16(p + profile_out::kWord16, r->word58);
    // The velocities take two bytes per value, then come array b and array a with one byte each.
    // For B 3 and C 20, bc is 60: velocities from byte 80, b from 200, a from 260, and the
    // checksum at 320 of 322 bytes.
    const std::size_t bc = r->beams * r->cells;
    for (std::size_t i = 0; i < bc; ++i) {
      PutU16(p + profile_out::kArrays + 2 * i, static_cast<std::uint16_t>(r->velocity[i]));
      p[profile_out::kArrays + 2 * bc + i] = r->byte_array_b[i];
      p[profile_out::kArrays + 3 * bc + i] = r->byte_array_a[i];
    }
    const std::size_t body = record.size() - 2;
    // The checksum covers every byte before it, so it has to be written after all the fields and
    // arrays.
    PutU16(p + body, OutputChecksum(p, body));
    // Comparing with both ends given makes a record of another length a mismatch too. The check
    // per record names the offset of the first difference, which the comparison of whole files in
    // the caller does not.
    EXPECT_TRUE(std::equal(record.begin(), record.end(), r->bytes.begin(), r->bytes.end()))
        << "record at " << r->offset;
    out.insert(out.end(), record.begin(), record.end());
  }
  return out;
}

// The profile count is stated separately because it can be smaller than the number of profiles
// recorded, and in an appended batch it is the sum over the inputs, 3 + 4 = 7.
struct RoundTrip {
  const char* name;
  Bytes file;
  std::size_t profiles;
};

TEST(ProfileFileReader, RebuildsEveryFileTheConversionWrites) {
  rec::Recording damaged = rec::MakeRecording(2, 3, 20, 0x21, 5);
  rec::BreakChecksum(damaged.records[2]);  // a gap in the measurement numbers
  rec::Recording divided = rec::MakeRecording(6, 3, 10, 0x2A, 4);
  // This replaces the whole setup block, so the 3 beams and 10 cells must be repeated to agree
  // with the records. Bit 4 of word 58 has the conversion divide the velocities of id 0x2A by 10.
  // The reader returns the divided values as stored, so the rebuild has nothing to undo.
  divided.setup = rec::SetupBlock({3, 10, {0x00, 0x00, 0x01, 0x00, 0x26, 0x01}, {{58, 0x10}}});
  const std::vector<RoundTrip> cases = {
      {"family 2, id 0x21", Convert(rec::MakeRecording(2, 3, 20, 0x21, 5)), 5},
      {"family 5, id 0x20", Convert(rec::MakeRecording(5, 3, 20, 0x20, 3)), 3},
      {"family 6, id 0x2A divided", Convert(divided), 4},
      {"four beams give B 3, id 0x28", Convert(rec::MakeRecording(4, 4, 6, 0x28, 3)), 3},
      {"two beams, id 0x24", Convert(rec::MakeRecording(2, 2, 5, 0x24, 2)), 2},
      {"one beam", Convert(rec::MakeRecording(2, 1, 7, 0x21, 2)), 2},
      {"no beams: header and checksum only", Convert(rec::MakeRecording(2, 0, 7, 0x21, 2)), 2},
      {"down orientation", Convert(rec::MakeRecording(2, 3, 20, 0x21, 2), true), 2},
      {"a checksum failure in the recording", Convert(damaged), 4},
      {"appended batch",
       Convert({{"a.hbx", rec::MakeRecording(2, 3, 20, 0x21, 3).Assemble()},
                {"b.hbx", rec::MakeRecording(2, 3, 20, 0x21, 4).Assemble()}},
               true),
       7},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty file would pass the byte comparison below, because it is valid, has no problems and
    // rebuilds to nothing. A conversion that wrote no output must therefore fail here.
    ASSERT_FALSE(c.file.empty());
    // Small blocks put block borders inside headers and records.
    for (const std::size_t chunk : {std::size_t{4} << 20, std::size_t{97}}) {
      const ScopedReaderChunk blocks(chunk);
      MemorySource source(c.file);
      ProfileFileReader reader(source);
      EXPECT_EQ(Rebuild(reader), c.file);
      // The streamed part is evaluated only when the expectation fails, that is when there is a
      // problem, so front() is not called on an empty list.
      EXPECT_TRUE(reader.Problems().empty()) << reader.Problems().front().text;
      EXPECT_EQ(reader.EndOffset(), c.file.size());
    }
    // The readers above have been read to their end, so the profiles are counted with a new one.
    MemorySource source(c.file);
    ProfileFileReader reader(source);
    std::size_t profiles = 0;
    while (reader.Next() != nullptr) ++profiles;
    EXPECT_EQ(profiles, c.profiles);
  }
}

TEST(ProfileFileReader, DecodesTheHeaderSummaryAndTheRecords) {
  rec::Recording r = rec::MakeRecording(2, 3, 20, 0x21, 5);
  rec::BreakChecksum(r.records[2]);
  const Bytes file = Convert(r, true);
  MemorySource source(file);
  ProfileFileReader reader(source);
  const ProfileHeaders* h = reader.Headers();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->setup_time, (CalendarFields{2026, 1, 1, 0, 0, 0}));
  EXPECT_EQ(h->SerialText(), "KTD0001234");
  EXPECT_EQ(h->beams, 3);
  EXPECT_EQ(h->cells, 20);
  EXPECT_STREQ(h->OrientationText(), "down");
  // For down orientation the conversion negates the last six matrix values. The reader hands them
  // back as the file holds them and does not restore the signs.
  EXPECT_EQ(h->head_matrix, (std::array<std::int16_t, 9>{1, 2, 3, -4, -5, -6, -7, -8, -9}));
  std::vector<std::uint32_t> numbers;
  std::vector<std::uint64_t> offsets;
  std::vector<CalendarFields> times;
  while (const ProfileRecordView* p = reader.Next()) {
    numbers.push_back(p->measurement);
    offsets.push_back(p->offset);
    times.push_back(p->time);
    // Three beams of 20 cells make 60 velocities, and the record is 80 + 4 x 60 + 2 = 322 bytes.
    EXPECT_EQ(p->velocity.size(), 60u);
    EXPECT_EQ(p->bytes.size(), 322u);
  }
  EXPECT_EQ(numbers, (std::vector<std::uint32_t>{0, 1, 3, 4}));  // the damaged profile's gap
  // The dropped profile leaves a gap in the numbers but none in the file: the offsets run on from
  // 384 in steps of 322.
  EXPECT_EQ(offsets, (std::vector<std::uint64_t>{384, 706, 1028, 1350}));
  EXPECT_EQ(times.back(), (CalendarFields{2026, 1, 1, 0, 4, 0}));
}

// The blocks are decoded directly, without a reader. Their ids and lengths stay zero, so the test
// also relies on the decoding not checking them.
TEST(ProfileFileReader, HeaderFieldsInTheirUnits) {
  HeaderBlockA a{};
  HeaderBlockB b{};
  HeaderBlockC c{};
  PutU16(c.data() + header_c::kVerticalCellSize, 91);
  PutU16(c.data() + header_c::kVerticalBlanking, 45);
  PutU16(c.data() + header_c::kAveragingInterval, 60);
  PutU16(c.data() + header_c::kMeasurementInterval, 900);
  // The ping count is read as a signed 16-bit value, so 0xFFFF comes back as -1.
  PutU16(c.data() + header_c::kPingCount, 0xFFFF);
  a[header_a::kOrientation] = 7;
  const ProfileHeaders h = DecodeProfileHeaders(a, b, c);
  // Sizes are stored in centimetres. The comparison is exact: 91 divided by 100 gives the double
  // nearest to 0.91, while multiplying by 0.01 could round differently.
  EXPECT_EQ(h.VerticalCellSizeMetres(), 0.91);
  EXPECT_EQ(h.VerticalBlankingMetres(), 0.45);
  EXPECT_EQ(h.averaging_interval_s, 60);
  EXPECT_EQ(h.measurement_interval_s, 900);
  EXPECT_EQ(h.ping_count, -1);
  // An orientation byte with no known meaning gives an empty text, not a default direction.
  EXPECT_STREQ(h.OrientationText(), "");
  EXPECT_EQ(h.SerialText(), "");
}

// A null header pointer alone does not mean damage. An empty file and one cut at 100 bytes both
// give no profiles, and only the list of problems tells them apart.
TEST(ProfileFileReader, EmptyFileIsValidWithNoProfiles) {
  const Bytes empty;
  MemorySource source(empty);
  ProfileFileReader reader(source);
  EXPECT_EQ(reader.Headers(), nullptr);
  EXPECT_EQ(reader.Next(), nullptr);
  EXPECT_TRUE(reader.Problems().empty());
}

// A file of three records of B 3 and C 20 (322 bytes each) at 384, 706 and
// 1028, damaged one way per case.
struct Damage {
  // The damage is a plain function pointer, so its lambda cannot capture anything and works with
  // the fixed offsets of the sound file. The problems are the exact list in the order reported,
  // and the count is of the records still returned.
  const char* name;
  void (*apply)(Bytes& file);
  std::vector<ProfileProblem> problems;
  std::size_t profiles;
};

// The first byte after C. C is the word at byte 31, so a lead ends at 33, the same distance as the
// step between the leads used below.
constexpr std::size_t kLayoutEnd = profile_out::kCellCount + 2;

Bytes Sound() {
  return Convert(rec::MakeRecording(2, 3, 20, 0x21, 3));
}

// A whole record with a valid checksum but another layout: 80 + 4 x 3 x 10 + 2 = 202 bytes, with
// the header blocks cut off.
Bytes OtherLayoutRecord() {
  const Bytes other = Convert(rec::MakeRecording(2, 3, 10, 0x21, 1));
  return Bytes(other.begin() + kHeaderBlocksSize, other.end());
}

// The lead of a record of B 3 and `cells` (sync, id, header length, B and
// C) every `step` bytes, and nothing else.
Bytes Leads(std::size_t length, std::size_t step, std::uint16_t cells) {
  // A lead is written only where it fits whole. No checksum is set, so each lead looks like the
  // start of a record but is not sealed as one.
  Bytes out(length, 0);
  for (std::size_t q = 0; q + kLayoutEnd <= length; q += step) {
    out[q] = kSyncByte;
    out[q + 1] = kProfileRecordId;
    out[q + 2] = kProfileHeaderSize;
    out[q + profile_out::kBeams] = 3;
    PutU16(&out[q + profile_out::kCellCount], cells);
  }
  return out;
}

// Must run after the last change to a record, which needs at least its two checksum bytes. It lets
// a test alter a field and still pass the checksum.
void Seal(Bytes& record) {
  PutU16(&record[record.size() - 2], OutputChecksum(record.data(), record.size() - 2));
}

// A record at its expected place that fails only its checksum is reported by itself and stepped
// over. Where no lead is found, everything up to the next good record is one problem, so a cleared
// sync byte at 706 costs 322 bytes, up to 1028.
TEST(ProfileFileReader, ReportsEachProblemAtItsOffset) {
  const std::vector<Damage> cases = {
      {"header block A id",
       [](Bytes& f) { f[0] = 0x11; },
       {{0, "header block A: id 0x11, 0x10 expected"}},
       3},
      {"header block B byte 1",
       [](Bytes& f) { f[65] = 2; },
       {{65, "header block B: byte 1 is 2, 1 expected"}},
       3},
      {"header block C length",
       [](Bytes& f) { PutU16(f.data() + 130, 255); },
       {{130, "header block C: length 255, 256 expected"}},
       3},
      {"cut inside the headers",
       [](Bytes& f) { f.resize(100); },
       {{0, "the file ends inside the header blocks: 100 of 384 bytes"}},
       0},
      {"more than three beams",
       [](Bytes& f) { f[header_a::kBeams] = 5; },
       {{24, "B is 5, at most 3: the profile records cannot be read"}},
       0},
      {"a record's checksum",
       [](Bytes& f) { f[706 + 100] ^= 1; },
       {{706, "profile record checksum 0x071A, 0x0719 computed"}},
       2},
      {"a torn last record",
       [](Bytes& f) { f.resize(1028 + 100); },
       {{1028, "the last profile record is torn: 100 of 322 bytes"}},
       2},
      {"a torn lead",
       [](Bytes& f) { f.resize(1028 + 2); },
       {{1028, "the last profile record is torn: 2 of 322 bytes"}},
       2},
      {"bytes between records",
       [](Bytes& f) {
         const Bytes junk = rec::Garbage(7, 3);
         f.insert(f.begin() + 706, junk.begin(), junk.end());
       },
       {{706, "7 bytes that hold no profile record"}},
       3},
      {"a record's sync byte",
       [](Bytes& f) { f[706] = 0; },
       {{706, "322 bytes that hold no profile record"}},
       2},
      {"a record's header length",
       [](Bytes& f) { f[706 + 2] = 81; },
       {{706, "322 bytes that hold no profile record"}},
       2},
      {"junk after the last record",
       [](Bytes& f) {
         const Bytes junk = rec::Garbage(30, 5, true);
         f.insert(f.end(), junk.begin(), junk.end());
       },
       {{1350, "30 bytes that hold no profile record"}},
       3},
      {"an appended record of other cells",
       [](Bytes& f) {
         // The inserted record is sound in itself, so it is named with its layout instead of being
         // counted as stray bytes. It is not returned, and the record after it is still found.
         const Bytes other = OtherLayoutRecord();
         f.insert(f.begin() + 1028, other.begin(), other.end());
       },
       {{1028, "a profile record of B 3, C 10 where the file has B 3, C 20"}},
       3},
      {"leads of the file's layout every 33 bytes before a record",
       [](Bytes& f) {
         Bytes leads = Leads(500, 33, 20);
         // Clearing the first sync byte keeps a lead away from 706, where a record is expected, so
         // the reader has to search. Fifteen leads of 33 bytes fill 495 bytes; the 5 zero bytes
         // left over are not inserted, so the real record follows directly.
         leads[0] = 0;
         f.insert(f.begin() + 706, leads.begin(), leads.end() - 5);
       },
       {{706, "495 bytes that hold no profile record"}},
       3},
      {"a record of other cells inside one that failed",
       [](Bytes& f) {
         // The header of one cut short, then a whole one inside its length.
         Bytes failed = OtherLayoutRecord();
         const Bytes other = OtherLayoutRecord();
         // The cut record claims 202 bytes, and the whole one starts at its byte 100, inside that
         // claim. Both end up in a single stretch of 100 + 202 = 302 bytes, and the inner record
         // is not reported separately.
         failed.resize(100);
         failed.insert(failed.end(), other.begin(), other.end());
         f.insert(f.begin() + 1028, failed.begin(), failed.end());
       },
       {{1028, "302 bytes that hold no profile record"}},
       3},
      {"a record of other cells with a byte set that is always zero",
       [](Bytes& f) {
         Bytes other = OtherLayoutRecord();
         other[profile_out::kZeros60 + 3] = 1;
         // With the checksum made valid again, the nonzero byte is the one thing that can rule the
         // record out. It is then reported as stray bytes, not as a record of another layout.
         Seal(other);
         f.insert(f.begin() + 1028, other.begin(), other.end());
       },
       {{1028, "202 bytes that hold no profile record"}},
       3},
      {"no header blocks",
       [](Bytes& f) { f.erase(f.begin(), f.begin() + 384); },
       {{0, "no header blocks: the file begins with a profile record"}},
       3},
      {"several at once, none hiding the next",
       [](Bytes& f) {
         f[0] = 0;
         // Bit 2 goes from 0 to 1, so the sum grows by 4: 0x0A1F is stored and 0x0A23 computed.
         // Each of the three records is hit in a different way, which leaves no profile to return.
         f[384 + 90] ^= 4;
         f[706] = 0x5A;
         f.resize(1028 + 321);
       },
       {{0, "header block A: id 0x00, 0x10 expected"},
        {384, "profile record checksum 0x0A1F, 0x0A23 computed"},
        {706, "322 bytes that hold no profile record"},
        {1028, "the last profile record is torn: 321 of 322 bytes"}},
       0},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case damages its own copy, so the offsets in the table always refer to the undamaged
    // file.
    Bytes file = Sound();
    c.apply(file);
    // Blocks of 64 bytes are shorter than a record and than the header blocks, so problems and
    // profiles must come out the same when every stretch crosses block borders.
    for (const std::size_t chunk : {std::size_t{4} << 20, std::size_t{64}}) {
      const ScopedReaderChunk blocks(chunk);
      MemorySource source(file);
      ProfileFileReader reader(source);
      std::size_t profiles = 0;
      while (reader.Next() != nullptr) ++profiles;
      EXPECT_EQ(reader.Problems(), c.problems);
      EXPECT_EQ(profiles, c.profiles);
      EXPECT_EQ(reader.ProblemCount(), c.problems.size());
    }
  }
}

TEST(ProfileFileReader, EndsAtAStopWhileSkippingGarbage) {
  // Megabytes that hold no record after the first one: zeros, and leads of
  // the file's layout and of others that all fail.
  const Bytes sound = Sound();
  // Twice the upper limit checked below, so a reader that ignored the stop and ran to the end
  // would fail.
  const std::size_t garbage = std::size_t{12} << 20;
  for (const Bytes& junk : {Bytes(garbage, 0), Leads(garbage, 33, 20), Leads(garbage, 33, 7)}) {
    Bytes file(sound.begin(), sound.begin() + 706);
    file.insert(file.end(), junk.begin() + 1, junk.end());  // no lead where a record would be
    const ScopedReaderChunk blocks(std::size_t{256} << 10);
    // The source raises this signal after 3 MiB and the reader watches the same one. It is
    // declared first so that it outlives both.
    StopSignal stop;
    test::StopAfterBytes source(std::make_unique<MemorySource>(file), std::size_t{3} << 20, stop);
    ProfileFileReader reader(source);
    reader.SetStopSignal(&stop);
    std::size_t profiles = 0;
    while (reader.Next() != nullptr) ++profiles;
    EXPECT_EQ(profiles, 1u);
    EXPECT_TRUE(reader.Stopped());
    // The bounds around the 3 MiB mark leave room for reading in blocks of 256 KiB and for
    // read-ahead, yet show that the search had gone well past the first record and ended soon
    // after the stop.
    EXPECT_GE(reader.EndOffset(), std::uint64_t{2} << 20);
    EXPECT_LT(reader.EndOffset(), std::uint64_t{6} << 20);
    // The stretch the stop cut is not reported as damage.
    EXPECT_TRUE(reader.Problems().empty());
  }
}

TEST(ProfileFileReader, SecondsSince1970) {
  // The rows test the leap year rules and the limits of each field. 1900 is no leap year: from its
  // start to 1970 there are 70 x 365 + 17 = 25567 days, hence -2208988800. Fields outside the
  // calendar, such as month 0, 29 February 2023 or hour 24, give no value instead of being carried
  // over into the next unit.
  const std::vector<std::pair<CalendarFields, std::optional<std::int64_t>>> cases = {
      {{1970, 1, 1, 0, 0, 0}, 0},
      {{2000, 3, 1, 0, 0, 0}, 951868800},
      {{2024, 2, 29, 12, 0, 0}, 1709208000},
      {{1900, 1, 1, 0, 0, 0}, -2208988800},
      {{100, 1, 1, 0, 0, 0}, -59011459200},
      {{9999, 12, 31, 23, 59, 59}, 253402300799},
      {{2026, 0, 1, 0, 0, 0}, std::nullopt},
      {{2023, 2, 29, 0, 0, 0}, std::nullopt},
      {{2026, 1, 1, 24, 0, 0}, std::nullopt},
      {{2026, 1, 1, 0, 60, 0}, std::nullopt},
  };
  for (const auto& [time, seconds] : cases) {
    EXPECT_EQ(SecondsSince1970(time), seconds) << time.year << "-" << time.month << "-" << time.day;
  }
}

}  // namespace
}  // namespace velmora
