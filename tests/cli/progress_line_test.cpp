// The progress line: its text, and that it never mixes with what the
// command writes.
#include "cli/progress_line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <sstream>
#include <string>

namespace velmora::cli {
namespace {

constexpr std::uint64_t kMiB = 1048576;
constexpr char kClear[] = "\r\033[K";

TEST(ProgressText, DoneOfTotalPercentRateAndTimeLeft) {
  struct Case {
    ProgressCounts counts;
    double seconds;
    std::string text;
  };
  const Case cases[] = {
      // Too early for a rate.
      {{0, 3, 0, 100 * kMiB, "a.hbx"}, 0.0, "[0/3] 0.0 of 100.0 MiB (0%) a.hbx"},
      {{1, 3, 50 * kMiB, 100 * kMiB, "b.hbx"},
       5.0,
       "[1/3] 50.0 of 100.0 MiB (50%) 10.0 MiB/s, 0:05 left b.hbx"},
      // The percent never rounds up to a total not reached.
      {{0, 0, 100 * kMiB - 1, 100 * kMiB, ""},
       100.0,
       "100.0 of 100.0 MiB (99%) 1.0 MiB/s, 0:00 left"},
      // More read than the total (a file that grew): capped.
      {{0, 0, 3 * kMiB, 2 * kMiB, ""}, 1.0, "3.0 of 2.0 MiB (100%) 3.0 MiB/s, 0:00 left"},
      {{0, 0, 1 * kMiB, 3601 * kMiB, ""}, 1.0, "1.0 of 3601.0 MiB (0%) 1.0 MiB/s, 1:00:00 left"},
      // A pipe: no total, so neither percent nor time left.
      {{0, 0, 12 * kMiB, 0, ""}, 2.0, "12.0 MiB 6.0 MiB/s"},
  };
  for (const Case& c : cases) EXPECT_EQ(ProgressText(c.counts, c.seconds), c.text);
}

const ProgressCounts kStill{1, 2, 0, kMiB, "x.hbx"};  // no rate: the same text every time
const std::string kStillText = "[1/2] 0.0 of 1.0 MiB (0%) x.hbx";
constexpr std::chrono::hours kNever{1};  // the drawing thread draws once only

TEST(ProgressLine, NotShownWritesNothingAndLeavesTheStreams) {
  std::ostringstream err, out;
  {
    ProgressLine line(err, out, false, true, kNever);
    EXPECT_EQ(&line.Err(), &err);
    EXPECT_EQ(&line.Out(), &out);
    line.Set(kStill);
    line.Redraw();
  }
  EXPECT_EQ(err.str(), "");
}

TEST(ProgressLine, ClearedBeforeAMessageAndDrawnAgainAfterIt) {
  std::ostringstream err, out;
  {
    ProgressLine line(err, out, true, false, kNever);
    line.Set(kStill);
    line.Redraw();
    line.Err() << "Unable to open:\n"
               << "x.hbx"
               << "\n";
    line.Redraw();
    // Standard output elsewhere than the terminal leaves the line alone.
    line.Out() << "report\n";
    line.Redraw();
  }
  EXPECT_EQ(err.str(), kClear + kStillText + kClear + "Unable to open:\nx.hbx\n" + kClear +
                           kStillText + kClear);
  EXPECT_EQ(out.str(), "report\n");
}

TEST(ProgressLine, NeverDrawnOverALineBegun) {
  std::ostringstream err, out;
  {
    ProgressLine line(err, out, true, true, kNever);
    line.Set(kStill);
    line.Redraw();
    line.Out() << "Profile 0";  // on the same terminal, not yet ended
    line.Redraw();
    line.Out() << " at offset 8\n";
    line.Err() << "Replace x.adp? [y/N] " << std::flush;
    line.Redraw();
    line.AtLineStart();  // answered
    line.Redraw();
  }
  EXPECT_EQ(err.str(),
            kClear + kStillText + kClear + "Replace x.adp? [y/N] " + kClear + kStillText + kClear);
  EXPECT_EQ(out.str(), "Profile 0 at offset 8\n");
}

TEST(ProgressLine, DrawnOnceAnIntervalWhateverTheUpdates) {
  std::ostringstream err, out;
  {
    ProgressLine line(err, out, true, false, kNever);
    for (std::uint64_t i = 0; i < 1000; ++i) line.Set({i, 1000, i * kMiB, 1000 * kMiB, ""});
  }
  const std::string text = err.str();
  std::size_t clears = 0;
  for (std::size_t at = text.find(kClear); at != std::string::npos;
       at = text.find(kClear, at + 1)) {
    ++clears;
  }
  // Drawn once at the start, however short the work, then cleared.
  EXPECT_EQ(clears, 2u) << text;
  EXPECT_TRUE(text.starts_with(kClear)) << text;
  EXPECT_TRUE(text.ends_with(kClear)) << text;
}

}  // namespace
}  // namespace velmora::cli
