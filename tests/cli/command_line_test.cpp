// How velmora-cli reads its command line before the commands run: a flag
// takes no value, whatever the value says.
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

}  // namespace
}  // namespace velmora
