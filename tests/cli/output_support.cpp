/*
 * Both runners start a child with its standard error sent to a file in a temporary directory, wait
 * for it to end, then read that file back. They differ in where standard output goes and in
 * whether the wait status is converted or returned raw.
 */
#include "cli/output_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <iterator>

namespace velmora::test {
namespace {

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string Slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

CommandResult RunProgramWithStdout(const std::string& program, const std::vector<std::string>& args,
                                   const std::string& stdout_path) {
  TempDir io;
  ChildStreams streams;
  streams.out = stdout_path;
  streams.keep_out = true;
  streams.err = (io.path() / "stderr").string();
  ChildProgram child(program, args, streams);
  CommandResult result;
  result.status = ExitStatus(child.Wait());
  // Read only after Wait, when the child has finished writing.
  result.err = Slurp(streams.err);
  return result;
}

ClosedPipeResult RunProgramIntoClosedPipe(const std::string& program,
                                          const std::vector<std::string>& args,
                                          bool ignore_sigpipe) {
  TempDir io;
  int ends[2];
  // With glibc, -1 satisfies neither WIFEXITED nor WIFSIGNALED (its low seven bits are 0x7f), so
  // it passes for no real outcome.
  if (::pipe(ends) != 0) return {-1, "pipe failed"};
  ::close(ends[0]);  // nobody reads
  ChildStreams streams;
  streams.out_fd = ends[1];
  streams.err = (io.path() / "stderr").string();
  // The disposition is kept across execv.
  ChildProgram child(program, args, streams, [ignore_sigpipe] {
    // SIG_DFL is set explicitly because an ignored SIGPIPE inherited from the test's parent would
    // also survive execv.
    std::signal(SIGPIPE, ignore_sigpipe ? SIG_IGN : SIG_DFL);
  });
  ::close(ends[1]);
  ClosedPipeResult result;
  result.wait_status = child.Wait();
  result.err = Slurp(streams.err);
  return result;
}

}  // namespace velmora::test
