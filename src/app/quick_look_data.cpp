/*
 * Folds a stream of profiles into columns of per-cell extremes, and runs the load that feeds them
 * on a worker thread. The loader's worker opens the file through a filter that obeys the stop
 * signal, passes the reader's profiles to AddProfile one by one, places the damage marks, and
 * calls Finish last, since the usual time step needs all steps counted. Ordinals are positions in
 * the whole stream, and Reserve turns them into column indices, merging pairs of columns first
 * when capacity requires it. A column index is therefore good only until the next Reserve. The
 * result passes to the caller through Take, which joins the worker first.
 */
#include "app/quick_look_data.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <limits>
#include <utility>

#include "convert/open_profiles.h"

namespace velmora::app {
namespace {

// Starting values of a cell that has taken no velocity: the minimum lies above the maximum, so the
// first real value replaces both, and merging with such a cell changes nothing.
constexpr std::int16_t kNoMin = std::numeric_limits<std::int16_t>::max();
constexpr std::int16_t kNoMax = std::numeric_limits<std::int16_t>::min();

std::optional<std::int64_t> Larger(std::optional<std::int64_t> a, std::optional<std::int64_t> b) {
  if (!a) return b;
  if (!b) return a;
  return std::max(*a, *b);
}

// Needs `a` to be the earlier column, since the firsts come from it and the lasts from `b`. A half
// without profiles has meaningless measurement numbers, so its profile count decides whether they
// are used. The time gap stays unset here because Finish derives it from the largest step.
QuickLookColumn Merged(const QuickLookColumn& a, const QuickLookColumn& b) {
  QuickLookColumn m;
  m.profiles = a.profiles + b.profiles;
  m.first_time = a.first_time ? a.first_time : b.first_time;
  m.last_time = b.last_time ? b.last_time : a.last_time;
  m.first_measurement = a.profiles > 0 ? a.first_measurement : b.first_measurement;
  m.last_measurement = b.profiles > 0 ? b.last_measurement : a.last_measurement;
  m.largest_step = Larger(a.largest_step, b.largest_step);
  m.checksum_failure = a.checksum_failure || b.checksum_failure;
  m.reader_problem = a.reader_problem || b.reader_problem;
  m.measurement_gap = a.measurement_gap || b.measurement_gap;
  return m;
}

// Widens each cell's extremes `low` and `high` by the profile's `values`,
// and `lowest` and `highest` over them all; returns those two. Extremes held
// in locals, which no store to the cells can change, and one element type
// per loop, so that it runs many cells at once.
template <typename T>
std::pair<T, T> Widen(const T* values, std::size_t n, T* low, T* high, T lowest, T highest) {
  for (std::size_t i = 0; i < n; ++i) {
    low[i] = std::min(low[i], values[i]);
    high[i] = std::max(high[i], values[i]);
    lowest = std::min(lowest, values[i]);
    highest = std::max(highest, values[i]);
  }
  return {lowest, highest};
}

std::uint32_t Mix(std::uint32_t from, std::uint32_t to, double t) {
  std::uint32_t rgb = 0;
  for (const int shift : {16, 8, 0}) {
    const double a = static_cast<double>((from >> shift) & 0xff);
    const double b = static_cast<double>((to >> shift) & 0xff);
    const auto channel = static_cast<std::uint32_t>(a + (b - a) * t + 0.5);
    rgb |= std::min<std::uint32_t>(channel, 255) << shift;
  }
  return rgb;
}

}  // namespace

QuickLookData::QuickLookData(std::size_t capacity)
    : capacity_(std::max<std::size_t>(capacity, 1)) {}

void QuickLookData::SetLayout(std::size_t beams, std::size_t cells) {
  if (has_layout_) return;
  has_layout_ = true;
  // Each cell of each beam costs 6 bytes: two 16-bit velocities and two single bytes. With 4 beams
  // and 100 cells a column takes 2400 bytes, so at most 27962 columns fit the budget. The floor of
  // 1 keeps an empty layout from dividing by zero.
  const std::size_t column_bytes = std::max<std::size_t>(beams * cells, 1) * 6;
  capacity_ = std::clamp<std::size_t>(kMemoryBudget / column_bytes, 1, capacity_);
  // Marks placed before the layout was known hold no values yet.
  while (columns_.size() > capacity_) MergePairs();
  // Set only after the merging above, which must still see zero values per column because the
  // value arrays are empty until FitValues runs.
  beams_ = beams;
  cells_ = cells;
  FitValues();
}

// The column is the outermost index, so growing or shrinking at the end leaves the values of the
// remaining columns where they are. This holds only while beams and cells stay fixed once values
// exist.
void QuickLookData::FitValues() {
  const std::size_t n = columns_.size() * cells_ * beams_;
  velocity_min_.resize(n, kNoMin);
  velocity_max_.resize(n, kNoMax);
  array_a_min_.resize(n, 255);
  array_a_max_.resize(n, 0);
}

// With capacity 4, ordinal 4 does not fit at one profile per column; one merge makes it two per
// column, and the ordinal lands in column 2. An ordinal further ahead also creates the columns
// before it, which stay empty until their profiles arrive.
std::size_t QuickLookData::Reserve(std::uint64_t ordinal) {
  while (ordinal / per_column_ >= capacity_) MergePairs();
  const std::size_t column = ColumnOf(ordinal);
  if (column >= columns_.size()) {
    columns_.resize(column + 1);
    FitValues();
  }
  return column;
}

void QuickLookData::MergePairs() {
  // Rounded up, so that an odd last column survives on its own: 5 columns become 3.
  const std::size_t merged = (columns_.size() + 1) / 2;
  const std::size_t cell_values = cells_ * beams_;
  // Merging in place works in ascending order only: the target is never beyond the source pair, so
  // nothing is overwritten before it has been read.
  for (std::size_t to = 0; to < merged; ++to) {
    const std::size_t a = 2 * to;
    const std::size_t b = a + 1;
    QuickLookColumn column = columns_[a];
    if (b < columns_.size()) column = Merged(columns_[a], columns_[b]);
    columns_[to] = column;
    for (std::size_t i = 0; i < cell_values; ++i) {
      const std::size_t at = a * cell_values + i;
      std::int16_t vmin = velocity_min_[at], vmax = velocity_max_[at];
      std::uint8_t amin = array_a_min_[at], amax = array_a_max_[at];
      if (b < columns_.size()) {
        const std::size_t next = b * cell_values + i;
        vmin = std::min(vmin, velocity_min_[next]);
        vmax = std::max(vmax, velocity_max_[next]);
        amin = std::min(amin, array_a_min_[next]);
        amax = std::max(amax, array_a_max_[next]);
      }
      const std::size_t into = to * cell_values + i;
      velocity_min_[into] = vmin;
      velocity_max_[into] = vmax;
      array_a_min_[into] = amin;
      array_a_max_[into] = amax;
    }
  }
  // Cutting the arrays here also discards the old values past the merged columns, so columns added
  // later start without values.
  columns_.resize(merged);
  FitValues();
  // Doubling matches the move just made: the profiles of old column c are now found by ColumnOf in
  // column c / 2.
  per_column_ *= 2;
}

void QuickLookData::NoteStep(std::int64_t step) {
  const auto found = steps_.find(step);
  if (found != steps_.end()) {
    ++found->second;
  } else if (steps_.size() < kStepKinds) {
    steps_.emplace(step, 1);
  }
}

void QuickLookData::AddProfile(const ProfileRecordView& profile) {
  if (!has_layout_) SetLayout(profile.beams, profile.cells);
  const std::size_t at = Reserve(profiles_);
  // Taken after Reserve, which may merge or reallocate the columns.
  QuickLookColumn& column = columns_[at];
  if (problem_pending_) {
    column.reader_problem = true;
    problem_pending_ = false;
  }

  // A repeated or smaller number counts as a gap too. The unsigned addition wraps, so 0 after
  // 4294967295 does not.
  if (previous_measurement_ && profile.measurement != *previous_measurement_ + 1) {
    column.measurement_gap = true;
  }
  previous_measurement_ = profile.measurement;
  const std::optional<std::int64_t> time = SecondsSince1970(profile.time);
  if (time) {
    if (previous_time_) {
      const std::int64_t step = *time - *previous_time_;
      // The step is charged to the column of the later profile, so a gap between two columns shows
      // in the second.
      column.largest_step = Larger(column.largest_step, step);
      NoteStep(step);
    }
    if (!column.first_time) column.first_time = time;
    column.last_time = time;
  }
  // Stored even when unset, so that no step is measured across a profile without a usable time.
  previous_time_ = time;
  // Must come before the count is raised, as a count of zero is what identifies the column's first
  // profile.
  if (column.profiles == 0) column.first_measurement = profile.measurement;
  column.last_measurement = profile.measurement;
  ++column.profiles;
  // Raised before the layout check below, so that a profile whose values are left out still takes
  // up its ordinal and later marks hit the right column.
  ++profiles_;

  // Beams and cells are compared separately, because 4 x 10 and 10 x 4 hold equally many values in
  // different places. The size checks keep Widen from reading past the profile's data.
  if (profile.beams != beams_ || profile.cells != cells_ ||
      profile.velocity.size() < beams_ * cells_ || profile.byte_array_a.size() < beams_ * cells_) {
    column.reader_problem = true;  // no layout to place its values in
    return;
  }
  const std::size_t n = cells_ * beams_;
  const std::size_t base = at * n;
  // The largest magnitude follows from the profile's two extremes.
  const auto [lowest, highest] = Widen<std::int16_t>(
      profile.velocity.data(), n, velocity_min_.data() + base, velocity_max_.data() + base, 0, 0);
  const auto [a_lowest, a_highest] =
      Widen<std::uint8_t>(profile.byte_array_a.data(), n, array_a_min_.data() + base,
                          array_a_max_.data() + base, 255, 0);
  // Negated as int, since 32768 does not fit in 16 bits. Extremes of -300 and 120 raise a limit of
  // 200 to 300.
  velocity_limit_ =
      std::max({velocity_limit_, static_cast<int>(highest), -static_cast<int>(lowest)});
  array_a_low_ = std::min<int>(array_a_low_, a_lowest);
  array_a_high_ = std::max<int>(array_a_high_, a_highest);
}

void QuickLookData::MarkChecksumFailure(std::uint64_t ordinal) {
  columns_[Reserve(ordinal)].checksum_failure = true;
}

void QuickLookData::Finish() {
  // Damage reported after the last profile has no next one to mark, so the last column takes it.
  if (problem_pending_ && !columns_.empty()) columns_.back().reader_problem = true;
  problem_pending_ = false;

  std::uint64_t total = 0;
  for (const auto& [step, count] : steps_) total += count;
  usual_step_.reset();
  std::uint64_t seen = 0;
  // The map is ordered by step, so the first one at which half of all counts are reached is the
  // median, the lower one on a tie. Five steps of 60 s and one of 600 s give 60. Without steps the
  // usual step stays unset and no column gets a time gap.
  for (const auto& [step, count] : steps_) {
    seen += count;
    if (2 * seen >= total) {
      usual_step_ = step;
      break;
    }
  }
  // With a usual step of 60 s, a step of 90 s is no gap (180 against 180) but 91 s is (182 against
  // 180).
  for (QuickLookColumn& column : columns_) {
    // Twice the step beyond three usual steps: 1.5 times, without rounding.
    column.time_gap = usual_step_ && *usual_step_ > 0 && column.largest_step &&
                      2 * *column.largest_step > 3 * *usual_step_;
  }
}

// Extremes of -200 and 150 show -200. A cell without a value returns its starting minimum, 32767;
// such a cell is recognised by a minimum above its maximum.
int QuickLookData::VelocityShown(std::size_t column, std::size_t cell, std::size_t beam) const {
  const int low = VelocityMin(column, cell, beam);
  const int high = VelocityMax(column, cell, beam);
  return -low > high ? low : high;
}

std::uint32_t DivergingColour(int value, int limit) {
  constexpr std::uint32_t kBlue = 0x2166ac, kWhite = 0xffffff, kRed = 0xb2182b;
  // Also the case when every velocity is zero, where the division below would have no scale.
  if (limit <= 0) return kWhite;
  const double t = std::clamp(static_cast<double>(value) / limit, -1.0, 1.0);
  return t < 0 ? Mix(kWhite, kBlue, -t) : Mix(kWhite, kRed, t);
}

std::uint32_t SequentialColour(int value, int low, int high) {
  constexpr std::uint32_t kDark = 0x081d58, kTeal = 0x41b6c4, kPale = 0xffffd9;
  if (high <= low) return kTeal;
  const double t = std::clamp(static_cast<double>(value - low) / (high - low), 0.0, 1.0);
  // Each half of the range is stretched to 0 to 1, and both give teal at the middle: 25 in a range
  // of 0 to 100 lies halfway from dark to teal.
  return t < 0.5 ? Mix(kDark, kTeal, 2 * t) : Mix(kTeal, kPale, 2 * t - 1);
}

// ---------------------------------------------------------------------------

// Sources whose reads end once the load is cancelled, so that neither the
// walk nor the conversion reads on through a long stretch of damage.
class QuickLookLoader::StoppableFiles final : public FileSystemFilter {
 public:
  StoppableFiles(FileSystem& files, const StopSignal& stop)
      : FileSystemFilter(files), stop_(stop) {}

  std::unique_ptr<ByteSource> OpenRead(const std::string& path, int& error) override {
    std::unique_ptr<ByteSource> source = Inner().OpenRead(path, error);
    if (!source) return nullptr;
    return std::make_unique<Source>(std::move(source), stop_);
  }

 private:
  class Source final : public ByteSourceFilter {
   public:
    Source(std::unique_ptr<ByteSource> inner, const StopSignal& stop)
        : ByteSourceFilter(std::move(inner)), stop_(stop) {}
    std::size_t Read(std::uint8_t* dst, std::size_t n) override {
      // Zero bytes alone would look like the end of the file; Error tells the two apart.
      if (stop_.Requested()) return 0;
      return Inner().Read(dst, n);
    }
    // A cancelled read fails rather than passing for the end of the data.
    int Error() const override { return stop_.Requested() ? ECANCELED : Inner().Error(); }

   private:
    const StopSignal& stop_;
  };

  const StopSignal& stop_;
};

QuickLookLoader::QuickLookLoader(std::string path, const RecordingOptions& options,
                                 std::size_t capacity, FileSystem& files)
    : path_(std::move(path)),
      options_(options),
      capacity_(capacity),
      files_(std::make_unique<StoppableFiles>(files, stop_)) {
  // Started in the body, when all members that Run uses have been constructed.
  worker_ = std::thread([this] { Run(); });
}

QuickLookLoader::~QuickLookLoader() {
  // The request comes before the join, so that the wait ends at the next read instead of after the
  // whole file. The join must finish before the members go, as Run uses them.
  stop_.Request();
  if (worker_.joinable()) worker_.join();
}

QuickLookResult QuickLookLoader::Take() {
  // Joining makes the worker's writes to the result visible here. A second call finds the worker
  // gone and the data already moved out.
  if (worker_.joinable()) worker_.join();
  return std::move(result_);
}

void QuickLookLoader::Run() {
  QuickLookResult result;
  auto data = std::make_unique<QuickLookData>(capacity_);
  // The conversion itself says where it drops damaged records among the
  // profiles, so the recording is read once.
  RecordingOptions options = options_;
  options.keep_failure_places = true;
  std::optional<std::uint64_t> size;
  // Only a recording needs this separate opening; a converted file's size comes from the opened
  // profiles.
  if (IsRecordingPath(path_)) size = RecordingSize();
  const std::unique_ptr<OpenedProfiles> profiles = OpenProfiles(path_, options, *files_);
  RecordingProfiles* recording = profiles->Recording();
  std::deque<std::uint64_t> places;
  if (ProfileFileReader* reader = profiles->Reader()) {
    ReadProfiles(*reader, recording, places, result, std::move(data),
                 profiles->IsRecording() ? size : profiles->Size());
  }
  // A converted file that cannot be opened or read is named, the
  // system's reason left out; a recording's conversion says why itself.
  for (const ShownMessage& m : profiles->Finish().messages) result.messages.push_back(m.text);
  if (recording != nullptr) {
    // Every failure has been told once the conversion has ended; those
    // after the last profile belong to it.
    for (const std::uint64_t place : recording->TakeFailurePlaces()) places.push_back(place);
    const std::uint64_t read = result.data ? result.data->Profiles() : 0;
    for (const std::uint64_t place : places) {
      // A failure after the last of 100 profiles has place 100 and is moved to 99, so that no
      // column without profiles is added for it.
      if (read > 0) result.data->MarkChecksumFailure(std::min(place, read - 1));
    }
    result.checksum_failures = recording->ChecksumFailures();
  }
  if (result.data) result.data->Finish();
  result.cancelled = stop_.Requested();
  if (result.cancelled) {
    // What a cancelled read made the conversion say is no news.
    result.data.reset();
    result.messages.clear();
  }
  result_ = std::move(result);
  // Set here as well because the loop reports no progress when the size is unknown, and may end
  // short of 1000.
  progress_.store(1000, std::memory_order_relaxed);
  // Stored last with release order, so that a thread seeing Done also sees the finished result.
  done_.store(true, std::memory_order_release);
}

std::optional<std::uint64_t> QuickLookLoader::RecordingSize() {
  int error = 0;
  const std::unique_ptr<ByteSource> source = files_->OpenRead(path_, error);
  // The conversion says why it cannot open the file.
  if (!source) return std::nullopt;
  return source->Size();
}

void QuickLookLoader::ReadProfiles(ProfileFileReader& reader, RecordingProfiles* recording,
                                   std::deque<std::uint64_t>& places, QuickLookResult& result,
                                   std::unique_ptr<QuickLookData> data,
                                   std::optional<std::uint64_t> size) {
  QuickLookData& d = *data;
  reader.SetProblemHandler([&d, &result](const ProfileProblem&) {
    d.MarkProblemBeforeNext();
    ++result.problems;
  });
  // Without headers the layout is taken from the first profile, in AddProfile.
  if (reader.Headers() != nullptr) d.SetLayout(reader.Beams(), reader.Cells());
  std::uint64_t read = 0;
  while (!stop_.Requested()) {
    const ProfileRecordView* profile = reader.Next();
    if (profile == nullptr) break;
    d.AddProfile(*profile);
    ++read;
    // The conversion runs ahead of the reader: a failure before a profile
    // not read yet waits for it.
    if (recording != nullptr) {
      for (const std::uint64_t place : recording->TakeFailurePlaces()) places.push_back(place);
    }
    // Place 5 lies before the sixth profile, so it waits until 6 have been read. Marking it sooner
    // could add a column, or force a merge, for a profile that may never come.
    while (!places.empty() && places.front() < read) {
      d.MarkChecksumFailure(places.front());
      places.pop_front();
    }
    const std::uint64_t done = recording != nullptr ? recording->BytesRead() : reader.EndOffset();
    if (size && *size > 0) {
      // Multiplied before dividing, as the integer quotient alone would be 0 until the end. The
      // cap keeps the progress within 1000 if more bytes are counted than the size states.
      progress_.store(static_cast<int>(std::min(done, *size) * 1000 / *size),
                      std::memory_order_relaxed);
    }
  }
  // The handler refers to the data object, which Run drops after a cancelled load while the reader
  // still exists.
  reader.SetProblemHandler(nullptr);
  result.data = std::move(data);
}

}  // namespace velmora::app
