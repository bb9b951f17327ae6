/*
 * Runs the scan command of the command-line program on recordings that are assembled block by
 * block and then damaged, and checks the report and the exit status. Scan starts the program and
 * returns its standard output; Blocks spells out the "blocks" part expected in the JSON. Offsets
 * follow from the layout: 48 bytes of hardware block, 224 of head and 512 of setup put the first
 * record at 784, and leaving a block out moves the rest closer to the start. The JSON is compared
 * as text, so key order and spacing matter too.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/bytes.h"
#include "recording_builder.h"
#include "test_support.h"

namespace velmora {
namespace {

using test::RunProgram;

// The status check is an EXPECT, so a wrong status is reported with the program's error output and
// the caller still gets the standard output to compare. The default of 0 also suits damaged and
// empty recordings, whose complaints are part of the report.
std::string Scan(const std::vector<std::string>& args, int expected_status = 0) {
  const test::CommandResult r = RunProgram(VELMORA_CLI_PATH, args);
  EXPECT_EQ(r.status, expected_status) << r.err;
  return r.out;
}

// Per block, the offset is where the read was tried, framing_ok whether a block frame was found
// there, and stored whether the block was then accepted. A wrong size or checksum sets the last
// two apart: framing_ok is true and stored false. Mind the argument order: offset and framing go
// in pairs, block by block, and the three stored flags come last.
std::string Blocks(std::uint64_t hw, bool hw_ok, std::uint64_t head, bool head_ok,
                   std::uint64_t setup, bool setup_ok, bool stored_hw, bool stored_head,
                   bool stored_setup) {
  auto b = [](bool v) { return v ? "true" : "false"; };
  auto block = [&](const char* name, std::uint64_t offset, bool ok, bool stored) {
    return std::string("\"") + name + "\":{\"offset\":" + std::to_string(offset) +
           ",\"framing_ok\":" + b(ok) + ",\"stored\":" + b(stored) + "}";
  };
  return "\"blocks\":{" + block("hardware", hw, hw_ok, stored_hw) + "," +
         block("head", head, head_ok, stored_head) + "," +
         block("setup", setup, setup_ok, stored_setup) + "}";
}

TEST(ScanCommand, CleanRecording) {
  test::TempDir dir;
  const std::string path = dir.Write("run.hbx", rec::MakeRecording(5, 3, 20, 0x20, 2).Assemble());
  // Two records of 300 bytes start at 784, so the second lies at 784 + 300 = 1084 and the end at
  // 1384. Ids are decimal in the JSON: 0x20 shows as 32.
  const std::string expected =
      "{\"file\":\"" + path + "\",\"messages\":[]," +
      Blocks(0, true, 48, true, 272, true, true, true, true) +
      ",\"Family\":5,\"beams\":3,\"cells\":20,\"records\":["
      "{\"offset\":784,\"id\":32,\"length\":300,\"time\":[2026,1,1,0,0,0]},"
      "{\"offset\":1084,\"id\":32,\"length\":300,\"time\":[2026,1,1,0,1,0]}],"
      "\"checksum_failures\":[],\"end_offset\":1384}\n";
  EXPECT_EQ(Scan({"scan", "--json", path}), expected);
}

TEST(ScanCommand, DamagedRecordingWithoutHardwareBlock) {
  test::TempDir dir;
  rec::Recording r = rec::MakeRecording(4, 4, 6, 0x28, 3);
  r.hardware.clear();
  rec::BreakChecksum(r.records[1]);
  // The junk goes between the second and the third profile, so the reader has to find the third
  // one again at an odd offset.
  r.records.insert(r.records.begin() + 2, rec::Garbage(37, 4, true));
  r.records.push_back(rec::FixedRecord(0x31));
  rec::Bytes bytes = r.Assemble();
  bytes.resize(bytes.size() - 10);  // cuts the 0x31 record
  const std::string path = dir.Write("cut.hbz", bytes);

  const std::uint64_t data = 224 + 512;  // head and setup only
  // A record takes 3 bytes for each of the 4 * 6 beam and cell pairs plus 32, so 104. From 736 on,
  // the damaged profile lies at 840, the junk at 944 and the third profile at 981. The end offset
  // is 1085, where the last accepted profile ends, not the end of the file: the cut 0x31 record is
  // neither listed nor counted as a checksum failure.
  const std::uint64_t len = 3 * 4 * 6 + 32;
  const std::uint64_t third = data + 2 * len + 37;
  const std::string time = ",\"time\":[2026,1,1,0,";
  const std::string expected =
      "{\"file\":\"" + path + "\",\"messages\":[\"Invalid or missing hardware configuration in\\r" +
      path + "\"]," + Blocks(0, false, 0, true, 224, true, false, true, true) +
      // Without a hardware block no detection runs when the blocks are stored.
      ",\"Family\":0,\"beams\":4,\"cells\":6,\"records\":[" +
      "{\"offset\":" + std::to_string(data) + ",\"id\":40,\"length\":104" + time + "0,0]}," +
      "{\"offset\":" + std::to_string(third) + ",\"id\":40,\"length\":104" + time + "2,0]}]," +
      "\"checksum_failures\":[{\"offset\":" + std::to_string(data + len) + ",\"id\":40}]," +
      "\"end_offset\":" + std::to_string(third + len) + "}\n";
  EXPECT_EQ(Scan({"scan", "--json", path}), expected);

  // Without checksum control the damaged profile is accepted and nothing fails.
  const std::string unchecked = Scan({"scan", "--json", "--no-checksum", path});
  // The offset 840, listed as a failure before, must now be among the records. The length after
  // the id tells the two lists apart, since a failure carries only its offset and id.
  EXPECT_NE(
      unchecked.find("{\"offset\":" + std::to_string(data + len) + ",\"id\":40,\"length\":104"),
      std::string::npos);
  EXPECT_NE(unchecked.find("\"checksum_failures\":[]"), std::string::npos);
}

// Family is the store's: detection runs while the blocks are stored only once
// both the hardware and the head block were accepted. The import detects
// again (info shows that family), but scan must not.
TEST(ScanCommand, FamilyIsTheStoresWhateverTheImportDetects) {
  // A missing block or a wrong id fails the framing, and the reader stays where it was. A wrong
  // size or checksum passes the framing, so the reader moves on to the next block, but the block
  // is not stored.
  enum class Damage { kNone, kMissing, kWrongId, kWrongSize, kWrongChecksum };
  struct Row {
    const char* name;
    int block;  // 0 hardware, 1 head, 2 setup
    Damage damage;
    std::string blocks;  // as scan reports them
    bool keeps_family;   // the store still detects
  };
  // After a missing block the next one lies where the read failed and is still found: without the
  // head, the setup is read at 48. Damage to the setup has no part in the detection, so those four
  // rows keep the family.
  const std::vector<Row> rows = {
      {"intact", 0, Damage::kNone, Blocks(0, true, 48, true, 272, true, true, true, true), true},
      {"hardware missing", 0, Damage::kMissing,
       Blocks(0, false, 0, true, 224, true, false, true, true), false},
      // A wrong id sets the reader back, so every later block is read from 0.
      {"hardware id", 0, Damage::kWrongId,
       Blocks(0, false, 0, false, 0, false, false, false, false), false},
      {"hardware size", 0, Damage::kWrongSize,
       Blocks(0, true, 48, true, 272, true, false, true, true), false},
      {"hardware checksum", 0, Damage::kWrongChecksum,
       Blocks(0, true, 48, true, 272, true, false, true, true), false},
      {"head missing", 1, Damage::kMissing, Blocks(0, true, 48, false, 48, true, true, false, true),
       false},
      {"head id", 1, Damage::kWrongId, Blocks(0, true, 48, false, 48, false, true, false, false),
       false},
      {"head size", 1, Damage::kWrongSize, Blocks(0, true, 48, true, 272, true, true, false, true),
       false},
      {"head checksum", 1, Damage::kWrongChecksum,
       Blocks(0, true, 48, true, 272, true, true, false, true), false},
      {"setup missing", 2, Damage::kMissing,
       Blocks(0, true, 48, true, 272, false, true, true, false), true},
      {"setup id", 2, Damage::kWrongId, Blocks(0, true, 48, true, 272, false, true, true, false),
       true},
      {"setup size", 2, Damage::kWrongSize, Blocks(0, true, 48, true, 272, true, true, true, false),
       true},
      {"setup checksum", 2, Damage::kWrongChecksum,
       Blocks(0, true, 48, true, 272, true, true, true, false), true},
  };
  // Codes whose head text lets the import's detection find a family even
  // without a hardware block ("W" and "C"), or without a head block.
  struct Identity {
    const char* code;
    const char* head;
    int family;
  };
  const Identity identities[] = {{"KTA", "AQ1", 1},
                                 {"KTE", "AQP", 2},
                                 {"KTG", "WQ3", 3},
                                 {"KTH", "CQ5", 5},
                                 {"KTB", "AQ6", 6}};

  test::TempDir dir;
  // Five identities, 13 rows and 2 options make 130 runs of scan. The recording is built anew for
  // each row because the damage is done in place.
  for (const Identity& identity : identities) {
    for (const Row& row : rows) {
      rec::Recording r = rec::MakeRecording(identity.family, 3, 20, 0x20, 3);
      // Hardware and head are replaced before the damage is done; the other way round, the fresh
      // blocks would wipe it out.
      r.hardware = rec::HardwareBlock({std::string(identity.code) + "0001234", 0, 0});
      rec::HeadSpec head;
      head.ident = identity.head;
      r.head = rec::HeadBlock(head);
      rec::Bytes& block = row.block == 0 ? r.hardware : row.block == 1 ? r.head : r.setup;
      switch (row.damage) {
        case Damage::kNone:
          break;
        case Damage::kMissing:
          block.clear();
          break;
        case Damage::kWrongId:
          block[1] ^= 0x08;
          break;
        case Damage::kWrongSize:
          // The size field counts 16-bit words, so this claims one word too many: 25 instead of 24
          // for the 48 bytes of the hardware block.
          rec::SetSizeField(block, static_cast<std::uint16_t>(block.size() / 2 + 1));
          break;
        case Damage::kWrongChecksum:
          rec::BreakChecksum(block);
          break;
      }
      const std::string path = dir.Write("run.hbx", r.Assemble());
      const std::string family =
          ",\"Family\":" + std::to_string(row.keeps_family ? identity.family : 0) + ",";
      // Checksum control is about the records; the store checks every block.
      for (const char* checksum : {"--json", "--no-checksum"}) {
        SCOPED_TRACE(std::string(identity.code) + ", " + row.name + ", " + checksum);
        // The first round merely repeats --json, so the two rounds differ only in whether record
        // checksums are checked.
        const std::string out = Scan({"scan", "--json", checksum, path});
        // Blocks and family are searched as one piece because Family directly follows the blocks
        // in the report. The comma at the end keeps a family of 1 from matching a longer number.
        EXPECT_NE(out.find(row.blocks + family), std::string::npos) << out;
      }
    }
  }

  // info reports the import's family: a head block with a wrong id leaves
  // the store at 0, and the import then detects "KTA" alone as family 1.
  rec::Recording r = rec::MakeRecording(1, 3, 20, 0x20, 3);
  r.head[1] = 0x07;
  const std::string path = dir.Write("head.hbx", r.Assemble());
  EXPECT_NE(Scan({"scan", "--json", path}).find(",\"Family\":0,"), std::string::npos);
  const test::CommandResult info = RunProgram(VELMORA_CLI_PATH, {"info", "--json", path});
  EXPECT_NE(info.out.find("\"config\":{\"Family\":1,"), std::string::npos) << info.out;
}

// No read gets past offset 0, so all three blocks report that offset, and the messages come in
// pairs in block order. The status is still 0.
TEST(ScanCommand, EmptyFileComplainsTwiceAboutEachBlock) {
  test::TempDir dir;
  const std::string path = dir.Write("empty.hby", {});
  const std::string hw = "\"Invalid or missing hardware configuration in\\r" + path + "\"";
  const std::string head = "\"Invalid or missing head configuration in\\r" + path + "\"";
  const std::string setup = "\"Invalid or missing configuration header in\\r" + path + "\"";
  const std::string expected = "{\"file\":\"" + path + "\",\"messages\":[" + hw + "," + hw + "," +
                               head + "," + head + "," + setup + "," + setup + "]," +
                               Blocks(0, false, 0, false, 0, false, false, false, false) +
                               ",\"Family\":0,\"beams\":0,\"cells\":0,\"records\":[],"
                               "\"checksum_failures\":[],\"end_offset\":0}\n";
  EXPECT_EQ(Scan({"scan", "--json", path}), expected);
}

TEST(ScanCommand, RecordShorterThanItsFieldsReadsZerosBeyondItsEnd) {
  // With these counts the length of a 0x21 record wraps to 4 bytes: the
  // frame alone is the record, and its time stamp lies beyond it.
  test::TempDir dir;
  rec::Recording r = rec::MakeRecording(2, 3, 20, 0x21, 0);
  rec::SetupSpec setup;
  setup.beams = 24194;
  setup.cells = 59174;
  r.setup = rec::SetupBlock(setup);
  // The size 0x0002 counts words, so sync byte, id and size field are the whole 4 bytes of the
  // record. The time stamp past its end reads as zeros, which come out as the year 2000 with month
  // and day 0.
  r.records.push_back({0xA5, 0x21, 0x02, 0x00});
  const std::string path = dir.Write("wrapped.hbx", r.Assemble());
  // The last two bytes of this record are its size and not a checksum, so the check is switched
  // off to have the record accepted.
  const std::string out = Scan({"scan", "--json", "--no-checksum", path});
  EXPECT_NE(out.find("\"records\":[{\"offset\":784,\"id\":33,\"length\":4,"
                     "\"time\":[2000,0,0,0,0,0]}]"),
            std::string::npos)
      << out;
}

TEST(ScanCommand, ReadableReport) {
  test::TempDir dir;
  rec::Recording r = rec::MakeRecording(2, 3, 20, 0x21, 3);
  rec::BreakChecksum(r.records[2]);
  const std::string path = dir.Write("run.hbx", r.Assemble());
  const std::string out = Scan({"scan", path});
  // The third of three profiles is damaged, which leaves a count of 2 and makes the one at
  // 00:01:00 the last, not the one at 00:02:00. This report shows ids in hex, unlike the JSON.
  for (const char* line :
       {"Family: 2\n", "Beams: 3, cells: 20\n", "  id 0x21: 2\n",
        "Checksum failures:\n  id 0x21: 1\n", "First profile: 2026-01-01 00:00:00\n",
        "Last profile: 2026-01-01 00:01:00\n"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line << "\nin:\n" << out;
  }
}

TEST(ScanCommand, ReadableCountsAgreeWithTheListOnDenseDamage) {
  // Thousands of failing leads, of one id and then of two in turn, so that
  // the counts are taken from batches of one id and of mixed ids.
  test::TempDir dir;
  rec::Recording r = rec::MakeRecording(2, 3, 20, 0x21, 2);
  rec::Bytes junk = rec::Garbage(40000, 9, true);
  // Every 4 bytes get a lead: 0xA5, an id and the right size for that id, so that the checksum is
  // what rejects it. Of the 10000 leads the first 5000 are 0x21; after them the ids alternate,
  // 0x21 at 20000 and 0x2A at 20004.
  for (std::size_t q = 0; q + 4 <= junk.size(); q += 4) {
    const std::uint8_t id = q < 20000 || q % 8 == 0 ? 0x21 : 0x2A;
    junk[q] = 0xA5;
    junk[q + 1] = id;
    PutU16(&junk[q + 2], static_cast<std::uint16_t>(RecordSize(id, 3, 20) / 2));
  }
  r.records.insert(r.records.begin() + 1, junk);
  const std::string path = dir.Write("dense.hbx", r.Assemble());
  const std::string json = Scan({"scan", "--json", path});
  auto listed = [&](const std::string& id) {
    std::size_t n = 0;
    // The closing brace limits the count to checksum failures, because in the record list a length
    // follows the id.
    for (std::size_t at = json.find("\"id\":" + id + "}"); at != std::string::npos;
         at = json.find("\"id\":" + id + "}", at + 1)) {
      ++n;
    }
    return std::to_string(n);
  };
  // Makes sure the damage is dense before the counts are compared; 2500 leads of 0x2A were
  // planted.
  ASSERT_GT(std::stoul(listed("42")), 1000u);
  const std::string counts =
      "Checksum failures:\n  id 0x21: " + listed("33") + "\n  id 0x2A: " + listed("42") + "\n";
  const std::string text = Scan({"scan", path});
  EXPECT_NE(text.find(counts), std::string::npos) << counts << "\nin:\n" << text;
}

TEST(ScanCommand, UnreadableFileAndUsageErrors) {
  test::TempDir dir;
  const std::string missing = (dir.path() / "missing.hbx").string();
  const test::CommandResult r = RunProgram(VELMORA_CLI_PATH, {"scan", missing});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Unable to open:\n" + missing + ": No such file or directory\n");
  EXPECT_EQ(r.out, "");

  const test::CommandResult directory = RunProgram(VELMORA_CLI_PATH, {"scan", dir.path().string()});
  EXPECT_EQ(directory.status, 1);
  EXPECT_EQ(directory.err, "Unable to open:\n" + dir.path().string() + ": Is a directory\n");

  EXPECT_EQ(RunProgram(VELMORA_CLI_PATH, {"scan"}).status, 2);
  // The file named here does not exist either, yet the status is 2 and not 1: the arguments are
  // judged before the file is opened.
  EXPECT_EQ(RunProgram(VELMORA_CLI_PATH, {"scan", "--bogus", missing}).status, 2);
  EXPECT_EQ(RunProgram(VELMORA_CLI_PATH, {}).status, 2);
}

}  // namespace
}  // namespace velmora
