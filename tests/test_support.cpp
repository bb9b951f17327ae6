/*
 * Gives the tests their surroundings: folders that vanish, files read whole, child programs with
 * redirected streams, and recordings built and converted in memory. RunProgram ties the first
 * three together: it puts the input into a fresh folder, starts a ChildProgram on files there,
 * waits for it and reads back what it wrote. A child is forked in the constructor and reaped once,
 * either by Wait or by the destructor.
 */
#include "test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "convert/converter.h"
#include "platform/memory_file_system.h"
#include "recording_builder.h"

namespace velmora::test {

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Stream buffer iterators take the bytes as they are, where formatted reading would skip white
  // space.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ReadFileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> FileNames(const std::filesystem::path& folder) {
  // The set sorts the names, so comparisons do not depend on the order in which the folder lists
  // them.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

TempDir::TempDir() {
  std::random_device rd;
  // The process id and a random number keep test programs running at the same time out of each
  // other's folders.
  path_ = std::filesystem::temp_directory_path() /
          ("velmora-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  // With an error code remove_all reports a failure instead of throwing, which in a destructor
  // would end the program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
  const std::filesystem::path file = path_ / name;
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return file.string();
}

namespace {

std::string Slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

ChildProgram::ChildProgram(const std::string& program, const std::vector<std::string>& args,
                           const ChildStreams& streams, const std::function<void()>& in_child) {
  pid_ = ::fork();
  // The parent leaves here; everything below runs in the child, which must end in execv or _exit
  // and never return into the tests.
  if (pid_ != 0) return;
  const int in = ::open(streams.in.c_str(), O_RDONLY);
  const int out = streams.out_fd >= 0
                      ? streams.out_fd
                      : ::open(streams.out.c_str(),
                               O_WRONLY | O_CREAT | (streams.keep_out ? 0 : O_TRUNC), 0600);
  const int err = ::open(streams.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // _exit skips exit handlers and the flushing of buffers copied from the parent, whose text would
  // otherwise appear twice. 126 stands for streams that did not open, 127 for a program that did
  // not start.
  if (in < 0 || out < 0 || err < 0) ::_exit(126);
  ::dup2(in, 0);
  ::dup2(out, 1);
  ::dup2(err, 2);
  // Runs with the streams already in place; limits and ignored signals set here survive execv.
  if (in_child) in_child();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  // execv finds the end of the arguments by this null pointer.
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  ::_exit(127);
}

ChildProgram::~ChildProgram() {
  // A child already waited for is left alone, as its process id may have been given to another
  // process.
  if (pid_ > 0 && !waited_) {
    ::kill(pid_, SIGKILL);
    Wait();
  }
}

void ChildProgram::Signal(int number) const {
  // The check matters because kill takes 0 and -1 as whole groups of processes.
  if (pid_ > 0) ::kill(pid_, number);
}

int ChildProgram::Wait() {
  if (waited_ || pid_ <= 0) return status_;
  // A signal arriving in the parent only interrupts the wait, so it is tried again; other errors
  // give -1.
  while (::waitpid(pid_, &status_, 0) < 0) {
    if (errno != EINTR) {
      status_ = -1;
      break;
    }
  }
  // Later calls return the stored status, since a child can be reaped only once.
  waited_ = true;
  return status_;
}

int ExitStatus(int wait_status) {
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
}

CommandResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& stdin_text) {
  // Files rather than pipes: a child with much output cannot block on a full pipe while the parent
  // waits.
  TempDir io;
  ChildStreams streams;
  streams.in = (io.path() / "stdin").string();
  streams.out = (io.path() / "stdout").string();
  streams.err = (io.path() / "stderr").string();
  // The unnamed stream closes at the end of this statement, so the input is complete before the
  // child opens it.
  std::ofstream(streams.in, std::ios::binary) << stdin_text;

  ChildProgram child(program, args, streams);
  CommandResult result;
  // Must come before the files are read, which are complete only once the child has ended.
  result.status = ExitStatus(child.Wait());
  result.out = Slurp(streams.out);
  result.err = Slurp(streams.err);
  return result;
}

std::vector<std::uint8_t> ConvertedInMemory(const std::vector<std::uint8_t>& recording) {
  MemoryFileSystem files;
  files.files["run.hbx"] = recording;
  RecordingPrompt prompt;
  Converter converter(prompt, files);
  converter.ConvertSelected({"run.hbx"});
  return files.files["run.adp"];
}

std::vector<std::uint8_t> PlainRecording(int profiles, std::uint32_t seed, bool damaged) {
  rec::Recording r = rec::MakeRecording(2, 3, 20, 0x21, 0);
  for (int i = 0; i < profiles; ++i) {
    rec::ProfileSpec p;
    p.time = rec::ToBcd(2026, 1, 1, 0, 0, 0);
    // Contents repeat every 50 profiles: with seed 1, profile 49 gets 50 and profile 50 gets 1
    // again.
    p.seed = seed + static_cast<std::uint32_t>(i % 50);
    r.records.push_back(rec::ProfileRecord(p));
  }
  // Needs at least one profile, and must precede Assemble, which turns the records into the bytes
  // returned.
  if (damaged) rec::BreakChecksum(r.records[0]);
  return r.Assemble();
}

}  // namespace velmora::test
