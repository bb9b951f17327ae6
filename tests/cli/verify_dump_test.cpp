// velmora-cli verify and dump, run as the user runs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "recording_builder.h"
#include "test_support.h"

namespace velmora {
namespace {

using rec::Bytes;
using test::RunProgram;

// The conversion takes place in memory, so a test can damage the converted bytes before it writes
// them to a file.
Bytes Converted(const rec::Recording& r) {
  return test::ConvertedInMemory(r.Assemble());
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(VerifyCommand, ReportsAnIntactFile) {
  test::TempDir dir;
  rec::Recording r = rec::MakeRecording(2, 1, 2, 0x21, 4);
  rec::BreakChecksum(r.records[1]);  // the measurement numbers skip 1
  const std::string path = dir.Write("run.adp", Converted(r));
  const std::string empty = dir.Write("empty.adp", {});

  const test::CommandResult json = RunProgram(VELMORA_CLI_PATH, {"verify", "--json", path, empty});
  EXPECT_EQ(json.status, 0) << json.err;
  const std::string headers =
      "{\"setup_time\":\"2026-01-01T00:00:00\",\"serial\":\"KTD0001234\",\"beams\":1,"
      "\"cells\":2,\"vertical_cell_size_m\":0,\"vertical_blanking_m\":0,"
      "\"averaging_interval_s\":0,\"measurement_interval_s\":0,\"ping_count\":0,"
      "\"orientation\":\"up\",\"orientation_byte\":1,"
      "\"head_matrix\":[[1,2,3],[4,5,6],[7,8,9]]}";
  // A converted file has 384 bytes of headers, and each record here takes 90. Profile 1 was
  // dropped for its checksum, so measurement 2 follows 0 directly at 384 + 90 = 474, and three
  // records end at 654. A gap is reported but is no problem: the file still counts as intact, as
  // does the empty one, whose headers and times are null.
  EXPECT_EQ(json.out,
            "{\"files\":[{\"file\":\"" + path + "\",\"open_error\":null,\"headers\":" + headers +
                ",\"problems\":[],\"gaps\":[{\"offset\":474,\"after\":0,\"measurement\":2}],"
                "\"profiles\":3,\"first_time\":\"2026-01-01T00:00:00\","
                "\"last_time\":\"2026-01-01T00:03:00\",\"first_measurement\":0,"
                "\"last_measurement\":3,\"end_offset\":654,\"read_error\":null,\"intact\":true},"
                "{\"file\":\"" +
                empty +
                "\",\"open_error\":null,\"headers\":null,\"problems\":[],\"gaps\":[],"
                "\"profiles\":0,\"first_time\":null,\"last_time\":null,"
                "\"first_measurement\":null,\"last_measurement\":null,\"end_offset\":0,"
                "\"read_error\":null,\"intact\":true}]}\n");

  const test::CommandResult text = RunProgram(VELMORA_CLI_PATH, {"verify", path});
  EXPECT_EQ(text.status, 0);
  EXPECT_TRUE(Contains(text.out, "Gap at offset 474: measurement 2 after 0\n"));
  EXPECT_TRUE(Contains(text.out, "Last profile: 2026-01-01T00:03:00, measurement 3\n"));
  EXPECT_TRUE(Contains(text.out, "Result: intact\n"));
}

TEST(VerifyCommand, ExitStatuses) {
  test::TempDir dir;
  Bytes damaged = Converted(rec::MakeRecording(2, 3, 20, 0x21, 3));
  // Byte 400 lies in the first record, which starts at 384, so that record's checksum no longer
  // matches.
  damaged[400] ^= 1;
  // Records are 322 bytes long here, so the third starts at 384 + 2 * 322 = 1028 and now lacks its
  // last 5 bytes.
  damaged.resize(damaged.size() - 5);
  const std::string bad = dir.Write("bad.adp", damaged);
  const std::string good = dir.Write("good.adp", Converted(rec::MakeRecording(2, 3, 20, 0x21, 2)));

  // One bad file among the arguments is enough for status 1, even after a good one.
  const test::CommandResult r = RunProgram(VELMORA_CLI_PATH, {"verify", good, bad});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.out, "Problem at offset 384: profile record checksum"));
  EXPECT_TRUE(Contains(r.out, "Problem at offset 1028: the last profile record is torn"));
  EXPECT_TRUE(Contains(r.out, "Result: 2 problems\n"));

  const test::CommandResult json = RunProgram(VELMORA_CLI_PATH, {"verify", "--json", bad});
  EXPECT_EQ(json.status, 1);
  EXPECT_TRUE(Contains(json.out, "{\"offset\":384,\"text\":\"profile record checksum"));
  EXPECT_TRUE(Contains(json.out, "\"intact\":false}]}\n"));

  // A file that cannot be opened gives the same status as a damaged one; the error output tells
  // them apart.
  const test::CommandResult missing =
      RunProgram(VELMORA_CLI_PATH, {"verify", good, dir.path() / "none.adp"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(Contains(missing.err, "Unable to open:"));
  EXPECT_EQ(RunProgram(VELMORA_CLI_PATH, {"verify", good}).status, 0);
  EXPECT_EQ(RunProgram(VELMORA_CLI_PATH, {"verify"}).status, 2);
}

TEST(DumpCommand, ARecordingDumpsAsItsConvertedFile) {
  test::TempDir dir;
  const rec::Recording r = rec::MakeRecording(6, 3, 10, 0x2A, 5);
  const std::string recording = dir.Write("run.hby", r.Assemble());
  // Taken for a recording as convert takes it, whatever follows the name.
  const std::string backup = dir.Write("run.hby.bak", r.Assemble());
  const std::string converted = dir.Write("run.adp", Converted(r));
  // The same profiles are dumped from the recording and from its converted file, and both outputs
  // have to agree. The third pair covers the name that ends in .bak.
  for (const auto& [format, input] : {std::pair{"--csv", recording}, std::pair{"--json", recording},
                                      std::pair{"--csv", backup}}) {
    SCOPED_TRACE(std::string(format) + " " + input);
    const test::CommandResult from_recording =
        RunProgram(VELMORA_CLI_PATH, {"dump", format, input});
    const test::CommandResult from_file = RunProgram(VELMORA_CLI_PATH, {"dump", format, converted});
    EXPECT_EQ(from_recording.status, 0) << from_recording.err;
    EXPECT_EQ(from_file.status, 0) << from_file.err;
    if (std::string(format) == "--csv") {
      EXPECT_EQ(from_recording.out, from_file.out);
      // One heading line, then one line for each beam of each cell of each profile: 1 + 5 * 10 * 3
      // = 151.
      EXPECT_EQ(std::count(from_file.out.begin(), from_file.out.end(), '\n'), 1 + 5 * 10 * 3);
      EXPECT_EQ(from_file.out.substr(0, from_file.out.find('\n')),
                "measurement,time,cell,beam,velocity,byte_array_a,byte_array_b");
      // The last profile at its last cell and beam: measurements count from 0, but cells and beams
      // from 1.
      EXPECT_TRUE(Contains(from_file.out, "\n4,2026-01-01T00:04:00,10,3,"));
    } else {
      // The names differ; the rest is the same.
      EXPECT_EQ(from_recording.out.substr(from_recording.out.find("\"headers\"")),
                from_file.out.substr(from_file.out.find("\"headers\"")));
    }
  }

  // Both ends of the range are included, so 1:2 gives two profiles.
  const test::CommandResult some =
      RunProgram(VELMORA_CLI_PATH, {"dump", "--records", "1:2", recording});
  EXPECT_EQ(some.status, 0) << some.err;
  EXPECT_FALSE(Contains(some.out, "Profile 0 "));
  // Offsets are those in the converted file even when a recording is dumped: records of 202 bytes
  // after 384 bytes of headers start at 586 and 788, while the recording's own blocks alone take
  // 784.
  EXPECT_TRUE(Contains(some.out, "Profile 1 at offset 586: measurement 1"));
  EXPECT_TRUE(Contains(some.out, "Profile 2 at offset 788: measurement 2"));
  EXPECT_FALSE(Contains(some.out, "Profile 3 "));
  // A range without an end runs to the last profile, here at 384 + 4 * 202 = 1192.
  const test::CommandResult tail =
      RunProgram(VELMORA_CLI_PATH, {"dump", "--records", "4:", converted});
  EXPECT_TRUE(Contains(tail.out, "Profile 4 at offset 1192"));
  EXPECT_FALSE(Contains(tail.out, "Profile 3 "));
}

TEST(DumpCommand, ExitStatuses) {
  test::TempDir dir;
  rec::Recording r = rec::MakeRecording(2, 3, 20, 0x21, 3);
  Bytes damaged = Converted(r);
  // Offset 706 is 384 + 322, the first byte of the second record. Without its 0xA5 the record is
  // not recognised, and the 322 bytes reported are just that record, so reading resumes at the
  // third.
  damaged[706] = 0;
  const std::string bad = dir.Write("bad.adp", damaged);
  const std::string good = dir.Write("good.adp", Converted(r));
  // The hardware block is removed only now, because the good and the damaged file are converted
  // from the same recording with the block in place.
  r.hardware.clear();
  const std::string no_hardware = dir.Write("nohw.hbx", r.Assemble());

  const test::CommandResult problem = RunProgram(VELMORA_CLI_PATH, {"dump", "--json", bad});
  EXPECT_EQ(problem.status, 1);
  EXPECT_EQ(problem.err, "Problem at offset 706: 322 bytes that hold no profile record\n");
  // A complaint about the recording makes dump end with status 1, where scan lists it among its
  // messages and ends with 0. On the error output the path follows a line feed, not the carriage
  // return seen in scan's JSON.
  const test::CommandResult message = RunProgram(VELMORA_CLI_PATH, {"dump", "--csv", no_hardware});
  EXPECT_EQ(message.status, 1);
  EXPECT_EQ(message.err, "Invalid or missing hardware configuration in\n" + no_hardware + "\n");
  // Tried with both endings, so that a missing recording and a missing converted file each give
  // status 1.
  EXPECT_EQ(RunProgram(VELMORA_CLI_PATH, {"dump", dir.path() / "none.hbx"}).status, 1);
  EXPECT_EQ(RunProgram(VELMORA_CLI_PATH, {"dump", dir.path() / "none.adp"}).status, 1);
  EXPECT_EQ(RunProgram(VELMORA_CLI_PATH, {"dump", good}).status, 0);

  // The file given is a good one that dumps with status 0 above, so status 2 comes from the
  // arguments alone. The ranges cover a reversed one, a missing colon, a missing start, a
  // non-digit, a negative number and one too large for 64 bits. Two output formats at once are
  // refused as well, and so is a call without a file.
  for (const std::vector<std::string>& usage :
       std::vector<std::vector<std::string>>{{"dump", "--records", "2:1", good},
                                             {"dump", "--records", "3", good},
                                             {"dump", "--records", ":3", good},
                                             {"dump", "--records", "1:x", good},
                                             {"dump", "--records", "-1:2", good},
                                             {"dump", "--records", "99999999999999999999:", good},
                                             {"dump", "--json", "--csv", good},
                                             {"dump", "--no-checksum", good},
                                             {"dump", "--down", good},
                                             {"dump"}}) {
    EXPECT_EQ(RunProgram(VELMORA_CLI_PATH, usage).status, 2) << usage[usage.size() - 2];
  }
}

}  // namespace
}  // namespace velmora
