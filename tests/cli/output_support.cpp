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

std::string Slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// In the child: standard input from /dev/null, standard output on `out`,
// standard error on `err_path`, then the program. Never returns.
[[noreturn]] void ExecWith(const std::string& program, const std::vector<std::string>& args,
                           int out, const std::filesystem::path& err_path) {
  const int in = ::open("/dev/null", O_RDONLY);
  const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (in < 0 || out < 0 || err < 0) ::_exit(126);
  ::dup2(in, 0);
  ::dup2(out, 1);
  ::dup2(err, 2);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  ::_exit(127);
}

int Wait(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

}  // namespace

CommandResult RunProgramWithStdout(const std::string& program, const std::vector<std::string>& args,
                                   const std::string& stdout_path) {
  TempDir io;
  const auto err_path = io.path() / "stderr";
  const pid_t pid = ::fork();
  if (pid == 0) ExecWith(program, args, ::open(stdout_path.c_str(), O_WRONLY), err_path);
  const int status = Wait(pid);
  CommandResult result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.err = Slurp(err_path);
  return result;
}

ClosedPipeResult RunProgramIntoClosedPipe(const std::string& program,
                                          const std::vector<std::string>& args,
                                          bool ignore_sigpipe) {
  TempDir io;
  const auto err_path = io.path() / "stderr";
  int ends[2];
  if (::pipe(ends) != 0) return {-1, "pipe failed"};
  ::close(ends[0]);  // nobody reads
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::signal(SIGPIPE, ignore_sigpipe ? SIG_IGN : SIG_DFL);  // kept across execv
    ExecWith(program, args, ends[1], err_path);
  }
  ::close(ends[1]);
  ClosedPipeResult result;
  result.wait_status = Wait(pid);
  result.err = Slurp(err_path);
  return result;
}

}  // namespace velmora::test
