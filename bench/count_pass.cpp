// Times the count pass of a parallel batch (Converter::CountFile) over
// recordings, on one or more threads side by side, and prints its best
// round in ns per MiB counted: the part of a parallel batch that is read
// twice.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "convert/converter.h"
#include "platform/file_system.h"
#include "platform/prompt.h"
#include "platform/spare_processors.h"

namespace {

class SilentPrompt final : public velmora::Prompt {
 public:
  void ShowMessage(const std::string& /*text*/) override {}
  void ShowFailure(const std::string& /*text*/, int /*system_error*/) override {}
  bool AskYesNo(const std::string& /*question*/) override { return false; }
};

struct Counted {
  std::uint64_t bytes = 0;
  std::uint64_t measurements = 0;
  std::uint64_t checksum_errors = 0;
  bool ok = true;
};

// Counts every file once with the converter a batch's worker uses.
Counted CountAll(velmora::Converter& converter, const std::vector<std::string>& paths) {
  Counted c;
  for (const std::string& path : paths) {
    int error = 0;
    const std::unique_ptr<velmora::ByteSource> input =
        velmora::LocalFileSystem().OpenRead(path, error);
    std::uint32_t measurements = 0;
    std::int32_t checksum_errors = 0;
    if (!input || !converter.CountFile(*input, measurements, checksum_errors)) {
      c.ok = false;
      continue;
    }
    c.bytes += input->Size().value_or(0);
    c.measurements += measurements;
    c.checksum_errors += static_cast<std::uint32_t>(checksum_errors);
  }
  return c;
}

// The process's processor time so far, all threads, user and system.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t block = std::size_t{512} << 10;  // as a batch's workers take
  int repeats = 10;
  int threads = 1;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--block" && i + 1 < argc) {
      block = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--repeats" && i + 1 < argc) {
      repeats = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--threads" && i + 1 < argc) {
      threads = std::max(1, std::atoi(argv[++i]));
    } else {
      paths.push_back(arg);
    }
  }
  if (paths.empty()) {
    std::fprintf(stderr,
                 "usage: count-pass [--block BYTES] [--repeats N] [--threads T] RECORDING...\n");
    return 2;
  }
  SilentPrompt prompt;
  velmora::SpareProcessors busy(0);  // no processor to spare
  busy.Enter();
  std::vector<std::unique_ptr<velmora::Converter>> converters;
  for (int t = 0; t < threads; ++t) {
    converters.push_back(std::make_unique<velmora::Converter>(prompt));
    converters.back()->SetIoBlockLimit(block);
    // As a job of a parallel batch reads: every processor is busy.
    converters.back()->SetIoThreadPolicy(&busy);
  }
  Counted counted;
  double best = 0;
  double best_cpu = 0;
  for (int r = 0; r < repeats; ++r) {
    std::vector<Counted> results(static_cast<std::size_t>(threads));
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = CpuSeconds();
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
      running.emplace_back([&, t] {
        results[static_cast<std::size_t>(t)] =
            CountAll(*converters[static_cast<std::size_t>(t)], paths);
      });
    }
    for (std::thread& thread : running) thread.join();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = CpuSeconds() - cpu_start;
    for (const Counted& c : results) {
      if (!c.ok) {
        std::fprintf(stderr, "a recording could not be counted\n");
        return 1;
      }
    }
    counted = results[0];
    if (r == 0 || seconds < best) best = seconds;
    if (r == 0 || cpu < best_cpu) best_cpu = cpu;
  }
  const double mib = static_cast<double>(counted.bytes) / (1 << 20);
  // Processor time per MiB counted, read-ahead threads included: what the
  // count takes from a machine whose processors are all busy.
  std::printf(
      "%.0f ns/MiB wall, %.0f ns/MiB processor time (best of %d, %d thread(s), %.1f MiB "
      "each, %llu measurements, %llu checksum failures)\n",
      best * 1e9 / mib, best_cpu * 1e9 / (mib * threads), repeats, threads, mib,
      static_cast<unsigned long long>(counted.measurements),
      static_cast<unsigned long long>(counted.checksum_errors));
  return 0;
}
