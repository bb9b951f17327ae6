// velmora-cli export as a real process: whatever stops it, an existing
// file of the output's name stays as it was and no temporary file is left;
// every refusal is said and never ends with status 0.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "recording_builder.h"
#include "test_support.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using rec::Bytes;

Bytes Recording(int profiles, std::int32_t cells = 20) {
  return rec::MakeRecording(2, 3, cells, 0x21, profiles).Assemble();
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

const Bytes kOldOutput = {'o', 'l', 'd'};

// Refusals before anything is written: the old file stays, nothing else
// appears, and standard error says why.
TEST(ExportCommand, RefusalsWriteNothing) {
  test::TempDir dir;
  const std::string a = dir.Write("a.hbx", Recording(5));
  const std::string narrow = dir.Write("n.hbx", Recording(5, 12));
  const std::string out = dir.Write("out.nc", kOldOutput);
  ASSERT_EQ(test::RunProgram(VELMORA_CLI_PATH, {"convert", narrow}).status, 0);
  const std::string narrow_adp = (dir.path() / "n.adp").string();
  const std::string missing = (dir.path() / "missing.adp").string();
  const std::string kept = "Nothing written: " + out + " left unchanged\n";
  const std::string mismatch = "Unable to append file.\nNumber of cells or beams differ.\n";
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::string out;
    std::string err;
  } cases[] = {
      {"recordings of other cells", {a, narrow}, out, mismatch + kept},
      {"a converted file of other cells", {a, narrow_adp}, out, mismatch + kept},
      {"an input that does not exist",
       {a, missing},
       out,
       "Unable to open:\n" + missing + ": No such file or directory\n" + kept},
      {"the output given as input",
       {out},
       out,
       "Input and output are the same file:\n" + out + "\n" + kept},
  };
  const std::vector<std::string> before = Names(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"export", "--netcdf", c.out};
    args.insert(args.end(), c.files.begin(), c.files.end());
    const test::CommandResult r = test::RunProgram(VELMORA_CLI_PATH, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(test::ReadFileBytes(out), kOldOutput);
    EXPECT_EQ(Names(dir.path()), before);
  }
}

// Metadata that cannot be taken is a usage error that names the key and
// what was expected; the old file stays and nothing else appears.
TEST(ExportCommand, BadMetadataWritesNothing) {
  test::TempDir dir;
  const std::string a = dir.Write("a.hbx", Recording(5));
  const std::string out = dir.Write("out.nc", kOldOutput);
  const std::string missing = (dir.path() / "missing.json").string();
  struct Case {
    std::string json;  // the metadata file, or "" for --attribute alone
    std::vector<std::string> attributes;
    std::string err;  // after "--metadata FILE: " for a file
  } cases[] = {
      {"[1, 2]", {}, "expected a JSON object"},
      {"{\"global\": {\"title\": \"x\"", {}, "not JSON: "},
      {"", {}, "not JSON: "},
      {R"({"globals": {}})",
       {},
       R"("globals": unknown key (expected global, position, variables))"},
      {R"({"global": []})", {}, "global: expected an object of attributes"},
      {R"({"global": {"title": {"a": 1}}})",
       {},
       "global.title: expected text, a number or a list of numbers"},
      {R"({"global": {"keywords": ["a", "b"]}})",
       {},
       "global.keywords: expected text, a number or a list of numbers"},
      {R"({"global": {"flag": true}})",
       {},
       "global.flag: expected text, a number or a list of numbers"},
      {R"({"global": {"Conventions": "CF-1.6"}})",
       {},
       "global.Conventions: set by the export, not by metadata"},
      {R"({"global": {"date_created": "today"}})",
       {},
       "global.date_created: set by the export, not by metadata"},
      {R"({"global": {"my title": "x"}})",
       {},
       "global.my title: expected an attribute name (a letter, then letters, digits or _.-+@)"},
      {R"({"position": {"latitude": 91, "longitude": 0}})",
       {},
       "position.latitude: expected a number from -90 to 90"},
      {R"({"position": {"latitude": "54N", "longitude": 0}})",
       {},
       "position.latitude: expected a number from -90 to 90"},
      {R"({"position": {"latitude": 54}})", {}, "position.longitude: missing"},
      {R"({"position": {"latitude": 54, "longitude": 7, "depth": 3}})",
       {},
       "position.depth: unknown key (expected latitude, longitude, instrument_depth)"},
      {R"({"position": {"latitude": 54, "longitude": 7, "instrument_depth": -1}})",
       {},
       "position.instrument_depth: expected a number from 0 to 12000"},
      {R"({"variables": {"speed": {"units": "m s-1"}}})",
       {},
       "variables.speed: the file has no such variable"},
      {R"({"variables": {"depth": {"units": "m"}}})",
       {},
       "variables.depth: the file has no such variable"},
      {R"({"variables": {"velocity": {"_FillValue": 0}}})",
       {},
       "variables.velocity._FillValue: set by the export, not by metadata"},
      {R"({"variables": {"velocity": {"coordinates": "x"}}})",
       {},
       "variables.velocity.coordinates: set by the export, not by metadata"},
      {R"({"variables": {"time": {"units": "days since 2000-01-01"}}})",
       {},
       "variables.time.units: set by the export, not by metadata"},
      {R"({"variables": {"velocity": "mm s-1"}})",
       {},
       "variables.velocity: expected an object of attributes"},
      {"", {"title"}, R"("title": expected NAME=VALUE)"},
      {"", {"=x"}, R"("": expected an attribute name (a letter, then letters, digits or _.-+@))"},
      {"", {"history=mine"}, R"("history": set by the export, not by metadata)"},
      {"{}", {"title=ok", "source=mine"}, R"("source": set by the export, not by metadata)"},
  };
  const std::vector<std::string> before = Names(dir.path());
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json + " " + (c.attributes.empty() ? "" : c.attributes.back()));
    std::vector<std::string> args = {"export", "--netcdf", out};
    std::string expected = "--attribute " + c.err;
    std::string file;
    if (!c.json.empty() || c.attributes.empty()) {
      file = dir.Write("m" + std::to_string(n++) + ".json", Bytes(c.json.begin(), c.json.end()));
      args.insert(args.end(), {"--metadata", file});
      if (c.attributes.size() < 2) expected = "--metadata " + file + ": " + c.err;
    }
    for (const std::string& attribute : c.attributes)
      args.insert(args.end(), {"--attribute", attribute});
    args.push_back(a);
    const test::CommandResult r = test::RunProgram(VELMORA_CLI_PATH, args);
    EXPECT_EQ(r.status, 2);
    if (c.err.starts_with("not JSON: ")) {
      EXPECT_TRUE(r.err.starts_with(expected)) << r.err;
    } else {
      EXPECT_EQ(r.err, expected + "\n");
    }
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(test::ReadFileBytes(out), kOldOutput);
    if (!file.empty()) fs::remove(file);
    EXPECT_EQ(Names(dir.path()), before);
  }
  const test::CommandResult r =
      test::RunProgram(VELMORA_CLI_PATH, {"export", "--netcdf", out, "--metadata", missing, a});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "--metadata " + missing + ": No such file or directory\n");
  EXPECT_EQ(test::ReadFileBytes(out), kOldOutput);
}

TEST(ExportCommand, UsageErrors) {
  test::TempDir dir;
  const std::string a = dir.Write("a.hbx", Recording(1));
  std::vector<std::string> too_many = {"export", "--netcdf", (dir.path() / "o.nc").string()};
  for (int i = 0; i < 65; ++i) too_many.push_back(a);
  const std::vector<std::vector<std::string>> cases = {
      {"export", a},
      {"export", "--netcdf", "o.nc"},
      {"export", "--netcdf", "o.nc", "--deflate-level", "10", a},
      {"export", "--netcdf", "o.nc", "--chunk-profiles", "0", a},
      too_many,
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.size() > 8 ? "65 recordings" : args.back());
    const test::CommandResult r = test::RunProgram(VELMORA_CLI_PATH, args);
    EXPECT_EQ(r.status, 2);
    if (args.size() > 8) {
      EXPECT_EQ(r.err, "At most 64 recordings are converted in one batch.\n");
    }
  }
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"a.hbx"});
}

// The output's name is replaced, never written through: a link stays the
// target's, and a replaced file keeps its permission bits.
TEST(ExportCommand, ReplacesTheNameNotTheLinkTarget) {
  test::TempDir dir;
  const std::string a = dir.Write("a.hbx", Recording(5));
  const std::string target = dir.Write("target", kOldOutput);
  const fs::path link = dir.path() / "link.nc";
  fs::create_symlink(target, link);
  const std::string plain = dir.Write("plain.nc", kOldOutput);
  ASSERT_EQ(::chmod(plain.c_str(), 0640), 0);
  for (const std::string& out : {link.string(), plain}) {
    const test::CommandResult r =
        test::RunProgram(VELMORA_CLI_PATH, {"export", "--netcdf", out, a});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, out + "\nProfiles:  5\n");
  }
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_EQ(test::ReadFileBytes(target), kOldOutput);
  struct stat info {};
  ASSERT_EQ(::stat(plain.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(test::ReadFileText(plain).substr(1, 3), "HDF");
}

// A write the system refuses (the file size limit) is reported and the old
// file stays.
TEST(ExportCommand, AFailingWriteKeepsTheOldFile) {
  test::TempDir dir, io;
  const std::string a = dir.Write("a.hbx", Recording(20000));
  const std::string out = dir.Write("out.nc", kOldOutput);
  test::ChildStreams streams;
  streams.err = (io.path() / "err").string();
  test::ChildProgram child(VELMORA_CLI_PATH, {"export", "--netcdf", out, a}, streams, [] {
    const rlimit limit{64 * 1024, 64 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  });
  EXPECT_EQ(test::ExitStatus(child.Wait()), 1);
  const std::string err = test::ReadFileText(io.path() / "err");
  EXPECT_EQ(err.rfind("Unable to write:\n" + out, 0), 0u) << err;
  EXPECT_NE(err.find("Nothing written: " + out + " left unchanged\n"), std::string::npos);
  EXPECT_EQ(test::ReadFileBytes(out), kOldOutput);
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"a.hbx", "out.nc"}));
}

// Waits until a hidden temporary file holds bytes: the export has begun.
bool WaitForTemporary(const fs::path& folder) {
  for (int i = 0; i < 1000; ++i) {
    for (const std::string& name : Names(folder)) {
      std::error_code error;
      if (name[0] == '.' && fs::file_size(folder / name, error) > 0 && !error) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Stopped while a recording still arrives through a pipe (held open, so
// the end never comes): the temporary file goes, the old file stays.
TEST(ExportCommand, InterruptedInTheMiddleLeavesTheOldFile) {
  const Bytes recording = Recording(30000);
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(number));
    test::TempDir dir, io;
    const fs::path pipe = dir.path() / "big.hbx";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string out = dir.Write("big.nc", kOldOutput);
    const int writer = ::open(pipe.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    test::ChildStreams streams;
    streams.out = (io.path() / "out").string();
    streams.err = (io.path() / "err").string();
    test::ChildProgram child(VELMORA_CLI_PATH, {"export", "--netcdf", out, pipe.string()}, streams);
    const std::size_t part = recording.size() * 2 / 3;
    ASSERT_EQ(::write(writer, recording.data(), part), static_cast<::ssize_t>(part));
    ASSERT_TRUE(WaitForTemporary(dir.path()));
    child.Signal(number);
    const int status = child.Wait();
    ::close(writer);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + number);
    EXPECT_EQ(test::ReadFileText(io.path() / "err"), "Interrupted: " + out + " left unchanged\n");
    EXPECT_EQ(test::ReadFileText(io.path() / "out"), "");
    EXPECT_EQ(test::ReadFileBytes(out), kOldOutput);
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"big.hbx", "big.nc"}));
  }
}

// velmora-cli run by strace with `signal` put in at the `when`th call, in
// the main thread, of the system calls `calls` names; the call itself still
// runs. Nothing when strace is missing or may not trace here.
// Runs velmora-cli under strace, which does `what` ("signal=N",
// "error=EIO") at the when-th of `calls`.
std::optional<test::CommandResult> RunWithInjection(const std::string& calls, int when,
                                                    const std::string& what,
                                                    const std::vector<std::string>& args) {
  static const bool can_trace =
      test::RunProgram("/usr/bin/env", {"strace", "-f", "-qq", "-o", "/dev/null", "true"}).status ==
      0;
  if (!can_trace) return std::nullopt;
  // A leak check cannot run under a tracer.
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::vector<std::string> command = {
      "strace",
      "-f",
      "-qq",
      "-o",
      "/dev/null",
      "-E",
      std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") + ":detect_leaks=0",
      "-e",
      "inject=" + calls + ":" + what + ":when=" + std::to_string(when),
      VELMORA_CLI_PATH};
  command.insert(command.end(), args.begin(), args.end());
  return test::RunProgram("/usr/bin/env", command);
}

// A stop that comes once the commit has begun (while the file is synced,
// at the rename, while the folder is synced) finds the output replaced:
// the export reports it written, and exits as if no signal had come.
TEST(ExportCommand, AStopDuringTheCommitReportsTheFileWritten) {
  test::TempDir dir;
  const std::string a = dir.Write("a.hbx", Recording(5));
  const struct {
    const char* name;
    const char* calls;
    int when;
  } steps[] = {
      {"sync of the file", "fsync", 1},
      {"rename", "/^rename", 1},
      {"sync of the folder", "fsync", 2},
  };
  for (const auto& step : steps) {
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(step.name) + ", " + strsignal(number));
      const std::string out = dir.Write("out.nc", kOldOutput);
      const std::optional<test::CommandResult> r =
          RunWithInjection(step.calls, step.when, "signal=" + std::to_string(number),
                           {"export", "--netcdf", out, a});
      if (!r) GTEST_SKIP() << "strace cannot trace here";
      EXPECT_EQ(r->status, 0);
      EXPECT_EQ(r->err, "");
      EXPECT_EQ(r->out, out + "\nProfiles:  5\n");
      EXPECT_EQ(test::ReadFileText(out).substr(1, 3), "HDF");
      EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"a.hbx", "out.nc"}));
    }
  }
}

// A failed sync of the folder comes after the rename: the failure is
// reported, and the output is not said to be left unchanged, for it was
// replaced.
TEST(ExportCommand, AFolderSyncFailureAfterTheRenameIsNotNothingWritten) {
  test::TempDir dir;
  const std::string a = dir.Write("a.hbx", Recording(5));
  const std::string out = dir.Write("out.nc", kOldOutput);
  const std::optional<test::CommandResult> r =
      RunWithInjection("fsync", 2, "error=EIO", {"export", "--netcdf", out, a});
  if (!r) GTEST_SKIP() << "strace cannot trace here";
  EXPECT_EQ(r->status, 1);
  EXPECT_EQ(r->err, "Unable to write:\n" + out + ": Input/output error\n");
  EXPECT_EQ(r->out, "");
  EXPECT_EQ(test::ReadFileText(out).substr(1, 3), "HDF");
}

// A pipe is read once: its B and C are checked as it arrives, and a
// mismatch found there still leaves nothing, after the profiles of the
// first input were written.
TEST(ExportCommand, APipeOfOtherCellsIsRefusedAsItIsRead) {
  test::TempDir dir, io;
  const std::string a = dir.Write("a.hbx", Recording(5));
  // More than the reader's first block and less than the pipe holds.
  const std::string narrow = dir.Write("n.hbx", Recording(200, 12));
  ASSERT_EQ(test::RunProgram(VELMORA_CLI_PATH, {"convert", narrow}).status, 0);
  const Bytes converted = test::ReadFileBytes(dir.path() / "n.adp");
  ASSERT_GT(converted.size(), 32u << 10);
  ASSERT_LT(converted.size(), 64u << 10);
  const std::string out = dir.Write("out.nc", kOldOutput);
  const fs::path pipe = dir.path() / "p.adp";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const int writer = ::open(pipe.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  test::ChildStreams streams;
  streams.err = (io.path() / "err").string();
  test::ChildProgram child(VELMORA_CLI_PATH, {"export", "--netcdf", out, a, pipe.string()},
                           streams);
  ASSERT_EQ(::write(writer, converted.data(), converted.size()),
            static_cast<::ssize_t>(converted.size()));
  // Held open until the end, so the bytes wait in the pipe until they are
  // read; the end never comes, and the headers alone refuse the file.
  EXPECT_EQ(test::ExitStatus(child.Wait()), 1);
  ::close(writer);
  EXPECT_EQ(test::ReadFileText(io.path() / "err"),
            "Unable to append file.\nNumber of cells or beams differ.\nNothing written: " + out +
                " left unchanged\n");
  EXPECT_EQ(test::ReadFileBytes(out), kOldOutput);
  EXPECT_EQ(Names(dir.path()),
            (std::vector<std::string>{"a.hbx", "n.adp", "n.hbx", "out.nc", "p.adp"}));
}

}  // namespace
}  // namespace velmora
