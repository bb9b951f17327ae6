/*
 * Keeps a progress line on a terminal that the command also writes to. The constructor puts a
 * Guard in front of the command's streams and starts a thread; Run waits for the first counts and
 * then calls Redraw at each interval until the destructor stops it. state_mutex_ covers the counts
 * and the start and stop flags, io_mutex_ the terminal output and what is known of the cursor. No
 * method here holds both at once, so they have no locking order to respect.
 */
#include "cli/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <streambuf>
#include <utility>

namespace velmora::cli {
namespace {

// Carriage return, then the escape sequence that erases to the end of the line: four bytes, the
// length passed to sputn wherever this is written.
constexpr const char* kClear = "\r\033[K";

// The leading unit is not padded: 21 seconds give 0:21, and 3725 give 1:02:05.
std::string Duration(std::uint64_t seconds) {
  char text[48];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu",
                  static_cast<unsigned long long>(seconds / 3600),
                  static_cast<unsigned long long>(seconds % 3600 / 60),
                  static_cast<unsigned long long>(seconds % 60));
  } else {
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                  static_cast<unsigned long long>(seconds % 60));
  }
  return text;
}

// The columns of standard error's terminal, 0 when not known.
std::size_t TerminalColumns(const std::ostream& err) {
  // The width is asked of the standard error descriptor, so it means nothing for another stream,
  // such as a string stream. The 0 returned then makes Fit leave the text whole.
  if (&err != &std::cerr) return 0;
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

// At most `columns` - 1 characters, so that the terminal never wraps the
// line (a wrapped line would not be cleared whole). UTF-8 is cut between
// characters.
void Fit(std::string& text, std::size_t columns) {
  if (columns < 2) return;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted. With 80 columns
    // the cut falls on the first byte of the 80th character, which leaves 79 whole ones.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (++characters == columns) {
      text.resize(i);
      return;
    }
  }
}

}  // namespace

// The numbers are formatted piece by piece into a small buffer, while the name is appended to the
// string directly, so a long path is not cut here.
std::string ProgressText(const ProgressCounts& counts, double seconds) {
  constexpr double kMiB = 1048576.0;
  std::string text;
  char part[96];
  if (counts.items_total > 0) {
    std::snprintf(part, sizeof part, "[%llu/%llu] ",
                  static_cast<unsigned long long>(counts.items_done),
                  static_cast<unsigned long long>(counts.items_total));
    text += part;
  }
  const double done = static_cast<double>(counts.bytes_done) / kMiB;
  const bool known = counts.bytes_total > 0;
  if (known) {
    // Integer division rounds down, so 100 appears only once every byte is in: 504 of 3072 MiB is
    // 16.4 and shows 16. A file that grew past its total stays at 100.
    const std::uint64_t percent = counts.bytes_done >= counts.bytes_total
                                      ? 100
                                      : counts.bytes_done * 100 / counts.bytes_total;
    std::snprintf(part, sizeof part, "%.1f of %.1f MiB (%llu%%)", done,
                  static_cast<double>(counts.bytes_total) / kMiB,
                  static_cast<unsigned long long>(percent));
  } else {
    std::snprintf(part, sizeof part, "%.1f MiB", done);
  }
  text += part;
  // A rate from less than a fraction of a second says little.
  if (seconds >= 0.2 && counts.bytes_done > 0) {
    // The average over the whole run, not the current speed: 504 MiB in 4.2 s is 120.0 MiB/s. It
    // is above zero because bytes_done is, so the division for the time left is defined.
    const double rate = done / seconds;
    std::snprintf(part, sizeof part, " %.1f MiB/s", rate);
    text += part;
    if (known) {
      const std::uint64_t left_bytes =
          counts.bytes_done >= counts.bytes_total ? 0 : counts.bytes_total - counts.bytes_done;
      const double left = static_cast<double>(left_bytes) / kMiB / rate;
      // Adding 0.5 before the cast rounds to the nearest second: 2568 MiB left at 120 MiB/s is
      // 21.4 s, shown as 0:21.
      text += ", " + Duration(static_cast<std::uint64_t>(left + 0.5)) + " left";
    }
  }
  if (!counts.name.empty()) text += " " + counts.name;
  return text;
}

// When both flags are set, `progress` wins.
bool ProgressShown(bool progress, bool no_progress) {
  if (progress) return true;
  return !no_progress && ::isatty(STDERR_FILENO) != 0;
}

bool StandardOutputIsTerminal() {
  return ::isatty(STDOUT_FILENO) != 0;
}

// A stream of the command's through which every write first clears the
// line, and which says whether what it wrote ended a line.
class ProgressLine::Guard final : public std::streambuf {
 public:
  Guard(ProgressLine& line, std::streambuf* target, bool& at_line_start)
      : line_(line), target_(target), at_line_start_(at_line_start) {}

 protected:
  // The guard sets up no buffer of its own, so every character arrives here, directly or through
  // overflow. One lock spans the clearing and the write; otherwise the drawing thread could put
  // the line back between them.
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (n <= 0) return 0;
    const std::lock_guard<std::mutex> lock(line_.io_mutex_);
    line_.ClearLocked();
    const std::streamsize written = target_->sputn(s, n);
    if (written > 0) at_line_start_ = s[written - 1] == '\n';
    return written;
  }
  int_type overflow(int_type c) override {
    // An end-of-file argument carries no character to write, and any value other than eof reports
    // success.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
  }
  int sync() override {
    const std::lock_guard<std::mutex> lock(line_.io_mutex_);
    return target_->pubsync();
  }

 private:
  ProgressLine& line_;
  std::streambuf* target_;
  // Refers to the line's own flag for this stream, which is read and written under io_mutex_.
  bool& at_line_start_;
};

// When not shown, no guard and no thread are created, and the public methods that draw or take
// counts return at once.
ProgressLine::ProgressLine(std::ostream& err, std::ostream& out, bool shown, bool out_on_terminal,
                           std::chrono::milliseconds interval)
    : shown_(shown),
      err_target_(err),
      out_target_(out),
      guard_out_(shown && out_on_terminal),
      interval_(interval),
      err_(&err),
      out_(&out) {
  if (!shown_) return;
  // The streams' formats and flags too: standard error is flushed after
  // every output, so that what it says is on the terminal before the line
  // is drawn again.
  err_guard_ = std::make_unique<Guard>(*this, err.rdbuf(), err_at_line_start_);
  guarded_err_ = std::make_unique<std::ostream>(err_guard_.get());
  // copyfmt copies the tie as well, so tie() must come after it. Otherwise the new stream could
  // keep a tie to the unguarded output and flush it without the lock.
  guarded_err_->copyfmt(err);
  err_ = guarded_err_.get();
  if (guard_out_) {
    out_guard_ = std::make_unique<Guard>(*this, out.rdbuf(), out_at_line_start_);
    guarded_out_ = std::make_unique<std::ostream>(out_guard_.get());
    guarded_out_->copyfmt(out);
    out_ = guarded_out_.get();
    // As standard error flushes standard output before it writes, through
    // the guard, which the drawing thread respects.
    guarded_err_->tie(out_);
  } else {
    guarded_err_->tie(err.tie());
  }
  // Started last, because the thread uses the members set up above.
  drawer_ = std::thread([this] { Run(); });
}

ProgressLine::~ProgressLine() {
  // No thread was started in this case, and joining one that never ran would throw.
  if (!shown_) return;
  {
    const std::lock_guard<std::mutex> lock(state_mutex_);
    // Set under the mutex, so that Run cannot test the flag, miss the notification and then sleep
    // a whole interval.
    stopping_ = true;
  }
  wake_.notify_all();
  drawer_.join();
  // Flushing goes through Guard::sync, which takes io_mutex_ itself. It must therefore come before
  // the lock below, as the mutex is not recursive.
  if (guard_out_) guarded_out_->flush();
  const std::lock_guard<std::mutex> lock(io_mutex_);
  ClearLocked();
}

void ProgressLine::Set(const ProgressCounts& counts) {
  if (!shown_) return;
  bool first = false;
  {
    const std::lock_guard<std::mutex> lock(state_mutex_);
    counts_ = counts;
    first = !started_;
    started_ = true;
  }
  // Later calls only store the counts, which the thread picks up at its next interval.
  if (first) wake_.notify_all();
}

// Once set, the function takes precedence over counts given to Set. The drawing thread may call it
// until the destructor has joined, so whatever it captures must live that long.
void ProgressLine::Follow(std::function<ProgressCounts()> counts) {
  if (!shown_) return;
  {
    const std::lock_guard<std::mutex> lock(state_mutex_);
    follow_ = std::move(counts);
    started_ = true;
  }
  wake_.notify_all();
}

// The Enter a user types is echoed by the terminal and passes through no Guard. Without this call
// the flags would still say mid-line and DrawLocked would go on refusing to draw.
void ProgressLine::AtLineStart() {
  if (!shown_) return;
  const std::lock_guard<std::mutex> lock(io_mutex_);
  err_at_line_start_ = true;
  out_at_line_start_ = true;
}

void ProgressLine::Redraw() {
  if (!shown_) return;
  // Fetched before io_mutex_ is taken, so a slow counting function does not hold up the command's
  // output.
  const ProgressCounts counts = Current();
  const std::lock_guard<std::mutex> lock(io_mutex_);
  DrawLocked(counts);
}

ProgressCounts ProgressLine::Current() {
  std::function<ProgressCounts()> follow;
  {
    const std::lock_guard<std::mutex> lock(state_mutex_);
    if (!follow_) return counts_;
    // Copied under the lock but called after its release, so the function may itself call Set or
    // take other locks.
    follow = follow_;
  }
  return follow();
}

void ProgressLine::Run() {
  std::unique_lock<std::mutex> lock(state_mutex_);
  wake_.wait(lock, [this] { return started_ || stopping_; });
  // Stopped before any counts came, so there is nothing to draw. If counts came as well, the loop
  // still draws once.
  if (!started_) return;
  // Once at least, however short the work.
  do {
    // Redraw takes state_mutex_ through Current, so it must be free here.
    lock.unlock();
    Redraw();
    lock.lock();
  } while (!wake_.wait_for(lock, interval_, [this] { return stopping_; }));
}

// The caller holds io_mutex_.
void ProgressLine::DrawLocked(const ProgressCounts& counts) {
  // Never over a line that a message or a question has begun.
  if (!err_at_line_start_ || (guard_out_ && !out_at_line_start_)) return;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  std::string text = ProgressText(counts, seconds);
  Fit(text, TerminalColumns(err_target_));
  // Identical text is skipped only while it is still on screen; after ClearLocked it is drawn
  // again.
  if (drawn_ && text == drawn_text_) return;
  // What the command wrote to the terminal comes before the line.
  if (guard_out_) out_target_.rdbuf()->pubsync();
  // Written to the target's buffer, not through Err(), whose Guard would try to lock the io_mutex_
  // already held.
  std::streambuf& err = *err_target_.rdbuf();
  err.sputn(kClear, 4);
  err.sputn(text.data(), static_cast<std::streamsize>(text.size()));
  err.pubsync();
  drawn_ = true;
  drawn_text_ = std::move(text);
}

void ProgressLine::ClearLocked() {
  if (!drawn_) return;
  std::streambuf& err = *err_target_.rdbuf();
  err.sputn(kClear, 4);
  // Flushed at once, so that the erasure reaches the terminal before text that follows on the
  // other stream.
  err.pubsync();
  drawn_ = false;
}

}  // namespace velmora::cli
