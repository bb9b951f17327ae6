// velmora-cli as a real process that is killed, interrupted, limited and
// raced: whatever happens to it, a converted file that was there stays
// whole, and every failure is reported.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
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

Bytes Recording(int profiles, std::uint32_t seed = 1) {
  return test::PlainRecording(profiles, seed);
}

// A velmora-cli started in the background, its output going to files in
// `io`, optionally under a file size limit.
class Child {
 public:
  Child(const std::vector<std::string>& args, const fs::path& io,
        std::optional<rlim_t> file_size_limit = std::nullopt)
      : out_(io / "stdout"),
        err_(io / "stderr"),
        program_(VELMORA_CLI_PATH, args, Streams(out_, err_), [file_size_limit] {
          if (!file_size_limit) return;
          const rlimit limit{*file_size_limit, *file_size_limit};
          ::setrlimit(RLIMIT_FSIZE, &limit);
        }) {}

  void Signal(int number) const { program_.Signal(number); }
  int Wait() { return program_.Wait(); }
  std::string Err() const { return test::ReadFileText(err_); }
  std::string Out() const { return test::ReadFileText(out_); }

 private:
  static test::ChildStreams Streams(const fs::path& out, const fs::path& err) {
    test::ChildStreams streams;
    streams.out = out.string();
    streams.err = err.string();
    return streams;
  }

  fs::path out_, err_;
  test::ChildProgram program_;
};

// Files in the folder other than the given ones.
std::vector<std::string> Others(const fs::path& folder, const std::vector<std::string>& known) {
  std::vector<std::string> others;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (std::find(known.begin(), known.end(), name) == known.end()) others.push_back(name);
  }
  return others;
}

// Waits until a file other than the known ones holds bytes: the output
// being written.
bool WaitForPartialOutput(const fs::path& folder, const std::vector<std::string>& known) {
  for (int i = 0; i < 1000; ++i) {
    for (const std::string& name : Others(folder, known)) {
      std::error_code error;
      if (fs::file_size(folder / name, error) > 0 && !error) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A large conversion is stopped in its middle: its recording arrives
// through a pipe that the test fills up to two thirds, so the child is
// surely inside the conversion, with output on the disk, when it is hit.
TEST(ConvertProcess, KilledOrInterruptedInTheMiddleLeavesTheOldFile) {
  const Bytes recording = Recording(30000);
  for (const int number : {SIGKILL, SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(number));
    test::TempDir dir, io;
    const fs::path pipe = dir.path() / "big.hbx";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const Bytes old_output = Recording(3, 7);
    dir.Write("big.adp", old_output);
    // Held open for writing, so the child never sees the end of the pipe.
    const int writer = ::open(pipe.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);

    // One signal with --json, whose document says the batch was stopped.
    const bool json = number == SIGTERM;
    std::vector<std::string> args = {"convert", "--overwrite", pipe.string()};
    if (json) args.insert(args.begin() + 1, "--json");
    Child child(args, io.path());
    const std::size_t part = recording.size() * 2 / 3;
    ASSERT_EQ(::write(writer, recording.data(), part), static_cast<::ssize_t>(part));
    ASSERT_TRUE(WaitForPartialOutput(dir.path(), {"big.hbx", "big.adp"}));
    child.Signal(number);
    const int status = child.Wait();
    ::close(writer);

    EXPECT_EQ(test::ReadFileBytes(dir.path() / "big.adp"), old_output);
    if (number == SIGKILL) {
      EXPECT_TRUE(WIFSIGNALED(status));
      continue;  // at most the temporary file is left
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + number);
    EXPECT_EQ(child.Err(),
              "Interrupted: " + (dir.path() / "big.adp").string() + " left unchanged\n");
    if (json) {
      const std::string out = child.Out();
      EXPECT_TRUE(out.starts_with("{\"order\":[\"" + pipe.string() + "\"],")) << out;
      EXPECT_TRUE(
          out.ends_with(",\"completed\":false,\"MeasurementCount\":0,"
                        "\"ChecksumErrorCount\":0,\"FilesConverted\":0,"
                        "\"OutputPath\":\"\",\"MeasurementsText\":\"\","
                        "\"ChecksumErrorsText\":\"\",\"stopped\":true,"
                        "\"left_unchanged\":\"" +
                        (dir.path() / "big.adp").string() + "\"}\n"))
          << out;
    } else {
      EXPECT_EQ(child.Out(), "");
    }
    EXPECT_EQ(Others(dir.path(), {"big.hbx", "big.adp"}), std::vector<std::string>{});
  }
}

// A killed run of several jobs leaves its temporary files: the next run
// that writes into the folder names them once they are a minute old, and
// removes them when asked.
TEST(ConvertProcess, TheTemporaryFilesOfAKilledRunAreNamedByTheNext) {
  test::TempDir dir, io;
  const Bytes recording = Recording(30000);
  const fs::path pipe = dir.path() / "big.hbx";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string small = dir.Write("small.hbx", Recording(40));
  const int writer = ::open(pipe.c_str(), O_RDWR);
  ASSERT_GE(writer, 0);
  Child child({"convert", "--jobs", "8", small, pipe.string()}, io.path());
  const std::size_t part = recording.size() * 2 / 3;
  ASSERT_EQ(::write(writer, recording.data(), part), static_cast<::ssize_t>(part));
  ASSERT_TRUE(WaitForPartialOutput(dir.path(), {"big.hbx", "small.hbx", "small.adp"}));
  child.Signal(SIGKILL);
  child.Wait();
  ::close(writer);
  fs::remove(pipe);
  std::vector<std::string> left = Others(dir.path(), {"big.hbx", "small.hbx", "small.adp"});
  std::sort(left.begin(), left.end());
  ASSERT_FALSE(left.empty());

  // Under a minute old it may be a writer's at work: not a word.
  const std::vector<std::string> args = {"convert", "--overwrite", small};
  const test::CommandResult fresh = test::RunProgram(VELMORA_CLI_PATH, args);
  EXPECT_EQ(fresh.status, 0);
  EXPECT_EQ(fresh.err, "");

  std::string listed, removed;
  for (const std::string& name : left) {
    const fs::path path = dir.path() / name;
    const std::uintmax_t size = fs::file_size(path);
    const std::string mb = std::to_string(std::max<std::uintmax_t>(1, (size + 500000) / 1000000));
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes(2));
    listed += "left by an interrupted run: " + path.string() + " (" + mb +
              " MB); remove them or run with --clean-temporary\n";
    removed += "removed, left by an interrupted run: " + path.string() + " (" + mb + " MB)\n";
  }
  const test::CommandResult named = test::RunProgram(VELMORA_CLI_PATH, args);
  EXPECT_EQ(named.status, 0);
  EXPECT_EQ(named.out, fresh.out);
  EXPECT_EQ(named.err, listed);
  std::vector<std::string> still = Others(dir.path(), {"small.hbx", "small.adp"});
  std::sort(still.begin(), still.end());
  EXPECT_EQ(still, left);

  const test::CommandResult cleaned =
      test::RunProgram(VELMORA_CLI_PATH, {"convert", "--overwrite", "--clean-temporary", small});
  EXPECT_EQ(cleaned.status, 0);
  EXPECT_EQ(cleaned.out, fresh.out);
  EXPECT_EQ(cleaned.err, removed);
  EXPECT_EQ(Others(dir.path(), {"small.hbx", "small.adp"}), std::vector<std::string>{});
}

// A write that the system refuses (here the file size limit of the
// process) is reported, and the old file stays.
TEST(ConvertProcess, AFailingWriteIsReportedAndKeepsTheOldFile) {
  test::TempDir dir, io;
  const std::string input = dir.Write("run.hbx", Recording(2000));
  const Bytes old_output = Recording(3, 7);
  dir.Write("run.adp", old_output);
  for (const bool append : {false, true}) {
    SCOPED_TRACE(append ? "append" : "separate");
    std::vector<std::string> args = {"convert", "--overwrite"};
    if (append) args.push_back("--append");
    args.push_back(input);
    Child child(args, io.path(), 64 * 1024);
    const int status = child.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(child.Err(), "Unable to write:\n" + (dir.path() / "run.adp").string() + "\n");
    EXPECT_EQ(test::ReadFileBytes(dir.path() / "run.adp"), old_output);
    EXPECT_EQ(Others(dir.path(), {"run.hbx", "run.adp"}), std::vector<std::string>{});
    // Nothing was committed: the counters say so.
    EXPECT_EQ(child.Out(), "Measurements:  0\nChecksum errors:  0\n");
  }
}

// Two processes writing the same converted file: each writes its own
// temporary file, so the name ends up holding one of the two outputs whole.
TEST(ConvertProcess, TwoWritersLeaveOneCompleteOutput) {
  test::TempDir dir, io_a, io_b, reference;
  const Bytes first = Recording(15000, 1);
  const Bytes second = Recording(15000, 1000);
  const std::string a = dir.Write("x.hbx", first);
  const std::string b = dir.Write("x.hbz", second);
  // What each writes alone.
  const std::string ref_a = reference.Write("a.hbx", first);
  const std::string ref_b = reference.Write("b.hbz", second);
  ASSERT_EQ(test::RunProgram(VELMORA_CLI_PATH, {"convert", ref_a}).status, 0);
  ASSERT_EQ(test::RunProgram(VELMORA_CLI_PATH, {"convert", ref_b}).status, 0);
  const Bytes out_a = test::ReadFileBytes(reference.path() / "a.adp");
  const Bytes out_b = test::ReadFileBytes(reference.path() / "b.adp");
  ASSERT_NE(out_a, out_b);

  for (int round = 0; round < 3; ++round) {
    Child one({"convert", "--overwrite", a}, io_a.path());
    Child two({"convert", "--overwrite", b}, io_b.path());
    const int status_one = one.Wait();
    const int status_two = two.Wait();
    EXPECT_TRUE(WIFEXITED(status_one) && WEXITSTATUS(status_one) == 0) << one.Err();
    EXPECT_TRUE(WIFEXITED(status_two) && WEXITSTATUS(status_two) == 0) << two.Err();
    const Bytes result = test::ReadFileBytes(dir.path() / "x.adp");
    EXPECT_TRUE(result == out_a || result == out_b) << "a mixed or torn output, round " << round;
    EXPECT_EQ(Others(dir.path(), {"x.hbx", "x.hbz", "x.adp"}), std::vector<std::string>{});
  }
}

// What the terminal is told beyond the dialog's texts: why a file cannot
// be opened or read, and which file a declined question kept.
TEST(ConvertProcess, ReasonsAndKeptFilesOnStandardError) {
  test::TempDir dir;
  const std::string missing = (dir.path() / "missing.hbx").string();
  const test::CommandResult gone = test::RunProgram(VELMORA_CLI_PATH, {"convert", missing});
  EXPECT_EQ(gone.status, 1);
  EXPECT_EQ(gone.err, "Unable to open:\n" + missing + ": No such file or directory\n");

  fs::create_directory(dir.path() / "folder.hbx");
  const std::string folder = (dir.path() / "folder.hbx").string();
  const test::CommandResult json =
      test::RunProgram(VELMORA_CLI_PATH, {"convert", "--json", folder});
  EXPECT_EQ(json.err, "Unable to open:\n" + folder + ": Is a directory\n");
  EXPECT_NE(json.out.find("\"messages\":[\"Unable to open:\\r" + folder + "\"]"), std::string::npos)
      << json.out;

  const std::string input = dir.Write("run.hbx", Recording(2));
  dir.Write("run.adp", {1, 2, 3});
  const std::string output = (dir.path() / "run.adp").string();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"convert", input},
        std::vector<std::string>{"convert", "--no-overwrite", input}}) {
    const test::CommandResult kept = test::RunProgram(VELMORA_CLI_PATH, args);
    EXPECT_EQ(kept.status, 1);
    EXPECT_EQ(kept.err, "Kept " + output + ": it already exists; --overwrite replaces it\n");
    EXPECT_EQ(test::ReadFileBytes(output), (Bytes{1, 2, 3}));
  }
}

// A read error is no end of the data: each command that reads a recording
// says so and fails. The process's own memory file gives a real one, since
// reading it at offset 0 fails with EIO.
TEST(ConvertProcess, AReadErrorIsReportedByEveryCommand) {
  test::TempDir dir;
  const fs::path link = dir.path() / "memory.hbx";
  fs::create_symlink("/proc/self/mem", link);
  const std::string reason = ": Input/output error\n";
  const test::CommandResult convert = test::RunProgram(VELMORA_CLI_PATH, {"convert", link});
  EXPECT_EQ(convert.status, 1);
  EXPECT_EQ(convert.err, "Unable to read:\n" + link.string() + reason);
  EXPECT_FALSE(fs::exists(dir.path() / "memory.adp"));
  EXPECT_EQ(Others(dir.path(), {"memory.hbx"}), std::vector<std::string>{});
  for (const char* command : {"scan", "info"}) {
    SCOPED_TRACE(command);
    const test::CommandResult r = test::RunProgram(VELMORA_CLI_PATH, {command, link});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Unable to read:\n" + link.string() + reason), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace velmora
