// How velmora-cli reads its command line before the commands run: a flag
// takes no value, whatever the value says; a mistake names what was meant.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "recording_builder.h"
#include "test_support.h"

namespace velmora {
namespace {

using test::RunProgram;

TEST(CommandLine, AFlagGivenAValueIsAUsageError) {
  test::TempDir dir;
  const std::string recording =
      dir.Write("run.hbx", rec::MakeRecording(2, 3, 20, 0x21, 2).Assemble());
  const std::string nc = (dir.path() / "out.nc").string();
  struct Case {
    std::vector<std::string> before;  // the command and the words before the flag
    std::string word;                 // the flag written with a value
    std::vector<std::string> after;
  };
  const std::vector<std::string> file = {recording};
  const std::vector<Case> cases = {
      {{"convert"}, "--no-checksum=1", file},
      {{"convert"}, "--down=true", file},
      {{"convert"}, "--append=yes", file},
      {{"convert"}, "--overwrite=1", file},
      {{"convert"}, "--overwrite=0", file},
      {{"convert"}, "--no-overwrite=1", file},
      {{"convert"}, "--keep-order=1", file},
      {{"convert"}, "--json=yes", file},
      {{"convert"}, "--json=", file},
      {{"scan"}, "--json=true", file},
      {{"scan"}, "--json=false", file},
      {{"scan"}, "--no-checksum=1", file},
      {{"verify"}, "--json=x", file},
      {{"dump"}, "--json=1", file},
      {{"dump"}, "--csv=1", file},
      {{"dump"}, "--no-checksum=1", file},
      {{"dump"}, "--down=1", file},
      {{"export", "--netcdf", nc}, "--no-checksum=1", file},
      {{"export", "--netcdf", nc}, "--down=1", file},
      {{"info"}, "--json=yes", file},
      {{"plan"}, "--json=1", {}},
      {{"scan"}, "--help=1", file},
      {{}, "--version=1", {}},
      {{}, "--help=0", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.before;
    args.push_back(c.word);
    args.insert(args.end(), c.after.begin(), c.after.end());
    SCOPED_TRACE(testing::PrintToString(args));
    const test::CommandResult r = RunProgram(VELMORA_CLI_PATH, args);
    EXPECT_EQ(r.status, 2);
    const std::string flag = c.word.substr(0, c.word.find('='));
    EXPECT_EQ(r.err.rfind(flag + " takes no value, got " + c.word + "\n", 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");  // --json itself was not given as a flag
  }
  // Refused before anything ran.
  EXPECT_EQ(test::FileNames(dir.path()), std::set<std::string>{"run.hbx"});
}

TEST(CommandLine, ValuesThatBelongToOptionsOrFilesStay) {
  test::TempDir dir;
  const std::string recording =
      dir.Write("run.hbx", rec::MakeRecording(2, 3, 20, 0x21, 2).Assemble());
  // An option's value written after "=", and a value that looks like a
  // flag with a value, are no flags.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"convert", "--json", "--jobs=2", "--overwrite", recording},
           {"info", "--json", "--at=2026-03-10T08:00:00", recording},
           {"plan", "--json", "--set=CellCount=3"},
           {"dump", "--json", "--records=0:", recording}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    const test::CommandResult r = RunProgram(VELMORA_CLI_PATH, args);
    EXPECT_EQ(r.status, 0) << r.err;
  }
  // After "--" every word is a file, and a value is read as what its
  // option takes.
  const test::CommandResult file = RunProgram(VELMORA_CLI_PATH, {"scan", "--", "--json=1"});
  EXPECT_EQ(file.status, 1);
  EXPECT_EQ(file.err.rfind("Unable to open:\n--json=1: ", 0), 0u) << file.err;
  const test::CommandResult value = RunProgram(VELMORA_CLI_PATH, {"plan", "--set", "--json=1"});
  EXPECT_EQ(value.status, 2);
  EXPECT_EQ(value.err.rfind("--set: no model field named \"--json\"", 0), 0u) << value.err;
}

// The mistakes a person makes, and what they are told: the nearest command
// or option, or what there is; a value in words. Nothing runs.
TEST(CommandLine, MistakesNameWhatWasMeant) {
  test::TempDir dir;
  const std::string f = dir.Write("run.hbx", rec::MakeRecording(2, 3, 20, 0x21, 2).Assemble());
  const std::string nc = (dir.path() / "out.nc").string();
  const std::string commands = "convert, scan, verify, dump, export, archive, info and plan";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"conver", f}, "Unknown command \"conver\": did you mean `convert`?"},
      {{"sacn", f}, "Unknown command \"sacn\": did you mean `scan`?"},  // two swapped
      {{"VERIFY", f}, "Unknown command \"VERIFY\": did you mean `verify`?"},
      {{"exp", f}, "Unknown command \"exp\": did you mean `export`?"},  // begins one
      {{"frob", f}, "Unknown command \"frob\": the commands are " + commands},
      {{f}, "Unknown command \"" + f + "\": the commands are " + commands},
      {{}, "A command is required; the commands are " + commands},
      {{"convert", "--ovewrite", f},
       "Unknown option \"--ovewrite\" of convert: did you mean `--overwrite`?"},
      {{"convert", "--over", f},
       "Unknown option \"--over\" of convert: did you mean `--overwrite`?"},
      {{"convert", "--no-chksum", f},
       "Unknown option \"--no-chksum\" of convert: did you mean `--no-checksum`?"},
      {{"convert", "--no", f},
       "Unknown option \"--no\" of convert: velmora-cli convert --help lists its options"},
      {{"archive", "--jbos=2", f}, "Unknown option \"--jbos\" of archive: did you mean `--jobs`?"},
      {{"info", f, "--jsn"}, "Unknown option \"--jsn\" of info: did you mean `--json`?"},
      {{"--verison"}, "Unknown option \"--verison\": did you mean `--version`?"},
      {{"--json", "scan", f},
       "Unknown option \"--json\": a command's options follow its name (velmora-cli COMMAND "
       "--json)"},
      {{"--frob"}, "Unknown option \"--frob\": velmora-cli --help lists the commands"},
      // The first mistake of the line is the one reported.
      {{"convert", "--ovewrite", "--down=1", f},
       "Unknown option \"--ovewrite\" of convert: did you mean `--overwrite`?"},
      {{"convert", "--down=1", "--ovewrite", f}, "--down takes no value, got --down=1"},
      // Values in words.
      {{"convert", "--jobs=abc", f}, "--jobs: expected a whole number from 1 to 65536, got 'abc'"},
      {{"convert", "--jobs", "0", f}, "--jobs: expected a whole number from 1 to 65536, got '0'"},
      {{"archive", "--jobs", "65537", f},
       "--jobs: expected a whole number from 1 to 65536, got '65537'"},
      {{"export", "--netcdf", nc, "--deflate-level", "10", f},
       "--deflate-level: expected a whole number from 0 to 9, got '10'"},
      {{"export", "--netcdf", nc, "--chunk-profiles", "1.5", f},
       "--chunk-profiles: expected a whole number from 1 to 65536, got '1.5'"},
      {{"plan", "--family", "two"},
       "--family: expected a whole number from -2147483648 to 2147483647, got 'two'"},
      {{"export", f, "--netcdf"}, "--netcdf: expected a value after it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const test::CommandResult r = RunProgram(VELMORA_CLI_PATH, c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind(c.message + "\n", 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // With --json the document carries the same message.
  const test::CommandResult json = RunProgram(VELMORA_CLI_PATH, {"scan", "--jsn", "--json", f});
  EXPECT_EQ(json.status, 2);
  const std::string message = "Unknown option \\\"--jsn\\\" of scan: did you mean `--json`?";
  EXPECT_EQ(json.out, "{\"messages\":[\"" + message + "\"],\"usage_error\":\"" + message + "\"}\n");
  EXPECT_EQ(test::FileNames(dir.path()), std::set<std::string>{"run.hbx"});
}

// The checked whole numbers take what they took before their message was
// put in words: CLI11's reading, octal and hexadecimal included.
TEST(CommandLine, WholeNumbersTakeWhatTheyTook) {
  test::TempDir dir;
  const std::string empty = dir.path().string();
  for (const std::string text : {"1", "65536", "+3", "010", "0x10", " 7"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(RunProgram(VELMORA_CLI_PATH, {"archive", "--jobs", text, empty}).status, 0);
  }
  for (const std::string text : {"-1", "1.0", "0x", "", "4294967297", "7 "}) {
    SCOPED_TRACE(text);
    const test::CommandResult r = RunProgram(VELMORA_CLI_PATH, {"archive", "--jobs", text, empty});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(
        r.err.rfind("--jobs: expected a whole number from 1 to 65536, got '" + text + "'\n", 0), 0u)
        << r.err;
  }
}

}  // namespace
}  // namespace velmora
