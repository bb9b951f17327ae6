// Running the tool with its standard output somewhere else than a file the
// test reads: a device such as /dev/full, or a pipe nobody reads.
#pragma once

#include <string>
#include <vector>

#include "test_support.h"

namespace velmora::test {

// Runs a program (no shell) with standard input empty, standard output
// opened for writing on `stdout_path` (not truncated: a device stays as it
// is) and standard error captured. `out` of the result stays empty.
CommandResult RunProgramWithStdout(const std::string& program, const std::vector<std::string>& args,
                                   const std::string& stdout_path);

struct ClosedPipeResult {
  int wait_status = 0;  // as waitpid gives it: exited or killed by a signal
  std::string err;
};

// Runs a program with standard output a pipe whose reading end is closed
// before it starts, so that every write to it fails. SIGPIPE is at its
// default in the child, or ignored with `ignore_sigpipe` (then a write
// fails with EPIPE instead of ending the process).
ClosedPipeResult RunProgramIntoClosedPipe(const std::string& program,
                                          const std::vector<std::string>& args,
                                          bool ignore_sigpipe);

}  // namespace velmora::test
