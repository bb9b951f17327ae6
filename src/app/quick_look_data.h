// The quick look's picture of a recording or converted file, reduced to a
// bounded number of columns while the profiles stream past, and the loader
// that fills it on a thread of its own. No widget code: the window draws
// what this holds.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "convert/recording_profiles.h"
#include "format/profile_file_reader.h"
#include "platform/file_system.h"
#include "platform/stop_signal.h"

namespace velmora::app {

// What one column knows of the profiles it summarises.
struct QuickLookColumn {
  std::uint32_t profiles = 0;
  std::optional<std::int64_t> first_time, last_time;  // seconds since 1970
  std::uint32_t first_measurement = 0, last_measurement = 0;
  // The largest time step into or within the column, in seconds.
  std::optional<std::int64_t> largest_step;
  bool checksum_failure = false;  // a damaged record was dropped before one of its profiles
  bool reader_problem = false;    // the converted file's reader found damage here
  bool measurement_gap = false;   // a measurement number did not follow its predecessor
  bool time_gap = false;          // set by Finish: a step beyond 1.5 x the usual one

  bool Damaged() const { return checksum_failure || reader_problem; }
  bool Gap() const { return measurement_gap || time_gap; }
};

// Profiles go into columns of 1, 2, 4, ... profiles each: when the next
// profile would need a column beyond the capacity, neighbouring pairs of
// columns are merged and each column takes twice as many. Memory is fixed
// by the capacity, beams and cells, whatever the number of profiles, and a
// merge loses no extreme: each column keeps the smallest and largest value
// of every cell and beam.
class QuickLookData {
 public:
  // Columns and cells beyond what this many bytes hold are not kept.
  static constexpr std::size_t kMemoryBudget = 64u << 20;

  // `capacity` columns at most; at least one.
  explicit QuickLookData(std::size_t capacity);
  // The profiles' beams and cells, given once before the first profile
  // (marks may come before it). When beams x cells is so large that the
  // columns would not fit the budget, fewer columns are kept.
  void SetLayout(std::size_t beams, std::size_t cells);
  bool HasLayout() const { return has_layout_; }

  // The next profile in order. A profile whose layout differs from the
  // data's is counted and marked as damage, its values left out.
  void AddProfile(const ProfileRecordView& profile);
  // A damaged record lay before the profile of 0-based position `ordinal`
  // (a later profile than any added so far may be named).
  void MarkChecksumFailure(std::uint64_t ordinal);
  // The reader reported damage before the next profile.
  void MarkProblemBeforeNext() { problem_pending_ = true; }
  // Places marks still waiting for a profile into the last column and finds
  // the gaps in time.
  void Finish();

  std::size_t Capacity() const { return capacity_; }
  std::size_t Beams() const { return beams_; }
  std::size_t Cells() const { return cells_; }
  std::size_t Columns() const { return columns_.size(); }
  std::uint64_t ProfilesPerColumn() const { return per_column_; }
  std::uint64_t Profiles() const { return profiles_; }
  const QuickLookColumn& Column(std::size_t column) const { return columns_[column]; }
  // The column that holds the profile of 0-based position `ordinal`.
  std::size_t ColumnOf(std::uint64_t ordinal) const {
    return static_cast<std::size_t>(ordinal / per_column_);
  }
  // The usual time step (the median of all steps), once finished.
  std::optional<std::int64_t> UsualStep() const { return usual_step_; }

  std::int16_t VelocityMin(std::size_t column, std::size_t cell, std::size_t beam) const {
    return velocity_min_[Index(column, cell, beam)];
  }
  std::int16_t VelocityMax(std::size_t column, std::size_t cell, std::size_t beam) const {
    return velocity_max_[Index(column, cell, beam)];
  }
  std::uint8_t ArrayAMin(std::size_t column, std::size_t cell, std::size_t beam) const {
    return array_a_min_[Index(column, cell, beam)];
  }
  std::uint8_t ArrayAMax(std::size_t column, std::size_t cell, std::size_t beam) const {
    return array_a_max_[Index(column, cell, beam)];
  }
  // What a column shows: the extreme of larger magnitude (the positive one
  // on a tie), so that a short strong current is not averaged away.
  int VelocityShown(std::size_t column, std::size_t cell, std::size_t beam) const;
  // The largest magnitude of any velocity, and the range of ByteArrayA.
  int VelocityLimit() const { return velocity_limit_; }
  int ArrayALow() const { return array_a_low_; }
  int ArrayAHigh() const { return array_a_high_; }

 private:
  std::size_t Index(std::size_t column, std::size_t cell, std::size_t beam) const {
    return (column * cells_ + cell) * beams_ + beam;
  }
  // Makes room for the profile of position `ordinal`; its column exists after.
  std::size_t Reserve(std::uint64_t ordinal);
  void MergePairs();
  // Sizes the values to the columns, cells and beams; new ones hold no value.
  void FitValues();
  void NoteStep(std::int64_t step);

  std::size_t capacity_;
  std::size_t beams_ = 0;
  std::size_t cells_ = 0;
  std::uint64_t per_column_ = 1;
  std::uint64_t profiles_ = 0;
  std::vector<QuickLookColumn> columns_;
  std::vector<std::int16_t> velocity_min_, velocity_max_;
  std::vector<std::uint8_t> array_a_min_, array_a_max_;
  bool has_layout_ = false;
  bool problem_pending_ = false;
  std::optional<std::int64_t> previous_time_;
  std::optional<std::uint32_t> previous_measurement_;
  // How often each step occurred, for the median; steps beyond this many
  // different values are too irregular to tell a gap by and are dropped.
  static constexpr std::size_t kStepKinds = 4096;
  std::map<std::int64_t, std::uint64_t> steps_;
  std::optional<std::int64_t> usual_step_;
  int velocity_limit_ = 0;
  int array_a_low_ = 255;
  int array_a_high_ = 0;
};

// The sound colours of the two scales, as 0xRRGGBB. Velocity: blue for the
// negative limit, white for zero, red for the positive limit. ByteArrayA:
// dark blue for `low`, through teal, to pale yellow for `high`.
std::uint32_t DivergingColour(int value, int limit);
std::uint32_t SequentialColour(int value, int low, int high);
// Where a column holds no profile, and the strip's two marks.
inline constexpr std::uint32_t kNoDataColour = 0x9a9a9a;
inline constexpr std::uint32_t kDamageColour = 0xd7301f;
inline constexpr std::uint32_t kGapColour = 0xe08214;

// What a finished load gives the window.
struct QuickLookResult {
  std::unique_ptr<QuickLookData> data;  // nullptr when nothing could be read
  std::vector<std::string> messages;    // of the conversion, or why the file was unreadable
  std::uint64_t checksum_failures = 0;
  std::uint64_t problems = 0;  // reader findings
  bool cancelled = false;
};

// Reads one recording (converted in memory as Convert would, with the given
// options) or one converted file on a thread of its own. A recording is
// read once: its conversion gives the values and tells where it dropped
// damaged records among the profiles. Cancel, or the
// destructor, ends the reading at the next read of the file.
class QuickLookLoader {
 public:
  QuickLookLoader(std::string path, const RecordingOptions& options, std::size_t capacity,
                  FileSystem& files = LocalFileSystem());
  ~QuickLookLoader();
  QuickLookLoader(const QuickLookLoader&) = delete;
  QuickLookLoader& operator=(const QuickLookLoader&) = delete;

  void Cancel() { stop_.Request(); }
  // 0 to 1000.
  int Progress() const { return progress_.load(std::memory_order_relaxed); }
  bool Done() const { return done_.load(std::memory_order_acquire); }
  // Waits for the end and takes the outcome (once).
  QuickLookResult Take();

 private:
  class StoppableFiles;
  void Run();
  // The recording's size, for the progress; unset when it is not known.
  std::optional<std::uint64_t> RecordingSize();
  // Reads profiles into a new data object, which goes into `result`
  // unfinished, with the failure places that still wait for a profile
  // left in `places`; `size` scales the progress to 1000.
  void ReadProfiles(ProfileFileReader& reader, RecordingProfiles* recording,
                    std::deque<std::uint64_t>& places, QuickLookResult& result,
                    std::unique_ptr<QuickLookData> data, std::optional<std::uint64_t> size);

  std::string path_;
  RecordingOptions options_;
  std::size_t capacity_;
  StopSignal stop_;
  std::unique_ptr<StoppableFiles> files_;
  std::atomic<int> progress_{0};
  std::atomic<bool> done_{false};
  QuickLookResult result_;
  std::thread worker_;
};

}  // namespace velmora::app
