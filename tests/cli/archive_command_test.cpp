// velmora-cli archive over real folder trees: what it converts, skips and
// reports, that each output is the one `convert FILE` writes alone, and
// that a stopped or killed run, run again, completes the archive.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "convert/converter.h"
#include "platform/file_system.h"
#include "recording_builder.h"
#include "test_support.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using rec::Bytes;

// The profile count comes back as the report's measurements, so a test can add them up. A damaged
// recording still converts and counts all its profiles, but reports one checksum error.
Bytes Recording(int profiles, std::uint32_t seed = 1, bool damaged = false) {
  return test::PlainRecording(profiles, seed, damaged);
}

// An existing file of that name is replaced. The stream closes on return, so a program started
// afterwards finds the bytes in the file.
void Put(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

test::CommandResult Archive(std::vector<std::string> args) {
  args.insert(args.begin(), "archive");
  return test::RunProgram(VELMORA_CLI_PATH, args);
}

// The newline that ends the text adds no empty line: "a\nb\n" gives two entries. The size checks
// on JSON reports rely on this, counting one line per recording and one for the summary.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The report without what differs between runs: the time taken.
std::string WithoutTime(const std::string& report) {
  // The match runs up to and including the next comma, so the field goes as a whole and its
  // neighbours stay as they are.
  return std::regex_replace(report, std::regex("\"seconds\":[^,]*,"), "");
}

// What `velmora-cli convert FILE` writes for these bytes under this name,
// converted alone in a folder of its own.
Bytes ConvertedAlone(const Bytes& recording, const std::string& name) {
  // The bytes are read into the returned value while the folder still exists. Callers pass the
  // bare file name, so the result depends on the recording and its name but not on its place in a
  // tree.
  test::TempDir dir;
  const std::string path = dir.Write(name, recording);
  test::RunProgram(VELMORA_CLI_PATH, {"convert", path});
  return test::ReadFileBytes(OutputPathFor(path));
}

// Every file below a folder, by its path relative to it, with its bytes.
std::map<std::string, Bytes> Tree(const fs::path& root) {
  // The map is ordered by path, so two trees compare with == whatever order the iterator took.
  // Folders get no entry, but hidden files do: the test of stopped runs counts a leftover
  // temporary this way.
  std::map<std::string, Bytes> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      files[entry.path().lexically_relative(root).string()] = test::ReadFileBytes(entry.path());
    }
  }
  return files;
}

TEST(ArchiveCommand, WalksATreeAndConvertsEachRecordingAlone) {
  test::TempDir dir;
  const fs::path tree = dir.path() / "tree";
  // Name, bytes: each converted as `convert` converts it by itself.
  const std::vector<std::pair<std::string, Bytes>> recordings = {
      {"a/b/deep.hbx", Recording(6, 3)},
      {"a/first.hby", Recording(4, 1)},
      {"a/UPPER.HBZ", Recording(5, 2)},
      {"damaged.hbx", Recording(7, 4, true)},
      // A folder named like a recording is walked; what it holds counts by
      // its own name.
      {"old.hbx/inner.hbz", Recording(3, 5)},
  };
  for (const auto& [name, bytes] : recordings) Put(tree / name, bytes);
  // Neither this file nor the .adp below is a recording by its extension, so both must be missing
  // from the report, even from its count of files found.
  Put(tree / "old.hbx" / "notes.txt", {1, 2, 3});
  Put(tree / "readme.adp", {4});
  // Links are not followed, to recordings or to folders.
  fs::create_symlink(tree / "a" / "first.hby", tree / "link.hbx");
  fs::create_symlink(tree / "a", tree / "linked.hbx");
  // Found in a folder, a pipe is not read: it could wait for ever.
  ASSERT_EQ(::mkfifo((tree / "pipe.hbx").c_str(), 0600), 0);

  // Three jobs may finish in any order, yet the lines are expected in path order. With --json
  // there is one line for each of the five recordings, one for the pipe and one for the summary:
  // seven.
  const test::CommandResult run = Archive({"--json", "--jobs", "3", tree.string()});
  // The pipe alone makes the status 1; a checksum error in a converted recording does not count as
  // a failure.
  EXPECT_EQ(run.status, 1);
  const std::string t = tree.string() + "/";
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 7u) << run.out;
  // Names sort by character code, capitals before small letters, so a/UPPER.HBZ comes before
  // a/b/deep.hbx.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"a/UPPER.HBZ", "converted"},       {"a/b/deep.hbx", "converted"},
      {"a/first.hby", "converted"},       {"damaged.hbx", "converted"},
      {"old.hbx/inner.hbz", "converted"}, {"pipe.hbx", "failed"},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& [name, status] = expected[i];
    EXPECT_NE(lines[i].find("{\"path\":\"" + t + name + "\",\"output\":\"" +
                            OutputPathFor(t + name) + "\",\"status\":\"" + status + "\""),
              std::string::npos)
        << lines[i];
  }
  EXPECT_NE(lines[3].find("\"checksum_errors\":1,"), std::string::npos) << lines[3];
  // The message parts its text from the path with a carriage return, which JSON shows as the two
  // characters \r. On the error stream the same message has a newline there.
  EXPECT_NE(lines[5].find("\"messages\":[\"Not a regular file:\\r" + t + "pipe.hbx\"]"),
            std::string::npos)
      << lines[5];
  // Found is the five recordings and the pipe; links and files with other extensions are left out.
  // The measurements are 6 + 4 + 5 + 7 + 3 = 25, the damaged recording's seven included.
  EXPECT_NE(lines[6].find("{\"summary\":{\"found\":6,\"converted\":5,\"skipped\":0,\"failed\":1,"
                          "\"measurements\":25,\"checksum_errors\":1,"),
            std::string::npos)
      << lines[6];
  EXPECT_NE(run.err.find("Not a regular file:\n" + t + "pipe.hbx\n"), std::string::npos);

  for (const auto& [name, bytes] : recordings) {
    SCOPED_TRACE(name);
    EXPECT_EQ(test::ReadFileBytes(OutputPathFor((tree / name).string())),
              ConvertedAlone(bytes, fs::path(name).filename().string()));
  }
  EXPECT_FALSE(fs::exists(tree / "old.hbx" / "notes.adp"));
  EXPECT_FALSE(fs::exists(tree / "link.adp"));
  EXPECT_FALSE(fs::exists(tree / "a" / "linked.adp"));
}

TEST(ArchiveCommand, ExistingOutputsAreSkippedUnlessReplaced) {
  test::TempDir dir;
  Put(dir.path() / "one.hbx", Recording(3));
  Put(dir.path() / "two.hbx", Recording(4));
  // These two bytes are nothing a conversion would write, so they show whether the output was left
  // alone or replaced.
  Put(dir.path() / "two.adp", {9, 9});
  const std::string one = (dir.path() / "one.adp").string();
  const std::string two = (dir.path() / "two.adp").string();

  test::CommandResult run = Archive({dir.path().string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(test::ReadFileBytes(two), (Bytes{9, 9}));
  EXPECT_EQ(run.err, "Skipped " + (dir.path() / "two.hbx").string() + ": " + two +
                         " already exists; --overwrite replaces it\n");
  // Only the counts are compared; the text from "Measurements" on is cut off.
  EXPECT_EQ(run.out.substr(0, run.out.find("Measurements")),
            "Recordings found:  2\nConverted:  1\nSkipped:  1\nFailed:  0\n");

  // Run again: nothing is missing.
  const Bytes first = test::ReadFileBytes(one);
  // The output of the first run now counts as existing, as two.adp did before, so both recordings
  // are skipped and the status is still 0.
  run = Archive({"--json", dir.path().string()});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("\"converted\":0,\"skipped\":2,"), std::string::npos) << run.out;
  EXPECT_EQ(test::ReadFileBytes(one), first);

  run = Archive({"--overwrite", dir.path().string()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(test::ReadFileBytes(two), ConvertedAlone(Recording(4), "two.hbx"));

  // Not on a pipe unless asked for; cleared at the end.
  EXPECT_EQ(run.err, "");
  run = Archive({"--progress", "--overwrite", dir.path().string()});
  EXPECT_EQ(run.status, 0);
  // The sequence goes back to the start of the line and erases it. Coming last as well, it leaves
  // no progress text on the terminal.
  EXPECT_TRUE(run.err.starts_with("\r\033[K[")) << run.err;
  EXPECT_NE(run.err.find(" MiB ("), std::string::npos) << run.err;
  EXPECT_TRUE(run.err.ends_with("\r\033[K")) << run.err;
}

TEST(ArchiveCommand, FailuresAreReportedWithTheSystemsReasonAndTheRunGoesOn) {
  test::TempDir dir;
  Put(dir.path() / "in" / "good.hbx", Recording(3));
  const std::string missing = (dir.path() / "missing.hbx").string();
  // Its output cannot be created: a folder holds the name.
  Put(dir.path() / "blocked" / "run.hbx", Recording(2));
  fs::create_directories(dir.path() / "blocked" / "run.adp");
  const std::string blocked_output = (dir.path() / "blocked" / "run.adp").string();

  // The report keeps the order of the arguments and does not sort them: missing.hbx has the first
  // line, although "blocked" and "in" come before it by name.
  const test::CommandResult run =
      Archive({"--json", missing, (dir.path() / "blocked").string(), (dir.path() / "in").string()});
  EXPECT_EQ(run.status, 1);
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 4u) << run.out;
  EXPECT_NE(lines[0].find("\"status\":\"failed\""), std::string::npos);
  // In JSON the system's reason stands in an array of its own. On the error stream it follows the
  // path after a colon.
  EXPECT_NE(lines[0].find("\"messages\":[\"Unable to open:\\r" + missing + "\"],\"reasons\":[\"" +
                          std::strerror(ENOENT) + "\"]"),
            std::string::npos)
      << lines[0];
  // The name is skipped as existing: a folder there is an output that exists.
  EXPECT_NE(lines[1].find("\"status\":\"skipped\""), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("\"status\":\"converted\""), std::string::npos) << lines[2];
  EXPECT_NE(lines[3].find("\"failed\":1,"), std::string::npos) << lines[3];
  EXPECT_NE(run.err.find("Unable to open:\n" + missing + ": " + std::strerror(ENOENT)),
            std::string::npos)
      << run.err;
  EXPECT_TRUE(fs::is_directory(blocked_output));

  // An unreadable recording, where permissions stop reads (not as root).
  if (::geteuid() != 0) {
    Put(dir.path() / "locked" / "run.hbx", Recording(2));
    // This replaces the whole mode, so the owner, who runs the test, cannot read the file either.
    fs::permissions(dir.path() / "locked" / "run.hbx", fs::perms::none);
    const test::CommandResult locked = Archive({(dir.path() / "locked").string()});
    EXPECT_EQ(locked.status, 1);
    EXPECT_NE(locked.err.find(std::strerror(EACCES)), std::string::npos) << locked.err;
  }
}

TEST(ArchiveCommand, OutputsBelowToMirrorThePathsAndNeverCollide) {
  test::TempDir dir;
  const fs::path tree = dir.path() / "tree";
  Put(tree / "a" / "x.hbx", Recording(3, 1));
  Put(tree / "b" / "x.hbx", Recording(4, 2));
  const fs::path to = dir.path() / "out";

  // Paths below the output folder are relative to the PATH given. From tree the recordings become
  // a/x.adp and b/x.adp, which keeps the two equal names apart.
  test::CommandResult run = Archive({"--to", to.string(), tree.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Tree(to),
            (std::map<std::string, Bytes>{{"a/x.adp", ConvertedAlone(Recording(3, 1), "x.hbx")},
                                          {"b/x.adp", ConvertedAlone(Recording(4, 2), "x.hbx")}}));
  EXPECT_EQ(Tree(tree).size(), 2u);  // nothing written beside the recordings

  // Below two PATHs, one name: the first keeps the output, the second fails.
  const fs::path flat = dir.path() / "flat";
  // Given a and b themselves, both recordings map to x.adp. The second must fail and not be
  // skipped as existing, since that output belongs to another recording of the same run.
  run = Archive({"--json", "--to", flat.string(), (tree / "a").string(), (tree / "b").string()});
  EXPECT_EQ(run.status, 1);
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[1].find("\"status\":\"failed\",\"measurements\":0,\"checksum_errors\":0,"
                          "\"messages\":[\"Output already written by this batch:\\r" +
                          (flat / "x.adp").string() + "\"]"),
            std::string::npos)
      << lines[1];
  // The two recordings differ in length and seed, so equal bytes prove that the first one's output
  // was not overwritten.
  EXPECT_EQ(test::ReadFileBytes(flat / "x.adp"), ConvertedAlone(Recording(3, 1), "x.hbx"));
}

TEST(ArchiveCommand, TheSameBytesAndReportForEveryNumberOfJobs) {
  test::TempDir dir;
  const fs::path tree = dir.path() / "tree";
  // Lengths run from 2 to 10 profiles, so jobs finish unevenly. Six recordings are damaged:
  // numbers 3, 10, 17, 24, 31 and 38.
  for (int i = 0; i < 40; ++i) {
    Put(tree / std::to_string(i % 4) / ("r" + std::to_string(i) + ".hbx"),
        Recording(2 + i % 9, static_cast<std::uint32_t>(i), i % 7 == 3));
  }
  // Three bytes are no whole recording, yet the run is expected to end with status 0 and to write
  // an output for this file too: 40 + 1 = 41.
  Put(tree / "9" / "bad.hbx", {1, 2, 3});
  std::string first_report;
  std::map<std::string, Bytes> first_outputs;
  for (const char* jobs : {"1", "8"}) {
    SCOPED_TRACE(jobs);
    const fs::path to = dir.path() / (std::string("out") + jobs);
    const test::CommandResult run =
        Archive({"--json", "--jobs", jobs, "--to", to.string(), tree.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    // Each pass writes to its own folder, out1 or out8, and the report names it. One common word
    // in its place lets the two reports be compared.
    const std::string report =
        std::regex_replace(WithoutTime(run.out), std::regex(to.string()), "OUT");
    const std::map<std::string, Bytes> outputs = Tree(to);
    EXPECT_EQ(outputs.size(), 41u);
    // The pass with one job sets the reference, and the pass with eight is held against it.
    if (first_report.empty()) {
      first_report = report;
      first_outputs = outputs;
    } else {
      EXPECT_EQ(report, first_report);
      EXPECT_EQ(outputs, first_outputs);
    }
  }
}

// ncdump of the file without what tells when it was made.
std::string DumpWithoutHistory(const fs::path& file) {
  const test::CommandResult dump = test::RunProgram("/usr/bin/ncdump", {file.string()});
  std::string text;
  for (const std::string& line : Lines(dump.out)) {
    // The opening "netcdf NAME {" line is dropped as well, because ncdump takes the name from the
    // file: "one" in the archive but "export" for the single export.
    if (line.find(":history = ") == std::string::npos &&
        line.find(":date_created = ") == std::string::npos && !line.starts_with("netcdf ")) {
      text += line + "\n";
    }
  }
  return text;
}

TEST(ArchiveCommand, NetcdfWritesWhatExportWritesOfEachRecording) {
  if (!fs::exists("/usr/bin/ncdump")) GTEST_SKIP() << "no ncdump";
  test::TempDir dir;
  const fs::path tree = dir.path() / "tree";
  Put(tree / "a" / "one.hbx", Recording(5, 1));
  Put(tree / "TWO.HBZ", Recording(4, 2, true));
  const fs::path to = dir.path() / "out";
  test::CommandResult run = Archive({"--netcdf", "--to", to.string(), tree.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* name : {"a/one", "TWO"}) {
    SCOPED_TRACE(name);
    const fs::path exported = dir.path() / "export.nc";
    const std::string recording = (tree / name).string() + (name[0] == 'a' ? ".hbx" : ".HBZ");
    ASSERT_EQ(
        test::RunProgram(VELMORA_CLI_PATH, {"export", "--netcdf", exported.string(), recording})
            .status,
        0);
    const std::string dumped = DumpWithoutHistory(to / (std::string(name) + ".nc"));
    // Without this check two failed dumps, both empty, would compare as equal.
    EXPECT_NE(dumped.find("data:"), std::string::npos);
    EXPECT_EQ(dumped, DumpWithoutHistory(exported));
    fs::remove(exported);
  }
  EXPECT_FALSE(fs::exists(to / "TWO.adp"));
  run = Archive({"--netcdf", "--json", "--to", to.string(), tree.string()});
  // With --netcdf the existing output looked for is the .nc file: the folder holds no .adp, and
  // still both recordings are skipped.
  EXPECT_NE(run.out.find("\"converted\":0,\"skipped\":2,"), std::string::npos) << run.out;
}

TEST(ArchiveCommand, ManySmallRecordings) {
  test::TempDir dir;
  const Bytes tiny = Recording(1);
  constexpr int kCount = 10000;
  for (int i = 0; i < kCount; ++i) {
    Put(dir.path() / std::to_string(i % 10) / (std::to_string(i) + ".hbx"), tiny);
  }
  const test::CommandResult run = Archive({"--json", "--jobs", "8", dir.path().string()});
  EXPECT_EQ(run.status, 0);
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), kCount + 1u);
  EXPECT_NE(lines.back().find("\"found\":10000,\"converted\":10000,"), std::string::npos);
  // In walk order: sorted by path.
  EXPECT_NE(lines[0].find("/0/0.hbx\""), std::string::npos) << lines[0];
  // The order is that of text, not of numbers: 10.hbx is followed by 100.hbx, because a dot sorts
  // before a digit, and 20.hbx comes only after the names that begin with 1.
  EXPECT_NE(lines[1].find("/0/10.hbx\""), std::string::npos) << lines[1];
}

// A run stopped in its middle (its recording arrives through a pipe that
// the test fills in part) leaves what it committed, and a run again
// converts just what is missing: the same files as a run never stopped.
TEST(ArchiveCommand, AStoppedOrKilledRunIsCompletedByTheNext) {
  const Bytes big = Recording(30000, 11);
  for (const int number : {SIGINT, SIGKILL}) {
    SCOPED_TRACE(strsignal(number));
    test::TempDir dir;
    const fs::path tree = dir.path() / "tree";
    for (int i = 0; i < 6; ++i) {
      Put(tree / "a" / ("r" + std::to_string(i) + ".hbx"), Recording(3 + i, i));
    }
    const fs::path pipe = dir.path() / "big.hbx";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Opened for writing alone, a pipe waits for a reader, and the program is not started yet. On
    // Linux, opening it for both returns at once.
    const int writer = ::open(pipe.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    const fs::path to = dir.path() / "out";

    test::ChildStreams streams;
    streams.err = (dir.path() / "err").string();
    // One job takes the inputs in order, so the six small recordings are finished before the big
    // one starts. A pipe named as an argument is read, unlike one found in a folder.
    test::ChildProgram child(
        VELMORA_CLI_PATH,
        {"archive", "--jobs", "1", "--to", to.string(), (tree / "a").string(), pipe.string()},
        streams);
    const std::size_t part = big.size() / 2;
    // The program must be running by now: a pipe holds little, so a write of this size returns
    // only once most of it has been read.
    ASSERT_EQ(::write(writer, big.data(), part), static_cast<::ssize_t>(part));
    // The pipe's output is being written once its temporary file holds bytes.
    bool writing = false;
    for (int i = 0; i < 1000 && !writing; ++i) {
      for (const auto& entry : fs::directory_iterator(to)) {
        std::error_code error;
        if (entry.path().filename().string().starts_with(".") && entry.file_size(error) > 0) {
          writing = true;
        }
      }
      if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(writing);
    child.Signal(number);
    // The writing end stays open until the program has ended. Closed earlier, it would give the
    // program an end of file, and half a recording could pass for a whole one.
    const int status = child.Wait();
    ::close(writer);
    EXPECT_EQ(Tree(to).size(), (number == SIGKILL ? 7u : 6u));  // the six, and a temporary
    EXPECT_FALSE(fs::exists(to / "big.adp"));
    if (number == SIGINT) {
      // This is the shell's convention for a program ended by a signal: 128 + 2 = 130.
      EXPECT_EQ(test::ExitStatus(status), 128 + SIGINT);
    } else {
      // A minute later, the next run names what the killed one left.
      for (const auto& entry : fs::directory_iterator(to)) {
        if (entry.path().filename().string().starts_with(".")) {
          // Setting the file's time back two minutes makes it old enough to be named as left over,
          // without a wait in the test.
          fs::last_write_time(entry.path(),
                              fs::file_time_type::clock::now() - std::chrono::minutes(2));
        }
      }
    }

    // The pipe has to go first, since opening it to write would wait for a reader. The file that
    // replaces it has the same path and so the same output, big.adp.
    fs::remove(pipe);
    Put(pipe, big);
    const test::CommandResult rerun =
        Archive({"--json", "--to", to.string(), (tree / "a").string(), pipe.string()});
    EXPECT_EQ(rerun.status, 0) << rerun.err;
    EXPECT_NE(rerun.out.find("\"converted\":1,\"skipped\":6,"), std::string::npos) << rerun.out;
    // Both sides are truth values: the list of leftovers must be non-empty after SIGKILL and empty
    // after SIGINT, where the program removed its temporary itself.
    EXPECT_EQ(rerun.out.find("\"left_temporaries\":[]") == std::string::npos, number == SIGKILL)
        << rerun.out;
    const fs::path whole = dir.path() / "whole";
    Archive({"--to", whole.string(), (tree / "a").string(), pipe.string()});
    std::map<std::string, Bytes> resumed = Tree(to);
    // The rerun names the killed run's temporary but leaves it in place, so it is taken out before
    // the comparison with a run that was never stopped.
    std::erase_if(resumed, [](const auto& file) { return file.first.starts_with("."); });
    EXPECT_EQ(resumed, Tree(whole));
    if (number == SIGKILL) {
      const test::CommandResult clean =
          Archive({"--clean-temporary", "--to", to.string(), pipe.string()});
      EXPECT_EQ(clean.status, 0);
      EXPECT_NE(clean.err.find("removed, left by an interrupted run: " + to.string() + "/."),
                std::string::npos)
          << clean.err;
      // The six small outputs and big.adp remain; before the cleaning the temporary made it eight.
      EXPECT_EQ(Tree(to).size(), 7u);
    }
  }
}

}  // namespace
}  // namespace velmora
