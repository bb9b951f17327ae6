// What every command of velmora-cli guarantees about its standard output:
// JSON that a strict parser accepts whatever the names, a failure to write
// reported, a closed pipe left to SIGPIPE; and the version.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cli/output_support.h"
#include "recording_builder.h"
#include "test_support.h"

namespace velmora {
namespace {

using test::RunProgram;

// A strict JSON parser nobody here wrote: the input must be UTF-8 and one
// JSON document. The system's python3 by full path: another one may come
// first on PATH.
constexpr char kPython[] = "/usr/bin/python3";
constexpr char kStrictJson[] =
    "import json,sys; json.loads(sys.stdin.buffer.read().decode('utf-8', 'strict'))";

test::CommandResult ParseStrictly(const std::string& text) {
  return RunProgram(kPython, {"-c", kStrictJson}, text);
}

#define EXPECT_STRICT_JSON(text)                                      \
  do {                                                                \
    const test::CommandResult parsed = ParseStrictly(text);           \
    EXPECT_EQ(parsed.status, 0) << parsed.err << "\nof:\n" << (text); \
  } while (false)

constexpr char kReplacement[] = "\xEF\xBF\xBD";

rec::Bytes Recording(int profiles = 2) {
  return rec::MakeRecording(2, 3, 20, 0x21, profiles).Assemble();
}

TEST(OutputJson, TheCheckerRefusesWhatIsNotUtf8) {
  // Without this the tests below would prove nothing.
  ASSERT_TRUE(std::filesystem::exists(kPython));
  EXPECT_EQ(ParseStrictly("{\"file\":\"ok\xC3\xA9\"}").status, 0);
  EXPECT_NE(ParseStrictly("{\"file\":\"bad\xff\xfe\"}").status, 0);
  EXPECT_NE(ParseStrictly("{\"file\":\"surrogate\xED\xA0\x80\"}").status, 0);
  EXPECT_NE(ParseStrictly("{\"file\":\"x\"} trailing").status, 0);
}

TEST(OutputJson, NamesThatAreNotUtf8) {
  test::TempDir dir;
  const std::string name = "bad\xff\xfe";
  const std::string path = dir.Write(name + ".hbx", Recording());
  // The temporary directory's own name is plain ASCII.
  const std::string shown =
      (dir.path() / ("bad" + std::string(kReplacement) + kReplacement + ".hbx")).string();
  const std::string shown_output =
      (dir.path() / ("bad" + std::string(kReplacement) + kReplacement + ".adp")).string();

  const test::CommandResult scan = RunProgram(VELMORA_CLI_PATH, {"scan", "--json", path});
  ASSERT_EQ(scan.status, 0) << scan.err;
  EXPECT_STRICT_JSON(scan.out);
  EXPECT_EQ(scan.out.rfind("{\"file\":\"" + shown + "\",\"messages\":[],", 0), 0u) << scan.out;

  const test::CommandResult info =
      RunProgram(VELMORA_CLI_PATH, {"info", "--json", "--at", "2026-03-10T08:00:00", path});
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_STRICT_JSON(info.out);
  EXPECT_EQ(info.out.rfind("{\"file\":\"" + shown + "\",", 0), 0u) << info.out;

  for (int run = 0; run < 2; ++run) {  // the second run replaces the first one's output
    const test::CommandResult convert =
        RunProgram(VELMORA_CLI_PATH, {"convert", "--json", "--overwrite", path});
    ASSERT_EQ(convert.status, 0) << convert.err;
    EXPECT_STRICT_JSON(convert.out);
    EXPECT_EQ(convert.out.rfind("{\"order\":[\"" + shown + "\"],", 0), 0u) << convert.out;
    EXPECT_NE(convert.out.find("\"OutputPath\":\"" + shown_output + "\""), std::string::npos)
        << convert.out;
  }
  // The file itself has its real name.
  EXPECT_EQ(std::filesystem::file_size(dir.path() / (name + ".adp")), 384u + 2 * 322u);
}

TEST(OutputJson, MessagesNamingSuchFiles) {
  // No hardware block: the messages name the file; a text file among the
  // recordings: "Invalid file type" names it.
  test::TempDir dir;
  rec::Recording r = rec::MakeRecording(2, 3, 20, 0x21, 1);
  r.hardware.clear();
  const std::string path = dir.Write("\xC0\xAF\xE0\x80\xAF.hbx", r.Assemble());
  const std::string text = dir.Write("notes\xF4\x90\x80\x80.txt", {1});
  const std::string shown_text = (dir.path() /
                                  "notes\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
                                  "\xEF\xBF\xBD.txt")
                                     .string();

  const test::CommandResult scan = RunProgram(VELMORA_CLI_PATH, {"scan", "--json", path});
  EXPECT_EQ(scan.status, 0) << scan.err;
  EXPECT_NE(scan.out.find("configuration in\\r"), std::string::npos) << scan.out;
  EXPECT_STRICT_JSON(scan.out);

  const test::CommandResult info = RunProgram(VELMORA_CLI_PATH, {"info", "--json", path});
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_STRICT_JSON(info.out);

  const test::CommandResult convert =
      RunProgram(VELMORA_CLI_PATH, {"convert", "--json", "--keep-order", text, path});
  EXPECT_EQ(convert.status, 1);
  EXPECT_NE(convert.out.find("\"Invalid file type:\\r" + shown_text + "\""), std::string::npos)
      << convert.out;
  EXPECT_STRICT_JSON(convert.out);
}

// The document a command prints when its file cannot be opened.
std::string OpenErrorJson(const std::string& file, const char* reason) {
  return "{\"file\":\"" + file + "\",\"messages\":[\"Unable to open:\\r" + file +
         "\"],\"open_error\":\"" + reason + "\"}\n";
}

TEST(OutputJson, EveryFailureIsADocumentWithItsMessage) {
  test::TempDir dir;
  const std::string recording = dir.Write("run.hbx", Recording());
  const std::string missing = (dir.path() / "missing.hbx").string();
  const std::string missing_adp = (dir.path() / "missing.adp").string();
  const std::string folder = (dir.path() / "folder.hbx").string();
  const std::string folder_adp = (dir.path() / "folder.adp").string();
  std::filesystem::create_directory(folder);
  std::filesystem::create_directory(folder_adp);
  // Opened by the tool, its own memory fails to be read from offset 0
  // (the converted one named apart: the recording's output would be it).
  const std::string unreadable = (dir.path() / "memory.hbx").string();
  const std::string unreadable_adp = (dir.path() / "unread.adp").string();
  std::filesystem::create_symlink("/proc/self/mem", unreadable);
  std::filesystem::create_symlink("/proc/self/mem", unreadable_adp);
  constexpr char kMissing[] = "No such file or directory";
  constexpr char kFolder[] = "Is a directory";
  const std::string read_error = "\"read_error\":\"Input/output error\"}";
  std::vector<std::string> too_many = {"convert", "--json"};
  too_many.insert(too_many.end(), 65, recording);

  struct Case {
    std::vector<std::string> args;
    int status;
    std::string carries;  // a part of the document
  };
  const std::vector<Case> cases = {
      {{"scan", "--json", missing}, 1, OpenErrorJson(missing, kMissing)},
      {{"scan", "--json", folder}, 1, OpenErrorJson(folder, kFolder)},
      {{"scan", "--json", ""}, 1, OpenErrorJson("", kMissing)},
      {{"info", "--json", missing}, 1, OpenErrorJson(missing, kMissing)},
      {{"info", "--json", folder}, 1, OpenErrorJson(folder, kFolder)},
      {{"info", "--json", ""}, 1, OpenErrorJson("", kMissing)},
      {{"dump", "--json", missing_adp}, 1, OpenErrorJson(missing_adp, kMissing)},
      {{"dump", "--json", folder_adp}, 1, OpenErrorJson(folder_adp, kFolder)},
      {{"dump", "--json", ""}, 1, OpenErrorJson("", kMissing)},
      // A recording is converted as it is read: the conversion says why.
      {{"dump", "--json", missing}, 1, OpenErrorJson(missing, kMissing)},
      {{"dump", "--json", folder}, 1, OpenErrorJson(folder, kFolder)},
      {{"verify", "--json", missing_adp}, 1, "\"open_error\":\"" + std::string(kMissing) + "\""},
      {{"verify", "--json", folder_adp}, 1, "\"open_error\":\"" + std::string(kFolder) + "\""},
      {{"verify", "--json", ""}, 1, "\"open_error\":\"" + std::string(kMissing) + "\""},
      {{"convert", "--json", missing}, 1, "\"messages\":[\"Unable to open:\\r" + missing + "\"]"},
      {{"convert", "--json", folder}, 1, "\"messages\":[\"Unable to open:\\r" + folder + "\"]"},
      {{"convert", "--json", ""}, 1, "\"messages\":[\"Invalid file type:\\r\"]"},
      // Read errors: the report stands for what was read, and says so.
      {{"scan", "--json", unreadable}, 1, read_error + "\n"},
      {{"info", "--json", unreadable},
       1,
       "{\"file\":\"" + unreadable + "\",\"messages\":[\"Unable to read:\\r" + unreadable + "\"]," +
           read_error + "\n"},
      {{"dump", "--json", unreadable}, 1, read_error + "\n"},
      {{"dump", "--json", unreadable_adp}, 1, read_error + "\n"},
      {{"verify", "--json", unreadable_adp}, 1, "\"read_error\":\"Input/output error\""},
      // Usage errors, found by the parser or by the command.
      {{"scan", "--json"}, 2, "{\"messages\":[\"FILE is required\"],\"usage_error\":"},
      {{"info", "--json", recording, recording}, 2, "\"usage_error\":\"The following argument"},
      {{"dump", "--json", "--csv", recording}, 2, "\"usage_error\":\"--json excludes --csv\""},
      {{"dump", "--json", "--down", missing_adp}, 2, "\"usage_error\":\"--no-checksum and --down"},
      {{"verify", "--json", "--bogus", missing_adp},
       2,
       "\"usage_error\":\"Unknown option \\\"--bogus\\\" of verify"},
      {{"convert", "--json"}, 2, "\"usage_error\":\"FILE is required\""},
      {too_many, 2, "\"usage_error\":\"At most 64 recordings"},
      {{"plan", "--json", "--beams", "0"},
       2,
       "\"usage_error\":\"--beams: expected a whole number from 1 to 32767"},
      {{"plan", "--json", "--set", "Bogus=1"}, 2, "\"usage_error\":\"--set: no model field"},
      {{"scan", "--json", "--no-checksum=1", recording},
       2,
       "\"usage_error\":\"--no-checksum takes no value, got --no-checksum=1\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const test::CommandResult r = RunProgram(VELMORA_CLI_PATH, c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_STRICT_JSON(r.out);
    EXPECT_NE(r.out.find(c.carries), std::string::npos) << r.out;
    EXPECT_NE(r.err, "");  // the message is shown as without --json
  }
  // Nothing was converted on the way.
  EXPECT_EQ(
      test::FileNames(dir.path()),
      (std::set<std::string>{"run.hbx", "folder.hbx", "folder.adp", "memory.hbx", "unread.adp"}));
}

// What the tool says when standard output cannot be written.
std::string WriteFailure(int error) {
  return std::string("velmora-cli: unable to write standard output: ") + std::strerror(error) +
         "\n";
}

TEST(OutputFailure, EveryCommandReportsAFullDevice) {
  ASSERT_TRUE(std::filesystem::exists("/dev/full"));
  test::TempDir dir;
  const std::string path = dir.Write("run.hbx", Recording());
  const std::vector<std::vector<std::string>> commands = {
      {"scan", "--json", path},
      {"scan", path},
      {"info", "--json", path},
      {"info", "--at", "2026-03-10T08:00:00", path},
      {"plan", "--json"},
      {"plan", "--family", "6", "--beams", "4"},
      {"convert", "--json", "--overwrite", path},
      {"convert", "--overwrite", path},
      {"--version"},
      {"--help"},
  };
  for (const std::vector<std::string>& args : commands) {
    SCOPED_TRACE(testing::PrintToString(args));
    const test::CommandResult r = test::RunProgramWithStdout(VELMORA_CLI_PATH, args, "/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, WriteFailure(ENOSPC));
  }
  // The conversion itself went through: only its report was lost.
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "run.adp"), 384u + 2 * 322u);
}

TEST(OutputFailure, AFailureLongBeforeTheEndKeepsItsReason) {
  // Several hundred kilobytes of JSON: the first write fails early in the walk.
  test::TempDir dir;
  const std::string path = dir.Write("long.hbx", Recording(4000));
  const test::CommandResult r =
      test::RunProgramWithStdout(VELMORA_CLI_PATH, {"scan", "--json", path}, "/dev/full");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, WriteFailure(ENOSPC));
}

TEST(OutputFailure, OtherStatusesStay) {
  test::TempDir dir;
  const std::string missing = (dir.path() / "missing.hbx").string();
  // A usage error stays 2; a command that failed stays 1 with its message.
  const test::CommandResult usage =
      test::RunProgramWithStdout(VELMORA_CLI_PATH, {"plan", "--beams", "0"}, "/dev/full");
  EXPECT_EQ(usage.status, 2);
  EXPECT_EQ(usage.err.find("velmora-cli: unable to write"), std::string::npos) << usage.err;
  const test::CommandResult unreadable =
      test::RunProgramWithStdout(VELMORA_CLI_PATH, {"scan", missing}, "/dev/full");
  EXPECT_EQ(unreadable.status, 1);
  EXPECT_EQ(unreadable.err, "Unable to open:\n" + missing + ": No such file or directory\n");

  // Standard output that works, for comparison: no message.
  const std::string file = dir.Write("out.json", {});
  const std::string path = dir.Write("run.hbx", Recording());
  const test::CommandResult fine =
      test::RunProgramWithStdout(VELMORA_CLI_PATH, {"scan", "--json", path}, file);
  EXPECT_EQ(fine.status, 0);
  EXPECT_EQ(fine.err, "");
  EXPECT_GT(std::filesystem::file_size(file), 0u);
}

TEST(OutputFailure, AClosedPipeIsLeftToSigpipe) {
  test::TempDir dir;
  const std::string path = dir.Write("run.hbx", Recording());
  const test::ClosedPipeResult killed =
      test::RunProgramIntoClosedPipe(VELMORA_CLI_PATH, {"scan", "--json", path}, false);
  EXPECT_TRUE(WIFSIGNALED(killed.wait_status)) << killed.wait_status;
  if (WIFSIGNALED(killed.wait_status)) {
    EXPECT_EQ(WTERMSIG(killed.wait_status), SIGPIPE);
  }
  EXPECT_EQ(killed.err, "");

  // With SIGPIPE ignored by the caller a write fails with EPIPE: still a
  // closed pipe, no error of the tool.
  const test::ClosedPipeResult ignored =
      test::RunProgramIntoClosedPipe(VELMORA_CLI_PATH, {"scan", "--json", path}, true);
  ASSERT_TRUE(WIFEXITED(ignored.wait_status)) << ignored.wait_status;
  EXPECT_EQ(WEXITSTATUS(ignored.wait_status), 0);
  EXPECT_EQ(ignored.err, "");
}

TEST(OutputVersion, PrintsTheProjectVersion) {
  const test::CommandResult r = RunProgram(VELMORA_CLI_PATH, {"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string("velmora-cli ") + VELMORA_VERSION + "\n");
  EXPECT_EQ(r.err, "");
  // The version of the project's CMakeLists.txt: digits and dots.
  const std::string version = VELMORA_VERSION;
  ASSERT_FALSE(version.empty());
  EXPECT_EQ(version.find_first_not_of("0123456789."), std::string::npos) << version;
}

}  // namespace
}  // namespace velmora
