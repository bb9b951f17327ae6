// One recording converted alone: the bytes of `velmora-cli convert FILE`,
// whatever the output's name, and a result that says what happened.
#include "convert/convert_alone.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/messages.h"
#include "recording_builder.h"
#include "test_support.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// The same arguments must give the same bytes, since one test builds its recording twice and
// compares the conversions. Damage goes to the second record, index 1, so a damaged recording
// needs at least two profiles.
rec::Bytes Recording(int profiles, bool damaged = false) {
  rec::Recording r = rec::MakeRecording(2, 3, 20, 0x21, profiles);
  if (damaged) rec::BreakChecksum(r.records[1]);
  return r.Assemble();
}

// What `velmora-cli convert FILE` writes for these bytes, in a folder of its own.
rec::Bytes ConvertedByTool(const rec::Bytes& recording, const std::string& name) {
  test::TempDir dir;
  const std::string path = dir.Write(name, recording);
  const test::CommandResult run = test::RunProgram(VELMORA_CLI_PATH, {"convert", path});
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
  // The status must be 0 for a damaged recording too: a checksum failure does not make the tool
  // fail.
  EXPECT_EQ(run.status, 0) << run.err;
  return test::ReadFileBytes(OutputPathFor(path));
}

TEST(ConvertAlone, WritesWhatConvertWritesForTheFileAlone) {
  struct Case {
    const char* name;
    int profiles;
    bool damaged;
    bool elsewhere;  // the output named by the job, in another folder
    std::int32_t checksum_errors;
  };
  // The damaged case expects 7 measurements and 1 checksum error from 7 profiles, so the broken
  // profile still counts as a measurement.
  const Case cases[] = {
      {"run.hbx", 5, false, false, 0},
      {"RUN2.HBZ", 7, true, false, 1},
      {"deep.hby", 3, false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const rec::Bytes bytes = Recording(c.profiles, c.damaged);
    const std::string path = dir.Write(c.name, bytes);
    AloneJob job;
    job.recording = path;
    if (c.elsewhere) {
      fs::create_directories(dir.path() / "out");
      job.output = (dir.path() / "out" / "named.adp").string();
    }
    const AloneResult result = ConvertAlone(job, {});
    EXPECT_EQ(result.status, AloneStatus::kConverted);
    // With job.output left empty, the result must name the path that OutputPathFor derives from
    // the recording.
    EXPECT_EQ(result.output, c.elsewhere ? job.output : OutputPathFor(path));
    const rec::Bytes written = test::ReadFileBytes(result.output);
    // The tool gets the recording's name, not the output's, so for deep.hby this also shows that
    // writing to out/named.adp leaves the bytes unchanged.
    EXPECT_EQ(written, ConvertedByTool(bytes, c.name));
    EXPECT_EQ(result.measurements, static_cast<std::uint32_t>(c.profiles));
    EXPECT_EQ(result.checksum_errors, c.checksum_errors);
    EXPECT_EQ(result.bytes_read, bytes.size());
    EXPECT_EQ(result.bytes_written, written.size());
    EXPECT_TRUE(result.messages.empty());
  }
}

TEST(ConvertAlone, AnExistingOutputIsSkippedUnlessReplaced) {
  test::TempDir dir;
  const std::string path = dir.Write("run.hbx", Recording(4));
  // This is the name run.hbx converts to. Three arbitrary bytes make an untouched file easy to
  // tell from a replaced one.
  const std::string output = dir.Write("run.adp", {1, 2, 3});
  AloneJob job;
  job.recording = path;
  AloneResult result = ConvertAlone(job, {});
  EXPECT_EQ(result.status, AloneStatus::kSkipped);
  EXPECT_EQ(test::ReadFileBytes(output), (rec::Bytes{1, 2, 3}));
  // Zero bytes read means the skip is decided before any of the recording is read.
  EXPECT_EQ(result.bytes_read, 0u);

  job.overwrite = true;
  result = ConvertAlone(job, {});
  EXPECT_EQ(result.status, AloneStatus::kConverted);
  EXPECT_EQ(test::ReadFileBytes(output), ConvertedByTool(Recording(4), "run.hbx"));
}

TEST(ConvertAlone, FailuresNameThePathAndKeepTheSystemsReason) {
  test::TempDir dir;
  AloneJob missing;
  missing.recording = (dir.path() / "gone.hbx").string();
  AloneResult result = ConvertAlone(missing, {});
  EXPECT_EQ(result.status, AloneStatus::kFailed);
  // ASSERT here, since messages[0] below would be out of range on an empty list.
  ASSERT_EQ(result.messages.size(), 1u);
  EXPECT_EQ(result.messages[0].text, messages::kUnableToOpen + missing.recording);
  EXPECT_EQ(result.messages[0].system_error, ENOENT);

  // An output whose folder is missing cannot be created.
  AloneJob unwritable;
  unwritable.recording = dir.Write("run.hbx", Recording(2));
  // The recording itself is readable, so the failure must come from the output, and the message
  // has to name that path instead of the recording's.
  unwritable.output = (dir.path() / "no-such-folder" / "run.adp").string();
  result = ConvertAlone(unwritable, {});
  EXPECT_EQ(result.status, AloneStatus::kFailed);
  ASSERT_EQ(result.messages.size(), 1u);
  EXPECT_EQ(result.messages[0].text, messages::kUnableToOpen + unwritable.output);
  EXPECT_NE(result.messages[0].system_error, 0);
}

TEST(ConvertAlone, AStopBeforeItStartsConvertsNothing) {
  test::TempDir dir;
  AloneJob job;
  job.recording = dir.Write("run.hbx", Recording(2));
  StopSignal stop;
  // Requested before the call, so the conversion finds the stop already set.
  stop.Request();
  AloneSettings settings;
  settings.stop = &stop;
  EXPECT_EQ(ConvertAlone(job, settings).status, AloneStatus::kStopped);
  EXPECT_FALSE(fs::exists(OutputPathFor(job.recording)));
}

}  // namespace
}  // namespace velmora
