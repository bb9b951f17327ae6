/*
 * Checks the reading of the three configuration blocks against recordings with blocks missing,
 * with the end cut off and with random content. Recordings are put together in memory and read
 * through a BufferedReader, whose position after ReadConfigBlocks is where a record walk starts.
 * The first tests compare complaints, offsets and buffer bytes with known values. The last one
 * carries the blocks on into InstrumentConfig and RecordWalk and asks only for bounds that hold
 * whatever the input.
 */
#include "format/config_blocks.h"

#include <gtest/gtest.h>

#include <vector>

#include "config/instrument_config.h"
#include "format/record_walk.h"
#include "recording_builder.h"

namespace velmora {
namespace {

using Kind = ConfigBlockKind;

struct Case {
  const char* name;
  bool hardware, head, setup;
  std::size_t cut_to;  // 0: whole
  std::vector<Kind> complaints;
  std::uint64_t head_offset, setup_offset, data_offset;
};

// Cut to 20 bytes, the hardware block is short but its framing passes, so it brings one complaint
// and is not set back. The head and setup reads then both begin at 20 with nothing left, and each
// brings two complaints, one for the short read and one for the framing.
TEST(ReadConfigBlocks, MissingBlocksAreReadFromWhereTheyWouldHaveBegun) {
  const rec::Recording full = rec::MakeRecording(2, 3, 20, 0x21, 4);
  const Case cases[] = {
      {"complete", true, true, true, 0, {}, 48, 272, 784},
      {"no hardware block", false, true, true, 0, {Kind::kHardware}, 0, 224, 736},
      {"no head block", true, false, true, 0, {Kind::kHead}, 48, 48, 560},
      {"neither", false, false, true, 0, {Kind::kHardware, Kind::kHead}, 0, 0, 512},
      // The setup block is not set back, so the walk starts after its bytes.
      {"no setup block", true, true, false, 0, {Kind::kSetup}, 48, 272, 784},
      {"ends inside the setup block", true, true, true, 300, {Kind::kSetup}, 48, 272, 300},
      // Short reads leave zeros, so each block then also has the wrong framing.
      {"empty file",
       true,
       true,
       true,
       1,
       {Kind::kHardware, Kind::kHardware, Kind::kHead, Kind::kHead, Kind::kSetup, Kind::kSetup},
       0,
       0,
       1},
      {"ends inside the hardware block",
       true,
       true,
       true,
       20,
       {Kind::kHardware, Kind::kHead, Kind::kHead, Kind::kSetup, Kind::kSetup},
       20,
       20,
       20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rec::Recording r = full;
    if (!c.hardware) r.hardware.clear();
    if (!c.head) r.head.clear();
    if (!c.setup) r.setup.clear();
    rec::Bytes bytes = r.Assemble();
    if (c.cut_to == 1) bytes.clear();
    if (c.cut_to > 1) bytes.resize(c.cut_to);
    MemorySource source(bytes);
    BufferedReader reader(source);
    const ConfigBlocks blocks = ReadConfigBlocks(reader);
    EXPECT_EQ(blocks.complaints, c.complaints);
    EXPECT_EQ(blocks.head_read.offset, c.head_offset);
    EXPECT_EQ(blocks.setup_read.offset, c.setup_offset);
    // The row for the empty file repeats its marker 1 as data offset, so the real position, 0, is
    // put in here.
    EXPECT_EQ(reader.Tell(), c.cut_to == 1 ? 0u : c.data_offset);
  }
}

TEST(ReadConfigBlocks, BytesStayAsReadWithZerosAfterAShortRead) {
  rec::Recording r = rec::MakeRecording(2, 4, 25, 0x21, 0);
  r.hardware.clear();
  rec::Bytes bytes = r.Assemble();
  bytes.resize(224 + 100);
  MemorySource source(bytes);
  BufferedReader reader(source);
  const ConfigBlocks blocks = ReadConfigBlocks(reader);
  // The hardware buffer holds the head block that stood in its place.
  EXPECT_EQ(blocks.hardware[1], kHeadBlockId);
  EXPECT_FALSE(blocks.hardware_read.framing_ok);
  EXPECT_TRUE(blocks.head_read.framing_ok);
  EXPECT_TRUE(blocks.setup_read.framing_ok);
  EXPECT_FALSE(blocks.setup_read.complete);
  // Both counts lie within the 100 bytes that were read, so they are right although the block is
  // incomplete.
  EXPECT_EQ(blocks.SetupBeamCount(), 4);
  EXPECT_EQ(blocks.SetupCellCount(), 25);
  EXPECT_EQ(blocks.setup[99], r.setup[99]);
  EXPECT_EQ(blocks.setup[100], 0);
  EXPECT_EQ(blocks.setup[511], 0);
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// Asks each record for its first 30 bytes, which may be more than the record holds, and lets the
// walk go on.
class CountingHandler final : public RecordHandler {
 public:
  std::size_t records = 0, failures = 0, bytes_seen = 0;
  bool OnRecord(const RecordView& r) override {
    ++records;
    std::uint8_t header[30];
    r.CopyOut(0, sizeof header, header);  // clipped to the record
    bytes_seen += header[4];
    return true;
  }
  void OnChecksumFailure(std::uint64_t, std::uint8_t) override { ++failures; }
};

// Whatever the bytes, reading a recording as the conversion does ends
// without touching memory outside its buffers (the sanitizer build checks).
TEST(ReadConfigBlocks, AnyBytesGiveADefinedResult) {
  for (std::uint32_t seed = 1; seed <= 200; ++seed) {
    // Each seed starts its own random sequence. Odd seeds are garbage from the first byte; even
    // seeds begin with a valid recording that has no profiles.
    std::uint32_t state = seed;
    rec::Bytes bytes;
    if (seed % 2 == 0) {
      // Valid blocks with wide counts, so the walk's lengths wrap.
      rec::Recording r = rec::MakeRecording(static_cast<int>(seed % 8), 3, 20, 0x21, 0);
      rec::SetupSpec setup;
      setup.beams = static_cast<std::uint16_t>(seed % 6 == 0 ? 65535 : rec::NextRandom(state));
      setup.cells = static_cast<std::uint16_t>(seed % 4 == 0 ? 65535 : rec::NextRandom(state));
      r.setup = rec::SetupBlock(setup);
      bytes = r.Assemble();
    }
    const rec::Bytes tail = rec::Garbage(rec::NextRandom(state) % 3000, rec::NextRandom(state));
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    // The new size lies between 0 and the full length, so the cut may fall inside a block or the
    // tail, or leave nothing at all.
    bytes.resize(rec::NextRandom(state) % (bytes.size() + 1));

    MemorySource source(bytes);
    // A buffer of 1 to 2048 bytes may be smaller than a single block, so reads have to work across
    // refills.
    BufferedReader reader(source, 1 + rec::NextRandom(state) % 2048);
    const ConfigBlocks blocks = ReadConfigBlocks(reader);
    InstrumentConfig config;
    // The blocks are stored whatever complaints they drew: the buffers have their full size and
    // hold zeros where nothing was read.
    config.StoreHardwareBlock(blocks.hardware.data());
    config.StoreHeadBlock(blocks.head.data());
    config.StoreSetupBlock(blocks.setup.data());
    config.DetectFamily();
    std::int32_t a = 0, b = 0;
    config.DecodeModeCodes(a, b);
    CountingHandler handler;
    const WalkResult end = RecordWalk(
        reader, {blocks.SetupBeamCount(), blocks.SetupCellCount(), seed % 3 != 0}, handler);
    // Counts such as 65535 beams by 65535 cells call for records far longer than the input, and
    // the walk must still end within it.
    EXPECT_LE(end.end_offset, bytes.size());
    EXPECT_FALSE(end.stopped_by_handler);
  }
}

}  // namespace
}  // namespace velmora
