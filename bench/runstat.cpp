// runstat: runs a command and reports its wall time and peak memory.
//
//   runstat RESULT_FILE COMMAND [ARG...]
//
// Writes "SECONDS MAXRSS_KIB EXIT_STATUS" to RESULT_FILE and exits with the
// command's status. The peak memory comes from wait4() of this process's own
// child. Forking from Python (or any large parent) would not do: the kernel
// keeps the parent's resident size as the child's high-water mark across
// exec, so the reading would be the parent's, not the command's. This
// launcher is tiny (libc only), so its own mark stays far below the command's.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: runstat RESULT_FILE COMMAND [ARG...]\n");
    return 2;
  }
  timespec start{}, end{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t pid = fork();
  if (pid < 0) {
    std::fprintf(stderr, "runstat: fork: %s\n", std::strerror(errno));
    return 127;
  }
  if (pid == 0) {
    execvp(argv[2], argv + 2);
    std::fprintf(stderr, "runstat: %s: %s\n", argv[2], std::strerror(errno));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::fprintf(stderr, "runstat: wait4: %s\n", std::strerror(errno));
      return 127;
    }
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  const double seconds = static_cast<double>(end.tv_sec - start.tv_sec) +
                         static_cast<double>(end.tv_nsec - start.tv_nsec) * 1e-9;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::FILE* result = std::fopen(argv[1], "w");
  if (result == nullptr ||
      std::fprintf(result, "%.6f %ld %d\n", seconds, usage.ru_maxrss, code) < 0 ||
      std::fclose(result) != 0) {
    std::fprintf(stderr, "runstat: unable to write %s\n", argv[1]);
    return 127;
  }
  return code;
}
