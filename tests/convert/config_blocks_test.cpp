/*
 * Feeds recordings built in memory, with blocks taken out or the end cut off, to ReadConfigBlocks
 * and checks what it reports and where it leaves the reader. Each recording is assembled to bytes,
 * wrapped in a MemorySource and read through a BufferedReader. The complaints, the offsets of the
 * head and setup reads and the final position together show whether a block with wrong framing was
 * set back. A second test looks at the buffers and flags themselves.
 */
#include "convert/config_blocks.h"

#include <vector>

#include <gtest/gtest.h>

#include "recording_builder.h"

namespace velmora {
namespace {

using Kind = ConfigBlockKind;

struct Case {
  const char* name;
  bool hardware, head, setup;
  // 1 stands for an empty file, as 0 is taken; a larger value is the number of bytes kept.
  std::size_t cut_to;  // 0: whole
  std::vector<Kind> complaints;
  std::uint64_t head_offset, setup_offset, data_offset;
};

// The blocks take 48, 224 and 512 bytes, so a complete recording has its data at 784. Without the
// hardware block the 48 bytes read are given back: the head is read at 0, the setup at 224, and
// the data begin at 736.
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
      {"empty file", true, true, true, 1,
       {Kind::kHardware, Kind::kHardware, Kind::kHead, Kind::kHead, Kind::kSetup, Kind::kSetup},
       0, 0, 1},
      {"ends inside the hardware block", true, true, true, 20,
       {Kind::kHardware, Kind::kHead, Kind::kHead, Kind::kSetup, Kind::kSetup}, 20, 20, 20},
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
    EXPECT_EQ(reader.Tell(), c.cut_to == 1 ? 0u : c.data_offset);
  }
}

TEST(ReadConfigBlocks, BytesStayAsReadWithZerosAfterAShortRead) {
  rec::Recording r = rec::MakeRecording(2, 4, 25, 0x21, 0);
  r.hardware.clear();
  rec::Bytes bytes = r.Assemble();
  // The head block fills bytes 0 to 223, so the setup block keeps its first 100 bytes.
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
  EXPECT_EQ(blocks.SetupBeamCount(), 4);
  EXPECT_EQ(blocks.SetupCellCount(), 25);
  EXPECT_EQ(blocks.setup[99], r.setup[99]);
  EXPECT_EQ(blocks.setup[100], 0);
  EXPECT_EQ(blocks.setup[511], 0);
}

}  // namespace
}  // namespace velmora
