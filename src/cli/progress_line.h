// The one progress line of the long commands: done of total, percent, rate
// and time left on standard error, redrawn at most ten times a second by a
// thread of its own, and cleared before anything else is written there (or
// on standard output, when that is the same terminal).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

namespace velmora::cli {

struct ProgressCounts {
  std::uint64_t items_done = 0;
  std::uint64_t items_total = 0;  // 0: no items shown
  std::uint64_t bytes_done = 0;
  std::uint64_t bytes_total = 0;  // 0: not known (a pipe), no percent or time left
  std::string name;               // what is being read now, or empty
};

// The line's text after `seconds` of work, e.g.
// "[1/3] 504.0 of 3072.0 MiB (16%) 120.5 MiB/s, 0:21 left big1.hbx".
std::string ProgressText(const ProgressCounts& counts, double seconds);

// Whether a command shows the line: --progress, --no-progress, or else when
// standard error is a terminal.
bool ProgressShown(bool progress, bool no_progress);
bool StandardOutputIsTerminal();

class ProgressLine {
 public:
  // Draws nothing unless `shown`; Err() and Out() are then `err` and `out`
  // themselves. With `out_on_terminal`, writes to Out() clear the line too.
  ProgressLine(std::ostream& err, std::ostream& out, bool shown,
               bool out_on_terminal = StandardOutputIsTerminal(),
               std::chrono::milliseconds interval = std::chrono::milliseconds(100));
  // Stops drawing and clears the line.
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // The command writes through these for as long as the line lives.
  std::ostream& Err() { return *err_; }
  std::ostream& Out() { return *out_; }

  // The counts to show, from any thread; the first call draws at once.
  void Set(const ProgressCounts& counts);
  // Or a function the drawing thread asks for them.
  void Follow(std::function<ProgressCounts()> counts);
  // The terminal's cursor is at a line's start again (a question was
  // answered with Enter), so the line may be drawn once more.
  void AtLineStart();

  // Draws now; for tests, which pass a long interval.
  void Redraw();

 private:
  class Guard;

  void Run();
  void DrawLocked(const ProgressCounts& counts);
  void ClearLocked();
  ProgressCounts Current();

  const bool shown_;
  std::ostream& err_target_;
  std::ostream& out_target_;
  const bool guard_out_;
  const std::chrono::milliseconds interval_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();

  // Everything written to the terminal, the line included, under this.
  std::mutex io_mutex_;
  bool drawn_ = false;
  std::string drawn_text_;
  bool err_at_line_start_ = true;
  bool out_at_line_start_ = true;
  std::unique_ptr<Guard> err_guard_;
  std::unique_ptr<Guard> out_guard_;
  std::unique_ptr<std::ostream> guarded_err_;
  std::unique_ptr<std::ostream> guarded_out_;
  std::ostream* err_;
  std::ostream* out_;

  std::mutex state_mutex_;
  std::condition_variable wake_;
  bool started_ = false;
  bool stopping_ = false;
  ProgressCounts counts_;
  std::function<ProgressCounts()> follow_;
  std::thread drawer_;
};

}  // namespace velmora::cli
