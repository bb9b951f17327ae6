/*
 * Runs velmora-cli convert as a separate process on small recordings built in a temporary folder,
 * then checks its exit status, both output streams and the bytes of the .adp files. Recordings
 * mostly differ in the minute of their first profile and in how many profiles they hold, so the
 * order of a batch can be read back from the profile numbers and minutes in the output. Expected
 * file sizes come from 384 bytes of headers plus 322 bytes for a profile. Status 0 stands for a
 * batch without messages, 1 for one that reported something or declined a question, and 2 for a
 * command line that was refused.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "recording_builder.h"
#include "test_support.h"

namespace velmora {
namespace {

using test::RunProgram;

// A recording whose profiles start at the given minute of 1 January 2026.
rec::Bytes RecordingAt(int minute, int profiles = 2) {
  // The last argument is 0 so that the recording begins without profiles; the loop then adds
  // exactly `profiles` of them, one minute apart.
  rec::Recording r = rec::MakeRecording(2, 3, 20, 0x21, 0);
  for (int i = 0; i < profiles; ++i) {
    rec::ProfileSpec p;
    p.time = rec::ToBcd(2026, 1, 1, 0, minute + i, 0);
    r.records.push_back(rec::ProfileRecord(p));
  }
  return r.Assemble();
}

// A file that cannot be opened reads as empty bytes, not as an error, so a missing output shows up
// in the caller's size check or comparison.
rec::Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads four bytes with the lowest first: 3, 0, 0, 0 gives 3. The top byte is widened to unsigned
// before its shift, since a byte of 0x80 or more would otherwise reach the sign bit of an int. An
// index past the end throws from at().
std::uint32_t Get32(const rec::Bytes& b, std::size_t i) {
  return static_cast<std::uint32_t>(b.at(i) | b.at(i + 1) << 8 | b.at(i + 2) << 16) |
         static_cast<std::uint32_t>(b.at(i + 3)) << 24;
}

// Literal fields of an output of RecordingAt: three beams of 20 cells,
// started at 2026-01-01 00:00:00, profile `first_number` at `minute`.
void ExpectConvertedAt(const rec::Bytes& out, int minute, std::uint32_t first_number) {
  // Guards the plain indexing below: 384 bytes of headers and at least one record of 322. A
  // failure leaves only this function, and the calling test goes on.
  ASSERT_GE(out.size(), 384u + 322);
  // 2026 is 0x07EA; then day, month, minute, hour, 0, second.
  const rec::Bytes start = {0xEA, 0x07, 1, 1, 0, 0, 0, 0};
  // The same eight bytes stand 4 bytes into the three headers and again 52 bytes into the third.
  // They do not follow `minute`: a recording whose profiles start at minute 10 still has minute 0
  // here.
  for (const std::size_t block : {0, 64, 128, 128 + 52})
    EXPECT_EQ(rec::Bytes(out.begin() + static_cast<long>(block) + 4,
                         out.begin() + static_cast<long>(block) + 12),
              start);
  // In these three checks the last two bytes, low byte first, read 64, 64 and 256. They add up to
  // 384, which is where the records begin.
  EXPECT_EQ((rec::Bytes{out[0], out[1], out[2], out[3]}), (rec::Bytes{0x10, 1, 64, 0}));
  EXPECT_EQ((rec::Bytes{out[64], out[65], out[66], out[67]}), (rec::Bytes{0x11, 1, 64, 0}));
  EXPECT_EQ((rec::Bytes{out[128], out[129], out[130], out[131]}), (rec::Bytes{0x12, 1, 0, 1}));
  EXPECT_EQ(std::string(out.begin() + 13, out.begin() + 23), "KTD0001234");
  EXPECT_EQ(out[24], 3);         // B
  EXPECT_EQ(out[128 + 18], 20);  // C
  // Steps through the records on the assumption that only whole ones of 322 bytes follow the
  // headers; the calling tests also compare the file size.
  for (std::size_t at = 384, i = 0; at < out.size(); at += 322, ++i) {
    SCOPED_TRACE("record " + std::to_string(i));
    EXPECT_EQ((rec::Bytes{out[at], out[at + 1], out[at + 2], out[at + 3]}),
              (rec::Bytes{0xA5, 0x10, 80, 0}));
    // Numbers continue through a batch instead of restarting with a file: with `first_number` 3,
    // the second record must hold 4.
    EXPECT_EQ(Get32(out, at + 14), first_number + i);
    EXPECT_EQ(out[at + 22], minute + static_cast<int>(i));
    EXPECT_EQ(out[at + 26], 3);
    EXPECT_EQ(out[at + 31], 20);
  }
}

// Takes `args` by value so that calls can be nested and given braced lists. The additions go last,
// which keeps options ahead of the files.
std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

TEST(ConvertCommand, OrdersByFirstProfileUnlessToldOtherwise) {
  test::TempDir dir;
  const std::string late = dir.Write("late.hbx", RecordingAt(10));
  // Three profiles here against two in the other recording, so that the sizes and the numbering
  // show which one was converted first.
  const std::string early = dir.Write("early.hby", RecordingAt(9, 3));

  const test::CommandResult sorted =
      RunProgram(VELMORA_CLI_PATH, {"convert", "--json", late, early});
  EXPECT_EQ(sorted.status, 0) << sorted.err;
  EXPECT_EQ(sorted.err, "");
  const std::string late_out = (dir.path() / "late.adp").string();
  // The count of 5 is 3 + 2 over both files, and OutputPath names the late output because that one
  // was converted last.
  EXPECT_EQ(sorted.out, "{\"order\":[\"" + early + "\",\"" + late +
                            "\"],\"messages\":[],\"questions\":[],\"completed\":true,"
                            "\"MeasurementCount\":5,\"ChecksumErrorCount\":0,\"FilesConverted\":2,"
                            "\"OutputPath\":\"" +
                            late_out +
                            "\",\"MeasurementsText\":\"Measurements:  5\","
                            "\"ChecksumErrorsText\":\"Checksum errors:  0\"}\n");
  EXPECT_EQ(std::filesystem::file_size(late_out), 384u + 2 * 322u);
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "early.adp"), 384u + 3 * 322u);
  // The early recording went first: its profiles are 0 to 2, the late one's 3 and 4.
  ExpectConvertedAt(ReadFile(dir.path() / "early.adp"), 9, 0);
  ExpectConvertedAt(ReadFile(late_out), 10, 3);

  // The first run left both outputs in place, so --overwrite is needed; without it the replace
  // question would be answered No and the status would be 1.
  const test::CommandResult kept = RunProgram(
      VELMORA_CLI_PATH, {"convert", "--json", "--keep-order", "--overwrite", late, early});
  EXPECT_EQ(kept.status, 0) << kept.err;
  EXPECT_EQ(kept.out.rfind("{\"order\":[\"" + late + "\",\"" + early + "\"]", 0), 0u) << kept.out;
}

TEST(ConvertCommand, ReplaceQuestionAnsweredByOptionsOrNo) {
  test::TempDir dir;
  const std::string input = dir.Write("run.hbx", RecordingAt(0));
  const std::string output = (dir.path() / "run.adp").string();
  // The doubled backslash matches the JSON escape for a carriage return, two characters in the
  // output, and not the control character itself.
  const std::string question = output + " already exists.\\rDo you want to replace it?";
  // Three bytes are enough to tell the old file from a converted one: the size stays 3 after a No
  // and becomes 384 + 2 * 322 = 1028 after --overwrite.
  dir.Write("run.adp", {1, 2, 3});

  // Standard input is no terminal here: the question is answered No.
  for (const std::vector<std::string>& flags :
       {std::vector<std::string>{}, std::vector<std::string>{"--no-overwrite"}}) {
    const test::CommandResult r =
        RunProgram(VELMORA_CLI_PATH, With(With({"convert", "--json"}, flags), {input}));
    EXPECT_EQ(r.status, 1);
    // A declined question is listed under "questions" and not under "messages". OutputPath still
    // names the file asked about, while the counters are 0 and their texts empty.
    EXPECT_EQ(r.out, "{\"order\":[\"" + input + "\"],\"messages\":[],\"questions\":[\"" + question +
                         "\"],\"completed\":false,\"MeasurementCount\":0,\"ChecksumErrorCount\":0,"
                         "\"FilesConverted\":0,\"OutputPath\":\"" +
                         output + "\",\"MeasurementsText\":\"\",\"ChecksumErrorsText\":\"\"}\n");
    EXPECT_EQ(std::filesystem::file_size(output), 3u);
  }
  const test::CommandResult yes = RunProgram(VELMORA_CLI_PATH, {"convert", "--overwrite", input});
  EXPECT_EQ(yes.status, 0) << yes.err;
  EXPECT_EQ(yes.out, output + "\nMeasurements:  2\nChecksum errors:  0\n");
  EXPECT_EQ(std::filesystem::file_size(output), 384u + 2 * 322u);
}

TEST(ConvertCommand, MessagesGoToStandardErrorAndSetTheStatus) {
  test::TempDir dir;
  const std::string text = dir.Write("notes.txt", {1});
  const std::string good = dir.Write("run.hbx", RecordingAt(0));
  // --keep-order leaves the refused file in front, which shows that a wrong type does not end the
  // batch: the recording after it is converted, yet the status is 1.
  const test::CommandResult r =
      RunProgram(VELMORA_CLI_PATH, {"convert", "--keep-order", text, good});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Invalid file type:\n" + text +
                       "\nvelmora-cli converts .hbx, .hby and .hbz recordings\n");
  EXPECT_EQ(r.out, (dir.path() / "run.adp").string() + "\nMeasurements:  2\nChecksum errors:  0\n");
}

// The readable report: each message once, what the tool takes after a
// refused file, and only the counters after a batch that converted
// nothing. The JSON keeps every message as the dialog shows it.
TEST(ConvertCommand, ReadableReportSaysEachThingOnce) {
  test::TempDir dir;
  const std::string good = dir.Write("run.hbx", RecordingAt(0));
  const std::string text = dir.Write("notes.txt", {1});
  const std::string folder = (dir.path() / "data").string();
  std::filesystem::create_directory(folder);
  const std::string missing = (dir.path() / "none.hbx").string();
  const std::string output = (dir.path() / "run.adp").string();
  const std::string types = "velmora-cli converts .hbx, .hby and .hbz recordings\n";
  const std::string in_folder =
      folder + " is a folder; `velmora-cli archive` converts the recordings in a folder\n";
  const std::string unopened = "Unable to open:\n" + missing + ": No such file or directory\n";
  const std::string none = "Measurements:  0\nChecksum errors:  0\n";
  const std::string two = output + "\nMeasurements:  2\nChecksum errors:  0\n";
  // A file that cannot be opened ends the batch, so {missing, good} converts nothing and {good,
  // missing} converts two profiles. A wrong type or a repeated output is only skipped. The counts
  // differ where ordering and conversion both report the missing file: the text says it once, the
  // JSON twice, and --keep-order brings the JSON down to one because the ordering is left out.
  // Three times the same recording gives two messages, one for each repeat, and the text keeps
  // both.
  const struct {
    std::vector<std::string> args;  // after convert --overwrite
    std::string err, out;
    int json_messages;  // in the JSON of the same batch
  } cases[] = {
      // The ordering reports the missing file, the conversion again.
      {{missing, good}, unopened, none, 2},
      {{good, missing}, unopened, two, 2},
      {{"--keep-order", missing, good}, unopened, none, 1},
      {{text}, "Invalid file type:\n" + text + "\n" + types, none, 1},
      {{folder}, "Invalid file type:\n" + folder + "\n" + types + in_folder, none, 1},
      {{"--keep-order", text, folder, good},
       "Invalid file type:\n" + text + "\n" + types + "Invalid file type:\n" + folder + "\n" +
           in_folder,
       two,
       2},
      // The conversion's own messages are events of their own.
      {{"--keep-order", good, good, good},
       "Output already written by this batch:\n" + output + "\n" +
           "Output already written by this batch:\n" + output + "\n",
       two,
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    // Gives both runs of a case a folder without the output. Removing a file that is not there is
    // no error, which matters after a batch that converted nothing.
    std::filesystem::remove(output);
    const test::CommandResult r =
        RunProgram(VELMORA_CLI_PATH, With({"convert", "--overwrite"}, c.args));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, c.out);
    std::filesystem::remove(output);
    const test::CommandResult json =
        RunProgram(VELMORA_CLI_PATH, With({"convert", "--overwrite", "--json"}, c.args));
    EXPECT_EQ(json.status, 1);
    const std::size_t begin = json.out.find("\"messages\":[");
    // Bounds the count to the messages, since the text of a question holds a carriage return too.
    const std::size_t end = json.out.find("],\"questions\"");
    ASSERT_NE(begin, std::string::npos) << json.out;
    int listed = 0;  // each message holds one carriage return
    // When no further escape is found, find returns npos, the largest value, so the comparison
    // with `end` also ends the loop.
    for (std::size_t at = json.out.find("\\r", begin); at < end;
         at = json.out.find("\\r", at + 1)) {
      ++listed;
    }
    EXPECT_EQ(listed, c.json_messages) << json.out;
    // The hint about accepted types belongs to the readable report alone and must not appear on
    // standard error with --json.
    EXPECT_EQ(json.err.find("velmora-cli converts"), std::string::npos) << json.err;
  }
}

TEST(ConvertCommand, AfterUnableToOpenTheTextNamesOnlyWhatWasWritten) {
  // The first line of the text names the output written last; the JSON's
  // OutputPath keeps the name the batch ended with.
  test::TempDir dir;
  const std::string first = dir.Write("a.hbx", RecordingAt(0));
  const std::string second = dir.Write("b.hbx", RecordingAt(5));
  // Replacing the last extension of c.hbx.adp with .adp gives the same name, so converting it
  // would write over its own input.
  const std::string itself = dir.Write("c.hbx.adp", RecordingAt(9));  // its own output
  const std::string missing = (dir.path() / "missing.hbx").string();
  // A folder holds the name that b.hbx converts to, so that output fails even with --overwrite.
  std::filesystem::create_directory(dir.path() / "b.adp");  // cannot be created
  const std::string a_adp = (dir.path() / "a.adp").string();
  const std::string b_adp = (dir.path() / "b.adp").string();
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> files;
    std::string named;        // in the text
    std::string output_path;  // in the JSON
    int measurements;
  };
  // In the first case a.adp is written with 2 profiles and b.adp then fails: the text names a.adp,
  // the JSON b.adp. With --append and b.hbx first, the whole batch is meant for b.adp, so a.hbx is
  // not converted either. A missing input leaves OutputPath as it was: a.adp after a.hbx, empty
  // when nothing came before.
  const std::vector<Case> cases = {
      {{}, {first, second}, a_adp, b_adp, 2},
      {{}, {second}, "", b_adp, 0},
      {{"--append"}, {second, first}, "", b_adp, 0},
      {{}, {itself, missing}, "", itself, 0},
      {{}, {first, missing}, a_adp, a_adp, 2},
      {{"--append"}, {first, missing}, a_adp, a_adp, 2},
      {{}, {missing}, "", "", 0},
  };
  for (const Case& c : cases) {
    for (const bool json : {false, true}) {
      // --keep-order makes the listed order the order of conversion; sorting would move a.hbx, at
      // minute 0, ahead of b.hbx, at minute 5.
      std::vector<std::string> args = {"convert", "--keep-order", "--overwrite"};
      if (json) args.push_back("--json");
      args.insert(args.end(), c.options.begin(), c.options.end());
      args.insert(args.end(), c.files.begin(), c.files.end());
      SCOPED_TRACE(testing::PrintToString(args));
      // Cleared before the run so that the check for its existence at the end speaks of this run
      // and not of an earlier case.
      std::filesystem::remove(a_adp);
      const test::CommandResult r = RunProgram(VELMORA_CLI_PATH, args);
      EXPECT_EQ(r.status, 1);
      const std::string counted = std::to_string(c.measurements);
      if (json) {
        EXPECT_NE(r.out.find(",\"OutputPath\":\"" + c.output_path + "\",\"MeasurementsText\":"),
                  std::string::npos)
            << r.out;
      } else {
        // Nothing converted: only the counters.
        const std::string named = c.named.empty() ? "" : c.named + "\n";
        EXPECT_EQ(r.out, named + "Measurements:  " + counted + "\nChecksum errors:  0\n");
      }
      EXPECT_EQ(std::filesystem::exists(a_adp), !c.named.empty());
    }
  }
}

TEST(ConvertCommand, TheModelsMessageBoxIsAMessageOfTheBatch) {
  // A family 0 recording whose averaging interval is too short for its flag.
  test::TempDir dir;
  rec::Recording r = rec::MakeRecording(0, 3, 20, 0x21, 1);
  rec::SetupSpec setup;
  setup.words = {{16, 10}, {38, 12}, {58, 0x0200}};
  // The setup block has to be replaced before Assemble builds the bytes of the file.
  r.setup = rec::SetupBlock(setup);
  const std::string path = dir.Write("short.hbx", r.Assemble());
  const test::CommandResult result = RunProgram(VELMORA_CLI_PATH, {"convert", "--json", path});
  // The batch completes, as checked below, and still ends with status 1: a message alone is enough
  // to set it.
  EXPECT_EQ(result.status, 1);
  // The quote after the bracket is what proves a message, because an empty list is written as [].
  EXPECT_NE(result.out.find("\"messages\":[\""), std::string::npos) << result.out;
  EXPECT_FALSE(result.err.empty());
  EXPECT_NE(result.out.find("\"completed\":true"), std::string::npos);
}

TEST(ConvertCommand, AppendPutsTheBatchIntoTheFirstFile) {
  test::TempDir dir;
  const std::string a = dir.Write("a.hbx", RecordingAt(0));
  const std::string b = dir.Write("b.hbx", RecordingAt(5, 4));
  // b.hbx is given first, but a.hbx starts earlier, so the ordering makes a.adp the file that
  // takes the batch: 2 + 4 = 6 records under one set of headers.
  const test::CommandResult r = RunProgram(VELMORA_CLI_PATH, {"convert", "--append", b, a});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "a.adp"), 384u + 6 * 322u);
  // a went first (minutes 0 and 1), b after it (5 to 8), under a's headers.
  const rec::Bytes out = ReadFile(dir.path() / "a.adp");
  // The minutes jump from 1 to 5 at the join, while the helper expects them to rise by one, so the
  // two parts are checked apart.
  ExpectConvertedAt(rec::Bytes(out.begin(), out.begin() + 384 + 2 * 322), 0, 0);
  // Puts the headers in front of the last four records, giving the helper the layout it expects;
  // their numbers go on from 2.
  rec::Bytes appended(out.begin(), out.begin() + 384);
  appended.insert(appended.end(), out.begin() + 384 + 2 * 322, out.end());
  ExpectConvertedAt(appended, 5, 2);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "b.adp"));
}

TEST(ConvertCommand, JobsGiveTheResultOfOneJob) {
  std::vector<rec::Bytes> first;
  std::string first_json;
  for (const char* jobs : {"1", "4"}) {
    test::TempDir dir;
    std::vector<std::string> batch;
    // Recording i covers minutes 4i to at most 4i + 2, so no two overlap and the given order is
    // already the order by time. The lengths cycle through 1, 2 and 3 profiles, so the outputs are
    // not all the same size.
    for (int i = 0; i < 12; ++i) {
      batch.push_back(dir.Write("r" + std::to_string(i) + ".hbx", RecordingAt(4 * i, 1 + i % 3)));
    }
    // One output exists beforehand, so a replacement takes place in the middle of the batch.
    dir.Write("r4.adp", {1, 2, 3});
    const test::CommandResult r = RunProgram(
        VELMORA_CLI_PATH, With({"convert", "--json", "--overwrite", "--jobs", jobs}, batch));
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<rec::Bytes> outputs;
    for (const std::string& input : batch) {
      outputs.push_back(ReadFile(std::filesystem::path(input).replace_extension(".adp")));
    }
    // The folders differ: compare the JSON with the folder taken out.
    std::string json = r.out;
    const std::string folder = dir.path().string();
    // Searching again from the start comes to an end because the replacement text does not contain
    // the folder's path.
    for (std::size_t at = json.find(folder); at != std::string::npos; at = json.find(folder)) {
      json.replace(at, folder.size(), "<dir>");
    }
    // Tests whether a run has been stored yet, not whether its files hold bytes: the run with one
    // job fills in twelve entries, and the run with four is compared with them.
    if (first.empty()) {
      first = outputs;
      first_json = json;
    } else {
      EXPECT_EQ(outputs, first);
      EXPECT_EQ(json, first_json);
    }
  }
}

TEST(ConvertCommand, UsageErrors) {
  test::TempDir dir;
  const std::string input = dir.Write("run.hbx", RecordingAt(0));
  EXPECT_EQ(RunProgram(VELMORA_CLI_PATH, {"convert"}).status, 2);
  EXPECT_EQ(RunProgram(VELMORA_CLI_PATH, {"convert", "--bogus", input}).status, 2);
  EXPECT_EQ(
      RunProgram(VELMORA_CLI_PATH, {"convert", "--overwrite", "--no-overwrite", input}).status, 2);
  EXPECT_EQ(RunProgram(VELMORA_CLI_PATH, {"convert", "--jobs", "0", input}).status, 2);
  EXPECT_EQ(RunProgram(VELMORA_CLI_PATH, {"convert", "--jobs", "-3", input}).status, 2);
  EXPECT_EQ(RunProgram(VELMORA_CLI_PATH, {"convert", "--jobs", "many", input}).status, 2);
  // The limit counts the names given, not distinct files: the same recording 65 times is refused.
  const std::vector<std::string> many(65, input);
  const test::CommandResult r = RunProgram(VELMORA_CLI_PATH, With({"convert"}, many));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "At most 64 recordings are converted in one batch.\n");
  // Covers the refused command lines above as well: none of them may have converted run.hbx.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "run.adp"));
  std::vector<std::string> batch;
  // Exactly 64 is accepted. The names differ because a second recording with the same output name
  // would be reported and the status would not be 0.
  for (int i = 0; i < 64; ++i)
    batch.push_back(dir.Write(std::to_string(i) + ".hbx", RecordingAt(i)));
  EXPECT_EQ(RunProgram(VELMORA_CLI_PATH, With({"convert"}, batch)).status, 0);
}

}  // namespace
}  // namespace velmora
