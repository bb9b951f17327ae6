// What a batch guarantees for the files a user has: every output is
// committed whole or not at all, whatever fails and wherever it fails.
// Faults are put into real files on disk, one step at a time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "convert/converter.h"
#include "convert/faulty_output.h"
#include "convert/recording_order.h"
#include "platform/file_system.h"
#include "platform/memory_file_system.h"
#include "platform/stop_signal.h"
#include "recording_builder.h"
#include "test_support.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using rec::Bytes;

Bytes Recording(int profiles, int minute = 0, std::uint16_t cells = 20) {
  rec::Recording r = rec::MakeRecording(2, 3, cells, 0x21, 0);
  for (int i = 0; i < profiles; ++i) {
    rec::ProfileSpec p;
    p.cells = cells;
    p.time = rec::ToBcd(2026, 1, 1, 0, minute + i, 0);
    p.seed = static_cast<std::uint32_t>(minute * 100 + i + 1);
    r.records.push_back(rec::ProfileRecord(p));
  }
  return r.Assemble();
}

enum class Fault { kNone, kWrite, kSync, kRename, kFolderSync, kRead, kReadBlocks };

test::OutputFault OutputFaultOf(Fault f) {
  switch (f) {
    case Fault::kWrite:
      return test::OutputFault::kWrite;
    case Fault::kSync:
      return test::OutputFault::kSync;
    case Fault::kRename:
      return test::OutputFault::kRename;
    case Fault::kFolderSync:
      return test::OutputFault::kFolderSync;
    default:
      return test::OutputFault::kNone;  // the reads fail elsewhere
  }
}

const char* NameOf(Fault f) {
  switch (f) {
    case Fault::kNone:
      return "none";
    case Fault::kWrite:
      return "write";
    case Fault::kSync:
      return "sync";
    case Fault::kRename:
      return "rename";
    case Fault::kFolderSync:
      return "folder sync";
    case Fault::kRead:
      return "read in the records";
    case Fault::kReadBlocks:
      return "read in the blocks";
  }
  return "?";
}

// The machine's files, with one fault put in: at output number `at` (0 for
// the first created), or at the reading of the recording number `at`.
class FaultyFiles final : public FileSystemFilter {
 public:
  FaultyFiles(Fault fault, int at) : FileSystemFilter(LocalFileSystem()), fault_(fault), at_(at) {}

  std::unique_ptr<ByteSource> OpenRead(const std::string& path, int& error) override {
    auto source = Inner().OpenRead(path, error);
    if (!source || path.find(".hb") == std::string::npos) return source;
    const int index = reads_++;
    if (index != at_ || (fault_ != Fault::kRead && fault_ != Fault::kReadBlocks)) return source;
    // In the configuration blocks, or halfway into the records.
    const std::uint64_t limit = fault_ == Fault::kReadBlocks ? 300 : *source->Size() / 2;
    return std::make_unique<FailingSource>(std::move(source), limit);
  }
  std::unique_ptr<OutputFile> CreateOutput(const std::string& path, IoPool* pool,
                                           int& error) override {
    auto output = Inner().CreateOutput(path, pool, error);
    if (!output) return output;
    const int index = outputs_++;
    return std::make_unique<test::FaultyOutput>(
        std::move(output), index == at_ ? OutputFaultOf(fault_) : test::OutputFault::kNone);
  }

 private:
  class FailingSource final : public ByteSourceFilter {
   public:
    FailingSource(std::unique_ptr<ByteSource> inner, std::uint64_t limit)
        : ByteSourceFilter(std::move(inner)), limit_(limit) {}
    std::size_t Read(std::uint8_t* dst, std::size_t n) override {
      if (error_ != 0) return 0;
      std::size_t wanted = n;
      if (pos_ + n > limit_) {
        wanted = static_cast<std::size_t>(limit_ - pos_);
        error_ = EIO;
      }
      const std::size_t got = wanted > 0 ? Inner().Read(dst, wanted) : 0;
      pos_ += got;
      return got;
    }
    bool Seek(std::uint64_t offset) override {
      pos_ = offset;
      return Inner().Seek(offset);
    }
    int Error() const override { return error_; }

   private:
    std::uint64_t limit_;
    std::uint64_t pos_ = 0;
    int error_ = 0;
  };

  Fault fault_;
  int at_;
  int reads_ = 0;
  int outputs_ = 0;
};

class BatchSafety : public ::testing::Test {
 protected:
  // Three recordings whose outputs exist already, with content of their own.
  void SetUp() override {
    for (int i = 0; i < 3; ++i) {
      const std::string name = "r" + std::to_string(i);
      inputs.push_back(dir.Write(name + ".hbx", Recording(profiles[i], 10 * i)));
      outputs.push_back((dir.path() / (name + ".adp")).string());
      old_outputs.push_back(Bytes(100 + static_cast<std::size_t>(i), static_cast<std::uint8_t>(i)));
      dir.Write(name + ".adp", old_outputs.back());
    }
    prompt.otherwise = true;
  }

  // The outputs of the batch without any fault.
  std::vector<Bytes> Reference(int append) {
    test::TempDir clean;
    std::vector<std::string> copies;
    for (int i = 0; i < 3; ++i)
      copies.push_back(clean.Write(fs::path(inputs[i]).filename(), test::ReadFileBytes(inputs[i])));
    RecordingPrompt quiet;
    Converter c(quiet);
    c.SetOptions({.AppendFiles = append != 0});
    const BatchResult batch = c.ConvertSelected(copies);
    EXPECT_TRUE(batch.completed);
    std::vector<Bytes> result;
    for (const std::string& path : copies)
      result.push_back(test::ReadFileBytes(fs::path(path).replace_extension(".adp")));
    return result;
  }

  const int profiles[3] = {2, 3, 4};
  test::TempDir dir;
  RecordingPrompt prompt;
  std::vector<std::string> inputs, outputs;
  std::vector<Bytes> old_outputs;
};

// Separate files: the outputs before the failing one are committed, the
// failing one and those after keep what they held, the counters and labels
// count only what was committed, and no temporary file is left.
TEST_F(BatchSafety, AFaultAtAnyOutputKeepsTheFilesThere) {
  const std::vector<Bytes> reference = Reference(0);
  const std::set<std::string> names = test::FileNames(dir.path());
  for (const Fault fault : {Fault::kWrite, Fault::kSync, Fault::kRename, Fault::kFolderSync,
                            Fault::kRead, Fault::kReadBlocks}) {
    for (int at = 0; at < 3; ++at) {
      SCOPED_TRACE(std::string(NameOf(fault)) + " fails at " + std::to_string(at));
      for (int i = 0; i < 3; ++i) dir.Write(fs::path(outputs[i]).filename(), old_outputs[i]);
      prompt.messages.clear();
      FaultyFiles files(fault, at);
      Converter converter(prompt, files);

      const BatchResult batch = converter.ConvertSelected(inputs);
      EXPECT_TRUE(batch.completed);

      const bool read_fault = fault == Fault::kRead || fault == Fault::kReadBlocks;
      const std::string message =
          read_fault ? "Unable to read:\r" + inputs[at] : "Unable to write:\r" + outputs[at];
      EXPECT_EQ(prompt.messages, std::vector<std::string>{message});
      // A failed folder sync comes after the rename: that output is in place.
      const int committed = fault == Fault::kFolderSync ? at + 1 : at;
      std::uint32_t measurements = 0;
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(test::ReadFileBytes(outputs[i]), i < committed ? reference[i] : old_outputs[i])
            << i;
        if (i < committed) measurements += static_cast<std::uint32_t>(profiles[i]);
      }
      EXPECT_EQ(batch.FilesConverted, committed);
      EXPECT_EQ(batch.MeasurementCount, measurements);
      EXPECT_EQ(batch.MeasurementsText, "Measurements:  " + std::to_string(measurements));
      EXPECT_EQ(batch.OutputPath, committed > 0 ? outputs[committed - 1] : "");
      EXPECT_EQ(batch.discarded_output, committed == at ? outputs[at] : "");
      EXPECT_EQ(test::FileNames(dir.path()), names);
    }
  }
}

// Appending: the one output is committed when the batch ends, so a fault
// anywhere discards all of it and the earlier file stays.
TEST_F(BatchSafety, AFaultInAnAppendedOutputKeepsTheEarlierFile) {
  const std::vector<Bytes> reference = Reference(1);
  const std::set<std::string> names = test::FileNames(dir.path());
  struct Case {
    Fault fault;
    int at;
  };
  for (const Case c : {Case{Fault::kNone, 0}, Case{Fault::kWrite, 0}, Case{Fault::kSync, 0},
                       Case{Fault::kRename, 0}, Case{Fault::kRead, 0}, Case{Fault::kRead, 2},
                       Case{Fault::kReadBlocks, 1}}) {
    SCOPED_TRACE(std::string(NameOf(c.fault)) + " fails at " + std::to_string(c.at));
    dir.Write("r0.adp", old_outputs[0]);
    prompt.messages.clear();
    FaultyFiles files(c.fault, c.at);
    Converter converter(prompt, files);
    converter.SetOptions({.AppendFiles = true});

    const BatchResult batch = converter.ConvertSelected(inputs);
    EXPECT_TRUE(batch.completed);

    if (c.fault == Fault::kNone) {
      EXPECT_TRUE(prompt.messages.empty());
      EXPECT_EQ(test::ReadFileBytes(outputs[0]), reference[0]);
      EXPECT_EQ(batch.FilesConverted, 3);
      EXPECT_EQ(batch.MeasurementsText, "Measurements:  9");
    } else {
      const bool read_fault = c.fault == Fault::kRead || c.fault == Fault::kReadBlocks;
      EXPECT_EQ(prompt.messages,
                std::vector<std::string>{read_fault ? "Unable to read:\r" + inputs[c.at]
                                                    : "Unable to write:\r" + outputs[0]});
      EXPECT_EQ(test::ReadFileBytes(outputs[0]), old_outputs[0]);
      EXPECT_EQ(batch.FilesConverted, 0);
      EXPECT_EQ(batch.MeasurementsText, "Measurements:  0");
      EXPECT_EQ(batch.OutputPath, "");
      EXPECT_EQ(batch.discarded_output, outputs[0]);
    }
    EXPECT_EQ(test::ReadFileBytes(outputs[1]), old_outputs[1]);
    EXPECT_EQ(test::FileNames(dir.path()), names);
  }
}

// A stop between records discards the output being written; the outputs
// finished before stay, and the labels are not refreshed.
TEST_F(BatchSafety, AStopDiscardsOnlyTheOutputBeingWritten) {
  const std::vector<Bytes> reference = Reference(0);
  const std::set<std::string> names = test::FileNames(dir.path());
  StopSignal stop;
  // Asks for the stop when the third recording starts.
  struct StopAtThird : BatchObserver {
    StopSignal* stop;
    void FileStarted(std::size_t index, const std::string&) override {
      if (index == 2) stop->Request();
    }
  } observer;
  observer.stop = &stop;
  Converter converter(prompt);
  converter.SetStopSignal(&stop);
  converter.SetObserver(&observer);

  const BatchResult batch = converter.ConvertSelected(inputs);
  EXPECT_FALSE(batch.completed);

  EXPECT_TRUE(batch.stopped);
  EXPECT_TRUE(prompt.messages.empty());
  EXPECT_EQ(test::ReadFileBytes(outputs[0]), reference[0]);
  EXPECT_EQ(test::ReadFileBytes(outputs[1]), reference[1]);
  EXPECT_EQ(test::ReadFileBytes(outputs[2]), old_outputs[2]);
  EXPECT_EQ(batch.discarded_output, outputs[2]);
  EXPECT_EQ(batch.FilesConverted, 2);
  EXPECT_EQ(batch.MeasurementsText, "");
  EXPECT_EQ(test::FileNames(dir.path()), names);

  // Asked before the batch, nothing is touched.
  converter.SetObserver(nullptr);
  stop.Request();
  dir.Write("r0.adp", old_outputs[0]);
  const BatchResult before = converter.ConvertSelected(inputs);
  EXPECT_FALSE(before.completed);
  EXPECT_TRUE(before.stopped);
  EXPECT_EQ(test::ReadFileBytes(outputs[0]), old_outputs[0]);
  EXPECT_EQ(before.discarded_output, "");
}

enum class CommitStep { kSync, kRename, kFolderSync };

const char* NameOf(CommitStep step) {
  switch (step) {
    case CommitStep::kSync:
      return "sync";
    case CommitStep::kRename:
      return "rename";
    case CommitStep::kFolderSync:
      return "folder sync";
  }
  return "?";
}

// The machine's files, asking for a stop at one step of one output's
// commit, just before or just after the step runs: a signal that comes
// while the commit is under way.
class StopAtCommit final : public FileSystemFilter {
 public:
  StopAtCommit(StopSignal& stop, std::string output, CommitStep step, bool after)
      : FileSystemFilter(LocalFileSystem()),
        stop_(stop),
        output_(std::move(output)),
        step_(step),
        after_(after) {}

  std::unique_ptr<OutputFile> CreateOutput(const std::string& path, IoPool* pool,
                                           int& error) override {
    auto output = Inner().CreateOutput(path, pool, error);
    if (!output || path != output_) return output;
    return std::make_unique<Stopping>(std::move(output), *this);
  }

 private:
  class Stopping final : public OutputFile {
   public:
    Stopping(std::unique_ptr<OutputFile> inner, const StopAtCommit& at)
        : inner_(std::move(inner)), at_(at) {}
    std::size_t Write(const std::uint8_t* src, std::size_t n) override {
      return inner_->Write(src, n);
    }
    bool Flush() override { return inner_->Flush(); }
    bool Close() override { return inner_->Close(); }
    bool Sync() override {
      return Step(CommitStep::kSync, [&] { return inner_->Sync(); });
    }
    bool Rename() override {
      const bool ok = Step(CommitStep::kRename, [&] { return inner_->Rename(); });
      if (ok) SetPublished();
      return ok;
    }
    bool SyncFolder() override {
      return Step(CommitStep::kFolderSync, [&] { return inner_->SyncFolder(); });
    }
    void Discard() override { inner_->Discard(); }

   private:
    template <typename Run>
    bool Step(CommitStep step, Run run) {
      const bool here = step == at_.step_;
      if (here && !at_.after_) at_.stop_.Request();
      const bool ok = run();
      if (here && at_.after_) at_.stop_.Request();
      return ok;
    }

    std::unique_ptr<OutputFile> inner_;
    const StopAtCommit& at_;
  };

  StopSignal& stop_;
  std::string output_;
  CommitStep step_;
  bool after_;
};

// A stop that comes while an output is committed does not undo it: that
// output is in place and counted, and is not named as left unchanged; the
// batch stops before the next entry, and after the last one it completes.
TEST_F(BatchSafety, AStopDuringACommitKeepsThatOutput) {
  const std::vector<Bytes> separate = Reference(0);
  const std::vector<Bytes> appended = Reference(1);
  const std::set<std::string> names = test::FileNames(dir.path());
  struct Way {
    const char* name;
    ConversionOptions options;
  } ways[] = {
      {"in turn", {}},
      // Outputs converted ahead are synced before their turn, on their
      // worker; the batch itself renames them.
      {"ahead", {.jobs = 3}},
      {"appended", {.AppendFiles = true}},
  };
  for (const Way& way : ways) {
    const bool append = way.options.AppendFiles;
    for (const CommitStep step :
         {CommitStep::kSync, CommitStep::kRename, CommitStep::kFolderSync}) {
      if (way.options.jobs > 1 && step == CommitStep::kSync) continue;
      for (const bool after : {false, true}) {
        for (const int at : append ? std::vector<int>{0} : std::vector<int>{0, 2}) {
          SCOPED_TRACE(std::string(way.name) + ", " + (after ? "after " : "before ") +
                       NameOf(step) + " of output " + std::to_string(at));
          for (int i = 0; i < 3; ++i) dir.Write(fs::path(outputs[i]).filename(), old_outputs[i]);
          StopSignal stop;
          StopAtCommit files(stop, outputs[at], step, after);
          Converter converter(prompt, files);
          converter.SetOptions(way.options);
          converter.SetStopSignal(&stop);

          const BatchResult batch = converter.ConvertSelected(inputs);

          const int committed = append ? 3 : at + 1;
          EXPECT_EQ(batch.stopped, committed < 3);
          EXPECT_EQ(batch.completed, committed == 3);
          EXPECT_EQ(batch.discarded_output, "");
          EXPECT_EQ(batch.FilesConverted, committed);
          EXPECT_EQ(batch.OutputPath, outputs[at]);
          for (int i = 0; i < 3; ++i) {
            const Bytes& expected = append ? (i == 0 ? appended[0] : old_outputs[i])
                                           : (i < committed ? separate[i] : old_outputs[i]);
            EXPECT_EQ(test::ReadFileBytes(outputs[i]), expected) << i;
          }
          EXPECT_TRUE(prompt.messages.empty());
          EXPECT_EQ(test::FileNames(dir.path()), names);
        }
      }
    }
  }
}

// Two recordings of one name, or one recording twice: the second entry
// would replace what the first just wrote, and is skipped.
TEST_F(BatchSafety, AnOutputIsWrittenOnceByABatch) {
  const std::string twin = dir.Write("r0.hbz", Recording(5, 30));
  const std::string after = inputs[1];
  const std::string written = "Output already written by this batch:\r";
  const std::string dotted = dir.path().string() + "/./r0.hbz";
  struct Case {
    std::vector<std::string> entries;
    std::vector<std::string> messages;
  };
  for (const Case& c :
       {Case{{inputs[0], twin, after}, {written + outputs[0]}},
        Case{{inputs[0], inputs[0], after}, {written + outputs[0]}},
        Case{{inputs[0], dotted, after}, {written + dir.path().string() + "/./r0.adp"}}}) {
    SCOPED_TRACE(c.entries[1]);
    prompt.messages.clear();
    prompt.questions.clear();
    Converter converter(prompt);

    const BatchResult batch = converter.ConvertSelected(c.entries);
    EXPECT_TRUE(batch.completed);

    EXPECT_EQ(prompt.messages, c.messages);
    EXPECT_EQ(prompt.questions.size(), 2u);  // r0.adp and r1.adp existed before the batch
    EXPECT_EQ(test::ReadFileBytes(outputs[0]).size(), 384u + 2 * 322);  // r0.hbx's two profiles
    EXPECT_EQ(test::ReadFileBytes(outputs[1]).size(), 384u + 3 * 322);
    EXPECT_EQ(batch.FilesConverted, 2);
    EXPECT_EQ(batch.MeasurementsText, "Measurements:  5");
    EXPECT_EQ(batch.OutputPath, outputs[1]);
  }
}

// The output's name is looked at, not where a link leads: a link is asked
// about, and Yes replaces the link itself.
TEST_F(BatchSafety, ALinkNamedLikeTheOutputIsReplacedNotFollowed) {
  const std::string input = inputs[0];
  const fs::path output = outputs[0];
  const fs::path elsewhere = dir.path() / "elsewhere.dat";
  const Bytes precious = {1, 2, 3};
  struct Case {
    const char* what;
    bool dangling;
    bool answer;
  };
  for (const Case c : {Case{"dangling, Yes", true, true}, Case{"dangling, No", true, false},
                       Case{"to a file, Yes", false, true}, Case{"to a file, No", false, false}}) {
    SCOPED_TRACE(c.what);
    fs::remove(output);
    fs::remove(elsewhere);
    if (!c.dangling) dir.Write("elsewhere.dat", precious);
    fs::create_symlink(elsewhere, output);
    prompt.questions.clear();
    prompt.answers = {c.answer};
    Converter converter(prompt);

    const BatchResult batch = converter.ConvertSelected({input});
    EXPECT_EQ(batch.completed, c.answer);

    EXPECT_EQ(prompt.questions.size(), 1u);
    EXPECT_EQ(fs::is_symlink(output), !c.answer);
    if (c.answer) {
      EXPECT_EQ(test::ReadFileBytes(output).size(), 384u + 2 * 322);
    }
    EXPECT_EQ(fs::exists(elsewhere), !c.dangling);
    if (!c.dangling) {
      EXPECT_EQ(test::ReadFileBytes(elsewhere), precious);
    }
  }
}

// A replaced file keeps its permission bits; a new one gets those of any
// new file.
TEST_F(BatchSafety, PermissionBitsOfAReplacedFileAreKept) {
  fs::permissions(outputs[0],
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::remove(outputs[1]);
  const ::mode_t mask = ::umask(022);
  Converter converter(prompt);
  const BatchResult batch = converter.ConvertSelected({inputs[0], inputs[1]});
  EXPECT_TRUE(batch.completed);
  ::umask(mask);

  struct stat info {};
  ASSERT_EQ(::stat(outputs[0].c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  ASSERT_EQ(::stat(outputs[1].c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
}

// A pipe among the recordings: the order reads nothing from it, so that the
// conversion gets all of its bytes, and one without a writer converts as
// an empty recording instead of waiting.
TEST_F(BatchSafety, APipeIsNotReadToOrderTheBatch) {
  const fs::path pipe = dir.path() / "pipe.hbx";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  {
    // Bytes waiting in the pipe are still there after the sort.
    const int fd = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    const Bytes waiting = Recording(1);
    ASSERT_EQ(::write(fd, waiting.data(), waiting.size()), static_cast<::ssize_t>(waiting.size()));
    std::vector<std::string> order = {inputs[2], pipe.string(), inputs[0]};
    SortChronologically(order, prompt);
    // The pipe compares equal to everything, as an unreadable time does.
    EXPECT_EQ(order, (std::vector<std::string>{inputs[0], inputs[2], pipe.string()}));
    EXPECT_TRUE(prompt.messages.empty());
    Bytes back(waiting.size() + 1);
    EXPECT_EQ(::read(fd, back.data(), back.size()), static_cast<::ssize_t>(waiting.size()));
    ::close(fd);
  }

  Converter converter(prompt);
  const BatchResult batch = converter.ConvertSelected({pipe.string(), inputs[1]});
  EXPECT_TRUE(batch.completed);
  EXPECT_EQ(prompt.messages.size(), 6u);  // each block missing, twice
  EXPECT_EQ(batch.FilesConverted, 2);
  EXPECT_TRUE(fs::is_fifo(pipe));
}

// The in-memory file system behaves as the disk does for a batch: the
// same rules, with faults ordered by fields.
TEST(MemoryBatch, FaultsAndPipesInMemory) {
  MemoryFileSystem files;
  files.files["a.hbx"] = Recording(2);
  files.files["b.hbx"] = Recording(3, 10);
  files.files["b.adp"] = {9, 9};
  RecordingPrompt prompt;
  prompt.otherwise = true;
  {
    Converter converter(prompt, files);
    files.faults.write_limit = 384 + 2 * 322 + 100;
    const BatchResult batch = converter.ConvertSelected({"a.hbx", "b.hbx"});
    EXPECT_TRUE(batch.completed);
    EXPECT_EQ(prompt.messages, std::vector<std::string>{"Unable to write:\rb.adp"});
    EXPECT_EQ(files.files["a.adp"].size(), 384u + 2 * 322);
    EXPECT_EQ(files.files["b.adp"], (Bytes{9, 9}));
    EXPECT_EQ(batch.FilesConverted, 1);
    EXPECT_EQ(files.OpenOutputs(), 0);
  }
  {
    prompt.messages.clear();
    files.faults = {};
    files.faults.read_limit = 1000;
    Converter converter(prompt, files);
    const BatchResult batch = converter.ConvertSelected({"b.hbx"});
    EXPECT_TRUE(batch.completed);
    EXPECT_EQ(prompt.messages, std::vector<std::string>{"Unable to read:\rb.hbx"});
    EXPECT_EQ(files.files["b.adp"], (Bytes{9, 9}));
    EXPECT_EQ(files.OpenOutputs(), 0);
  }
}

}  // namespace
}  // namespace velmora
