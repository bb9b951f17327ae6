/*
 * Checks how an instrument configuration takes in its three framed blocks and what it derives from
 * them. A block is copied in only if its framing and, unless switched off, its checksum are right;
 * a refused block leaves the earlier one in place. Once both hardware and head block are stored,
 * the family is detected from the serial and the head text, and for family 4 detection also writes
 * the cell count into the setup block. The order in which blocks are stored therefore matters, and
 * several tests depend on it. The fixtures reseal a block after each change, so a test that wants
 * a bad checksum has to alter the bytes itself.
 */
#include "config/instrument_config.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "config/block_fixtures.h"
#include "platform/bytes.h"

namespace velmora {
namespace {

using test::Block;
using test::HardwareBlock;
using test::HeadBlock;
using test::SetupBlock;
using test::SetWord;

TEST(InstrumentConfigTest, StartsEmptyAndClearKeepsChecksumSetting) {
  InstrumentConfig config;
  EXPECT_EQ(config.Family, 0);
  EXPECT_EQ(config.ChecksumCheck, 1);
  EXPECT_FALSE(config.HasHardwareBlock());
  EXPECT_FALSE(config.HasHeadBlock());

  // The setup block goes in first and plays no part in detection; the head block is the second of
  // the two that do, so the family is known right after it.
  ASSERT_TRUE(config.StoreSetupBlock(SetupBlock().data()));
  ASSERT_TRUE(config.StoreHardwareBlock(HardwareBlock("KTB").data()));
  ASSERT_TRUE(config.StoreHeadBlock(HeadBlock().data()));
  ASSERT_EQ(config.Family, 6);
  // Set to the value that is not the default, so that a Clear which reset it to 1 would be
  // noticed.
  config.ChecksumCheck = 0;

  config.Clear();
  EXPECT_EQ(config.Family, 0);
  EXPECT_EQ(config.ChecksumCheck, 0);
  // The empty braces make an all-zero array of the member's own type, so the whole block is
  // compared whatever its size.
  EXPECT_EQ(config.HardwareBlock, decltype(config.HardwareBlock){});
  EXPECT_EQ(config.HeadBlock, decltype(config.HeadBlock){});
  EXPECT_EQ(config.SetupBlock, decltype(config.SetupBlock){});
}

// --- Accepting and rejecting blocks ------------------------------------------

struct BlockKind {
  const char* name;
  std::uint8_t id;
  std::size_t size;
  // A pointer to the store method lets one test body run for all three kinds of block.
  bool (InstrumentConfig::*store)(const std::uint8_t*);
  // Returns the stored block as a vector, because the three arrays have different sizes and thus
  // different types. Only lambdas without captures convert to this pointer.
  std::vector<std::uint8_t> (*stored)(const InstrumentConfig&);
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BlockKind. Without it a failing case would be shown as raw bytes.
void PrintTo(const BlockKind& kind, std::ostream* os) {
  *os << kind.name;
}

class StoreBlockTest : public testing::TestWithParam<BlockKind> {};

TEST_P(StoreBlockTest, AcceptsOnlyValidFramingAndChecksum) {
  const BlockKind& kind = GetParam();
  struct Case {
    const char* what;
    void (*damage)(Block&);
    int checksum_check;
    bool accepted;
  };
  // The rows separate the checks from each other. With checking off, a wrong checksum passes but a
  // wrong size word is still refused. Incrementing the byte at size - 2 changes the low byte of
  // the closing checksum word.
  const Case cases[] = {
      {"intact", [](Block&) {}, 1, true},
      {"checksum off by one", [](Block& b) { b[b.size() - 2]++; }, 1, false},
      {"checksum off by one, checking off", [](Block& b) { b[b.size() - 2]++; }, 0, true},
      {"wrong sync",
       [](Block& b) {
         // Sealed again so that the sync byte is the only thing wrong; otherwise the checksum
         // alone could cause the refusal.
         b[0] = 0xA4;
         test::Seal(b);
       },
       1, false},
      {"wrong id",
       [](Block& b) {
         // Resealed for the same reason, leaving the id as the only ground for refusal.
         b[1] = 0x07;
         test::Seal(b);
       },
       1, false},
      {"size word one more, checksum recomputed",
       [](Block& b) { SetWord(b, 2, static_cast<std::uint16_t>(GetU16(b.data() + 2) + 1)); }, 1,
       false},
      // The size is tested on its own, not only through the checksum.
      {"size word one less, checking off",
       [](Block& b) { SetWord(b, 2, static_cast<std::uint16_t>(GetU16(b.data() + 2) - 1)); }, 0,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InstrumentConfig config;
    // Stored first, with checking still on, so that a refused candidate has something to damage.
    // The words 0x1111 and 0x2222 at offset 20 tell the two blocks apart.
    Block previous = test::MakeBlock(kind.id, kind.size);
    SetWord(previous, 20, 0x1111);
    ASSERT_TRUE((config.*kind.store)(previous.data()));

    Block candidate = test::MakeBlock(kind.id, kind.size);
    SetWord(candidate, 20, 0x2222);
    c.damage(candidate);
    config.ChecksumCheck = c.checksum_check;
    EXPECT_EQ((config.*kind.store)(candidate.data()), c.accepted);
    // Compares every byte: an accepted block replaces the earlier one completely, a refused one
    // changes nothing, not even in part.
    EXPECT_EQ(kind.stored(config), c.accepted ? candidate : previous);
  }
}

template <std::size_t N>
std::vector<std::uint8_t> AsVector(const std::array<std::uint8_t, N>& block) {
  return {block.begin(), block.end()};
}

// The last lambda turns the kind's name into the test name's suffix, such as /hardware. GoogleTest
// requires these to be unique and free of spaces and dashes.
INSTANTIATE_TEST_SUITE_P(
    Blocks, StoreBlockTest,
    testing::Values(BlockKind{"hardware", kHardwareBlockId, kHardwareBlockSize,
                              &InstrumentConfig::StoreHardwareBlock,
                              [](const InstrumentConfig& c) { return AsVector(c.HardwareBlock); }},
                    BlockKind{"head", kHeadBlockId, kHeadBlockSize,
                              &InstrumentConfig::StoreHeadBlock,
                              [](const InstrumentConfig& c) { return AsVector(c.HeadBlock); }},
                    BlockKind{"setup", kSetupBlockId, kSetupBlockSize,
                              &InstrumentConfig::StoreSetupBlock,
                              [](const InstrumentConfig& c) { return AsVector(c.SetupBlock); }}),
    [](const testing::TestParamInfo<BlockKind>& p) { return std::string(p.param.name); });

// A null pointer is refused with false by each of the three methods instead of being read.
TEST(InstrumentConfigTest, RejectsNullBlock) {
  InstrumentConfig config;
  EXPECT_FALSE(config.StoreHardwareBlock(nullptr));
  EXPECT_FALSE(config.StoreHeadBlock(nullptr));
  EXPECT_FALSE(config.StoreSetupBlock(nullptr));
}

// --- Family detection ----------------------------------------------------------

TEST(InstrumentConfigTest, DetectionRunsOnceBothBlocksArePresentInEitherOrder) {
  {
    SCOPED_TRACE("hardware first");
    InstrumentConfig config;
    ASSERT_TRUE(config.StoreHardwareBlock(HardwareBlock("KTA").data()));
    EXPECT_EQ(config.Family, 0);
    // The setup block must not trigger detection, so the family is still 0 after it.
    ASSERT_TRUE(config.StoreSetupBlock(SetupBlock().data()));
    EXPECT_EQ(config.Family, 0);
    ASSERT_TRUE(config.StoreHeadBlock(HeadBlock().data()));
    EXPECT_EQ(config.Family, 1);
  }
  {
    SCOPED_TRACE("head first");
    InstrumentConfig config;
    ASSERT_TRUE(config.StoreHeadBlock(HeadBlock().data()));
    EXPECT_EQ(config.Family, 0);
    ASSERT_TRUE(config.StoreHardwareBlock(HardwareBlock("KTA").data()));
    EXPECT_EQ(config.Family, 1);
  }
  {
    SCOPED_TRACE("rejected head block");
    InstrumentConfig config;
    ASSERT_TRUE(config.StoreHardwareBlock(HardwareBlock("KTA").data()));
    Block head = HeadBlock();
    // The head block has 224 bytes, so offset 222 is the low byte of its checksum. A refused head
    // block must not count as present, or the family would become 1 here.
    head[222]++;
    EXPECT_FALSE(config.StoreHeadBlock(head.data()));
    EXPECT_EQ(config.Family, 0);
  }
}

TEST(InstrumentConfigTest, FamilyFromModelCodeAndHeadText) {
  struct Case {
    const char* serial;  // nullptr: no hardware block accepted
    const char* head;    // characters at head offsets 10, 11, 12
    std::int32_t family;
    std::uint16_t cells;  // setup cell count afterwards; the recording holds 20
  };
  // For KTE the characters at head offsets 10 to 12 decide. "P" at 12 gives family 2; otherwise
  // "S" at 10, "3" at 11 or "Q" at 12 gives family 4 with 3 cells, and "V" alone gives 1 cell, so
  // "-3V" has 3. Codes that match no model, including lower case, a two-character serial and no
  // hardware at all, go by offset 10: "W" gives 3, "C" gives 5, others 0. KTG gives 3 for "W" and
  // 5 for the rest.
  const Case cases[] = {
      {"KTA1234567", "WCS", 1, 20}, {"KTB", "---", 6, 20},
      {"KTC", "---", 6, 20},        {"KTD", "-3V", 2, 20},
      {"KTE", "-3P", 2, 20},  // "P" wins over every family-4 character
      {"KTE", "S-P", 2, 20},        {"KTE", "--Q", 4, 3},
      {"KTE", "-3-", 4, 3},         {"KTE", "S--", 4, 3},
      {"KTE", "--V", 4, 1},         {"KTE", "-3V", 4, 3},
      {"KTE", "S-V", 4, 3},         {"KTE", "---", 0, 20},
      {"KTE", "W--", 0, 20},  // no fall-through to the head-text rule
      {"KTF", "C--", 3, 20},        {"KTG", "W--", 3, 20},
      {"KTG", "C--", 5, 20},        {"KTG", "---", 5, 20},
      {"KTH", "W--", 5, 20},        {"kta", "---", 0, 20},
      {"kte", "S--", 0, 20},        {"kta", "W--", 3, 20},
      {"KTZ", "C--", 5, 20},        {"KT", "W--", 3, 20},
      {"KXA", "---", 0, 20},        {nullptr, "W--", 3, 20},
      {nullptr, "C--", 5, 20},      {nullptr, "S--", 0, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.serial ? c.serial : "(none)") << " / " << c.head);
    InstrumentConfig config;
    Block setup = SetupBlock();
    SetWord(setup, 34, 20);
    // Stored before the head block, since detection writes the family 4 cell count into the stored
    // setup block and a setup block stored later would replace it.
    ASSERT_TRUE(config.StoreSetupBlock(setup.data()));
    if (c.serial != nullptr) {
      ASSERT_TRUE(config.StoreHardwareBlock(HardwareBlock(c.serial).data()));
    }
    ASSERT_TRUE(config.StoreHeadBlock(HeadBlock(c.head).data()));

    // Without a hardware block, storing the head block starts no detection and the family stays 0.
    // The explicit call below still detects from the head text alone and stores what it returns.
    EXPECT_EQ(config.Family, c.serial != nullptr ? c.family : 0);
    EXPECT_EQ(config.DetectFamily(), c.family);
    EXPECT_EQ(config.Family, c.family);
    EXPECT_EQ(config.CellCount(), c.cells);
  }
}

TEST(InstrumentConfigTest, Family4CellCountIsReplacedBySetupAndForcedAgainByDetection) {
  InstrumentConfig config;
  ASSERT_TRUE(config.StoreHardwareBlock(HardwareBlock("KTE").data()));
  ASSERT_TRUE(config.StoreHeadBlock(HeadBlock("--V").data()));
  EXPECT_EQ(config.CellCount(), 1);  // written into the still empty setup block

  Block setup = SetupBlock();
  SetWord(setup, 34, 40);
  // Storing a setup block doesn't repeat the detection, so the block's own count of 40 stands
  // until DetectFamily is called again.
  ASSERT_TRUE(config.StoreSetupBlock(setup.data()));
  EXPECT_EQ(config.CellCount(), 40);

  EXPECT_EQ(config.DetectFamily(), 4);
  EXPECT_EQ(config.CellCount(), 1);
  EXPECT_EQ(GetU16(config.SetupBlock.data() + 32), 0);  // neighbours untouched
  EXPECT_EQ(GetU16(config.SetupBlock.data() + 36), 0);
}

// --- Hardware and head decoders -------------------------------------------------

TEST(InstrumentConfigTest, VariantWord) {
  struct Case {
    std::uint16_t word;
    int v4321, v5678, v6767;
  };
  // The word at hardware offset 30 has to match exactly, and at most one of the three answers is
  // 1. The row 0x2143 would match 0x4321 if the two bytes were read in the wrong order.
  const Case cases[] = {
      {0x4321, 1, 0, 0}, {0x5678, 0, 1, 0}, {0x6767, 0, 0, 1}, {0x2143, 0, 0, 0},  // byte-swapped
      {0x4322, 0, 0, 0}, {0x0000, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    InstrumentConfig config;
    Block hardware = HardwareBlock();
    SetWord(hardware, 30, c.word);
    ASSERT_TRUE(config.StoreHardwareBlock(hardware.data()));
    EXPECT_EQ(config.IsVariant4321(), c.v4321);
    EXPECT_EQ(config.IsVariant5678(), c.v5678);
    EXPECT_EQ(config.IsVariant6767(), c.v6767);
  }
}

TEST(InstrumentConfigTest, LargeHeadValueOnlyForFamily6AboveHundred) {
  struct Case {
    std::int32_t family;
    std::uint16_t word;
    int expected;
  };
  // The limit itself is excluded: 100 gives 0 and 101 gives 1. Read as signed, 0x8000 would be
  // -32768 and fall below the limit.
  const Case cases[] = {
      {6, 100, 0}, {6, 101, 1}, {6, 0x8000, 1},  // compared unsigned
      {6, 0, 0},   {1, 101, 0}, {0, 500, 0},    {5, 0xFFFF, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "family " << c.family << ", word " << c.word);
    InstrumentConfig config;
    Block head = HeadBlock();
    SetWord(head, 198, c.word);
    ASSERT_TRUE(config.StoreHeadBlock(head.data()));
    // Set by hand after the head block. With no hardware block stored, no detection has run that
    // could put in another value.
    config.Family = c.family;
    EXPECT_EQ(config.HasLargeHeadValue(), c.expected);
  }
}

TEST(InstrumentConfigTest, HeadFrequency200IsRewrittenTo190) {
  struct Case {
    std::uint16_t stored;
    std::uint16_t reported;
  };
  // Only exactly 200 is changed; the neighbours 199 and 201 show that it isn't a range.
  const Case cases[] = {{200, 190}, {190, 190}, {199, 199}, {201, 201}, {600, 600}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    InstrumentConfig config;
    Block head = HeadBlock();
    SetWord(head, 6, c.stored);
    ASSERT_TRUE(config.StoreHeadBlock(head.data()));
    EXPECT_EQ(config.GetHeadFrequencyKHz(), c.reported);
    // The stored block itself holds 190 once the getter has returned, not just the returned value.
    // The second call then reads 190 and must leave it alone.
    EXPECT_EQ(GetU16(config.HeadBlock.data() + 6), c.reported);
    EXPECT_EQ(config.GetHeadFrequencyKHz(), c.reported);
  }
}

TEST(InstrumentConfigTest, HeadBeamCountIsSigned) {
  InstrumentConfig config;
  // With no head block stored, the count is read from the zeroed array and gives 0.
  EXPECT_EQ(config.GetHeadBeamCount(), 0);
  Block head = HeadBlock();
  SetWord(head, 220, 4);
  ASSERT_TRUE(config.StoreHeadBlock(head.data()));
  EXPECT_EQ(config.GetHeadBeamCount(), 4);
  // 0xFFFF comes back as -1 and not 65535, so callers must be ready for a negative count.
  SetWord(head, 220, 0xFFFF);
  ASSERT_TRUE(config.StoreHeadBlock(head.data()));
  EXPECT_EQ(config.GetHeadBeamCount(), -1);
}

}  // namespace
}  // namespace velmora
