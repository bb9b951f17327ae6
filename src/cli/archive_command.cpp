/*
 * Converts or exports the recordings found below the given paths on several threads, and reports
 * them in a fixed order with a summary at the end. RunArchive prepares signals and output and
 * calls RunArchiveWalk, where Walk first builds the complete list and Workers then converts it.
 * The list does not change once the threads run, so they read it without a lock; the queue's state
 * is under one mutex, and the progress figures are atomics. Left temporaries are looked for after
 * the threads have been joined.
 */
#include "cli/archive_command.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>

#include "cli/export_loader.h"
#include "cli/json_writer.h"
#include "cli/left_temporaries_report.h"
#include "cli/message_output.h"
#include "cli/progress_line.h"
#include "cli/stop_signals.h"
#include "convert/conversions_ahead.h"
#include "convert/converter.h"
#include "convert/messages.h"
#include "convert/open_profiles.h"
#include "export/netcdf_export.h"
#include "platform/file_system.h"
#include "platform/left_temporaries.h"
#include "platform/processors.h"
#include "platform/prompt.h"
#include "platform/spare_processors.h"

namespace velmora::cli {
namespace {

namespace fs = std::filesystem;

constexpr char kNotRegular[] = "Not a regular file:\r";

// A recording the walk found, or what it could not look into.
struct Found {
  std::string path;
  // Empty for a folder that could not be listed. Such an entry is reported but not counted as a
  // recording found.
  std::string output;
  // Stays 0 when the size is not known, which only makes the progress total smaller.
  std::uint64_t size = 0;
  // Set when it is reported failed without a conversion.
  std::vector<ShownMessage> problem;
};

// The output's name: beside the recording, or at its path relative to the
// PATH it was found under, below `to`.
std::string OutputOf(const fs::path& path, const fs::path& root, const std::string& to,
                     bool netcdf) {
  std::string output;
  if (to.empty()) {
    output = OutputPathFor(path.string());
  } else {
    // Compares the texts of the paths: /data/a/run.hbx found under /data goes to folder a below
    // `to`. With no relative path, or when the path is the root itself, the file's name alone is
    // used.
    fs::path relative = path.lexically_relative(root);
    if (relative.empty() || relative == ".") relative = path.filename();
    output = OutputPathFor((fs::path(to) / relative).string());
  }
  // NAME.adp becomes NAME.nc.
  if (netcdf) output.replace(output.size() - 4, 4, ".nc");
  return output;
}

// Collects entries in `found`, which the callers read directly. Add comes first, once for each
// PATH, and ClaimOutputs after the last of them, since it compares the whole list.
class Walk {
 public:
  Walk(const std::string& to, bool netcdf) : to_(to), netcdf_(netcdf) {}

  std::vector<Found> found;

  // A PATH is followed if it is a link. A folder is walked; anything else
  // given is taken as a recording, by its whole path as convert takes it.
  void Add(const std::string& given) {
    std::error_code error;
    // This call follows links and reports trouble through `error` instead of throwing. A missing
    // path that is named like a recording still becomes an entry, and its conversion reports the
    // failure.
    const fs::file_status status = fs::status(given, error);
    if (fs::is_directory(status)) {
      // Marks where this folder's entries start, so that the sort leaves earlier PATHs alone. The
      // PATHs keep the order given, and inside each folder the order no longer depends on the file
      // system.
      const std::size_t first = found.size();
      // Without a trailing slash, for the paths relative to it.
      std::string root = given;
      while (root.size() > 1 && root.back() == '/') root.pop_back();
      Folder(root, root);
      std::sort(found.begin() + static_cast<std::ptrdiff_t>(first), found.end(),
                [](const Found& a, const Found& b) { return a.path < b.path; });
      return;
    }
    const fs::path path(given);
    // The root is the file's own folder, so with --to the output lands directly in it:
    // /data/x/run.hbx goes to /out, not to /out/x.
    Found entry{given, OutputOf(path, path.parent_path(), to_, netcdf_), 0, {}};
    if (!IsRecordingPath(given)) {
      entry.problem.push_back({messages::kInvalidFileType + given, false, 0});
    } else if (fs::is_regular_file(status)) {
      // On failure file_size returns the largest possible number, which would ruin the progress
      // total; it is put back to 0.
      entry.size = fs::file_size(path, error);
      if (error) entry.size = 0;
    }
    // A pipe given by name is read as convert reads it; one that is found
    // in a folder is not.
    found.push_back(std::move(entry));
  }

  // Two recordings may not share one output (run.hbx and run.hby, or one
  // name below two PATHs with --to): the first in the walk's order keeps it.
  void ClaimOutputs() {
    std::unordered_set<std::string> claimed;
    for (Found& entry : found) {
      // An entry that already has a problem writes nothing, so it must not take the name from one
      // that will.
      if (!entry.problem.empty() || entry.output.empty()) continue;
      // Normalised, so that out/./run.adp and out/run.adp count as one. The second insert of a
      // name fails, and that entry becomes a reported problem instead of overwriting the first.
      if (!claimed.insert(fs::path(entry.output).lexically_normal().string()).second) {
        entry.problem.push_back({messages::kAlreadyWritten + entry.output, false, 0});
      }
    }
  }

 private:
  // Links are not followed, and each entry is judged by its own name: a
  // folder named like a recording is walked, and what it holds is not a
  // recording for that name.
  void Folder(const fs::path& root, const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
      const fs::path path = it->path();
      std::error_code kind_error;
      // Describes the entry itself rather than a link's target, so the walk cannot run in circles
      // through links.
      const fs::file_status status = it->symlink_status(kind_error);
      if (fs::is_symlink(status)) continue;
      if (fs::is_directory(status)) {
        // The root is passed on unchanged, because output paths are relative to the PATH and not
        // to the folder being listed.
        Folder(root, path);
        continue;
      }
      if (!IsRecordingPath(path.filename().string())) continue;
      Found entry{path.string(), OutputOf(path, root, to_, netcdf_), 0, {}};
      if (!fs::is_regular_file(status)) {
        // A pipe would wait for a writer, a device has no end.
        entry.problem.push_back({kNotRegular + entry.path, false, 0});
      } else {
        entry.size = it->file_size(kind_error);
        if (kind_error) entry.size = 0;
      }
      found.push_back(std::move(entry));
    }
    // Reached when the folder cannot be opened and when its listing breaks off. What was found
    // before the break stays in the list, and the entry with no output carries the system's error.
    if (error) {
      found.push_back({folder.string(),
                       {},
                       0,
                       {{messages::kUnableToOpen + folder.string(), true, error.value()}}});
    }
  }

  std::string to_;
  bool netcdf_;
};

// Bytes of the recording a worker converts, for the progress line.
class WorkerProgress final : public BatchObserver {
 public:
  // Called on the worker's thread while the reporting thread reads the number, hence the atomic.
  void FileStarted(std::size_t, const std::string&) override { bytes.store(0); }
  void Progress(std::uint64_t bytes_read) override { bytes.store(bytes_read); }
  std::atomic<std::uint64_t> bytes{0};
};

// The recordings converted on `jobs` threads, each result handed back in
// the walk's order. A worker takes a recording only within a window ahead
// of the one reported next, so that the results waiting stay few.
class Workers {
 public:
  Workers(const std::vector<Found>& found, const ArchiveOptions& options, const StopSignal& stop)
      : found_(found), options_(options), stop_(stop), files_(&stop) {
    const std::size_t jobs = static_cast<std::size_t>(std::max(options.jobs, 1));
    // No more threads than recordings, but at least one: 8 jobs and 3 recordings give 3. With an
    // empty list the single thread ends at once, and that is what lets Next report the end.
    const std::size_t count = std::min<std::size_t>(jobs, std::max<std::size_t>(found.size(), 1));
    // With 3 threads the window is 12, so while recording 0 is unreported no worker goes beyond
    // number 11.
    window_ = 4 * count;
    settings_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      progress_.push_back(std::make_unique<WorkerProgress>());
      AloneSettings& settings = settings_[i];
      settings.ChecksumControl = !options.no_checksum;
      settings.DownOrientation = options.down;
      settings.stop = &stop;
      settings.observer = progress_[i].get();
      // Side by side, each works as a parallel batch's jobs do: large
      // blocks would only stream through the caches.
      if (count > 1) settings.side_by_side = &spare_;
      converters_.push_back(std::make_unique<AloneConverter>(settings, files_));
    }
    // Set before the first thread starts, because a thread that finds nothing to do subtracts
    // itself right away.
    active_ = count;
    for (std::size_t i = 0; i < count; ++i) threads_.emplace_back([this, i] { Work(i); });
  }
  // The threads end when the list is used up or a stop is requested. Without a stop, the owner has
  // to call Next until `ended`, or a worker waiting for room in the window would never finish.
  ~Workers() {
    for (std::thread& thread : threads_) thread.join();
  }

  // The next result in order: false when none comes within `wait`, or
  // (with `ended` set) when none will come.
  bool Next(std::chrono::milliseconds wait, std::size_t& index, AloneResult& result, bool& ended) {
    std::unique_lock lock(mutex_);
    ended = false;
    // A result that arrives early is held: with number 2 done and 1 still running, this waits for
    // 1. Once no worker is active nothing more can come, so the wait ends as well.
    const auto ready = [&] { return done_.contains(reported_) || active_ == 0; };
    if (!done_ready_.wait_for(lock, wait, ready)) return false;
    auto it = done_.find(reported_);
    if (it == done_.end()) {
      // Stopped: what was converted after a gap is still reported.
      if (done_.empty()) {
        ended = true;
        return false;
      }
      it = done_.begin();
    }
    index = it->first;
    result = std::move(it->second);
    done_.erase(it);
    // Moves past the result just handed out. This number is also the lower edge of the window the
    // workers wait on.
    reported_ = index + 1;
    // Unlocked before the notification, so that the woken workers do not run straight into a held
    // mutex.
    lock.unlock();
    space_.notify_all();
    return true;
  }

  // Adds the bytes of the running conversions to those of the finished ones. The numbers are read
  // one after another without the mutex, so they suit a display but are not one exact moment.
  ArchiveProgress Progress() const {
    ArchiveProgress progress;
    progress.done = finished_.load();
    progress.bytes_done = finished_bytes_.load();
    for (const auto& worker : progress_) progress.bytes_done += worker->bytes.load();
    return progress;
  }

 private:
  void Work(std::size_t worker) {
    for (;;) {
      std::size_t index = 0;
      {
        std::unique_lock lock(mutex_);
        // A stop comes from a signal, which notifies nobody.
        while (!stop_.Requested() && next_ < found_.size() && next_ >= reported_ + window_) {
          // Wakes at least every tenth of a second to look at the stop again; Next's notification
          // ends the wait earlier when room appears.
          space_.wait_for(lock, std::chrono::milliseconds(100));
        }
        if (stop_.Requested() || next_ >= found_.size()) break;
        // Numbers are handed out in rising order under the mutex, so no two workers get the same
        // recording.
        index = next_++;
      }
      // Runs without the mutex, which lets the conversions overlap. The converter belongs to this
      // worker alone.
      AloneResult result = Convert(found_[index], *converters_[worker]);
      // Cleared before the full size is added below. The sum may dip for a moment, but the
      // recording is not counted twice.
      progress_[worker]->bytes.store(0);
      finished_bytes_ += found_[index].size;
      finished_ += 1;
      {
        const std::lock_guard lock(mutex_);
        done_.emplace(index, std::move(result));
      }
      done_ready_.notify_all();
    }
    {
      const std::lock_guard lock(mutex_);
      // Subtracted after the worker's last result is stored, so an active_ of 0 means that done_
      // is complete. The notification that follows wakes Next to see it.
      active_ -= 1;
    }
    done_ready_.notify_all();
  }

  AloneResult Convert(const Found& entry, AloneConverter& converter) {
    AloneResult result;
    result.output = entry.output;
    // A problem found by the walk is passed on as the result's messages, and no file is opened.
    if (!entry.problem.empty()) {
      result.messages = entry.problem;
      return result;
    }
    if (!options_.to.empty()) {
      std::error_code error;
      const fs::path folder = fs::path(entry.output).parent_path();
      // Needed with --to alone, as otherwise the output lies beside its recording. Several workers
      // may ask for the same folder, and one that already exists is no error here.
      if (!folder.empty()) fs::create_directories(folder, error);
      if (error) {
        result.messages.push_back({messages::kUnableToOpen + entry.output, true, error.value()});
        return result;
      }
    }
    if (options_.netcdf != nullptr) return Export(entry);
    AloneJob job;
    job.recording = entry.path;
    job.output = entry.output;
    job.overwrite = options_.overwrite;
    return converter.Convert(job);
  }

  AloneResult Export(const Found& entry) {
    AloneResult result;
    result.output = entry.output;
    // Looked at before the output is examined, so a recording not yet begun when the stop came is
    // reported as stopped and not as skipped.
    if (stop_.Requested()) {
      result.status = AloneStatus::kStopped;
      return result;
    }
    // Anything at the output's path counts as existing, a folder too, because the test is for
    // kMissing and not for a regular file.
    if (!options_.overwrite && files_.Examine(entry.output) != EntryKind::kMissing) {
      result.status = AloneStatus::kSkipped;
      return result;
    }
    NetcdfExportOptions export_options;
    export_options.checksum_control = !options_.no_checksum;
    export_options.down_orientation = options_.down;
    // The file says it is what that command writes.
    export_options.command = "velmora-cli export --netcdf " + entry.output + " " + entry.path;
    export_options.stop = &stop_;
    KeepingPrompt prompt;  // kept for the report; no question is asked
    const NetcdfExportResult exported =
        options_.netcdf(entry.output, {entry.path}, export_options, prompt, files_);
    result.messages = std::move(prompt.shown);
    if (!exported.library_error.empty()) {
      result.messages.push_back({"netCDF: " + exported.library_error, false, 0});
    }
    // Tested before `written`, so that a stopped export is not counted as converted.
    if (exported.stopped) {
      result.status = AloneStatus::kStopped;
    } else if (exported.written) {
      result.status = AloneStatus::kConverted;
      result.measurements = static_cast<std::uint32_t>(exported.profiles);
      // The size noted during the walk stands for the bytes read, while the bytes written are
      // measured on the finished file.
      result.bytes_read = entry.size;
      std::error_code error;
      result.bytes_written = fs::file_size(entry.output, error);
      if (error) result.bytes_written = 0;
    } else {
      result.status = AloneStatus::kFailed;
    }
    return result;
  }

  // These three are references, so the list, the options and the stop have to outlive the threads.
  // RunArchiveWalk sees to that by keeping the Workers in an inner block.
  const std::vector<Found>& found_;
  const ArchiveOptions& options_;
  const StopSignal& stop_;
  LocalFiles files_;
  SpareProcessors spare_{AvailableProcessors()};  // the conversions running
  std::vector<std::unique_ptr<WorkerProgress>> progress_;
  std::vector<AloneSettings> settings_;  // sized once: the converters keep references
  std::vector<std::unique_ptr<AloneConverter>> converters_;
  std::atomic<std::uint64_t> finished_{0};
  std::atomic<std::uint64_t> finished_bytes_{0};

  std::mutex mutex_;
  std::condition_variable done_ready_;
  std::condition_variable space_;
  // Ordered by position in the list, so begin() is the earliest result waiting.
  std::map<std::size_t, AloneResult> done_;
  std::size_t next_ = 0;
  std::size_t reported_ = 0;
  std::size_t window_ = 4;
  std::size_t active_ = 0;
  std::vector<std::thread> threads_;  // last: they use everything above
};

// A stopped recording adds to none of the three counts, so after a stop they can come to less than
// the number found. Its measurements and bytes are added all the same.
void Count(ArchiveSummary& summary, const AloneResult& result) {
  switch (result.status) {
    case AloneStatus::kConverted:
      summary.converted += 1;
      break;
    case AloneStatus::kSkipped:
      summary.skipped += 1;
      break;
    case AloneStatus::kFailed:
      summary.failed += 1;
      break;
    case AloneStatus::kStopped:
      break;
  }
  summary.measurements += result.measurements;
  summary.checksum_errors += result.checksum_errors;
  summary.bytes_read += result.bytes_read;
  summary.bytes_written += result.bytes_written;
}

std::string FolderOf(const std::string& path) {
  const std::string folder = fs::path(path).parent_path().string();
  // A bare name such as run.adp has no parent path, and the folder to search is then the current
  // one.
  return folder.empty() ? "." : folder;
}

std::string Megabytes(std::uint64_t bytes) {
  return std::to_string(bytes) + " bytes (" + MegabytesText(bytes) + ")";
}

}  // namespace

std::vector<std::string> FindRecordings(const std::vector<std::string>& paths) {
  Walk walk({}, false);
  for (const std::string& path : paths) walk.Add(path);
  std::vector<std::string> recordings;
  for (Found& entry : walk.found) {
    if (entry.problem.empty() && !entry.output.empty()) recordings.push_back(std::move(entry.path));
  }
  return recordings;
}

// Both callbacks of `report` run on the calling thread, between results, so they need no lock of
// their own. Either may be empty.
ArchiveSummary RunArchiveWalk(const ArchiveOptions& options, const StopSignal& stop,
                              const ArchiveReport& report) {
  const auto start = std::chrono::steady_clock::now();
  ArchiveSummary summary;
  Walk walk(options.to, options.netcdf != nullptr);
  for (const std::string& path : options.paths) walk.Add(path);
  walk.ClaimOutputs();
  const std::vector<Found>& found = walk.found;
  ArchiveProgress totals;
  for (const Found& entry : found) {
    // Folders that could not be listed are left out here but are part of the progress total below,
    // because they too pass through the workers.
    if (!entry.output.empty()) summary.found += 1;
    totals.bytes_total += entry.size;
  }
  totals.total = found.size();
  {
    Workers workers(found, options, stop);
    ArchiveEntry entry;
    for (;;) {
      std::size_t index = 0;
      bool ended = false;
      // Returns after a tenth of a second even without a result, so the progress moves during a
      // long conversion.
      if (workers.Next(std::chrono::milliseconds(100), index, entry.result, ended)) {
        entry.path = found[index].path;
        Count(summary, entry.result);
        if (report.entry) report.entry(entry);
      } else if (ended) {
        break;
      }
      if (report.progress) {
        ArchiveProgress progress = workers.Progress();
        progress.total = totals.total;
        progress.bytes_total = totals.bytes_total;
        report.progress(progress);
      }
    }
  }
  // Read after the inner block has joined the threads, so a stop during the last conversion is
  // still noticed.
  summary.stopped = stop.Requested();
  std::set<std::string> folders;
  for (const Found& entry : found) {
    // A set, so a folder holding many outputs is searched once. Folders of failed and skipped
    // recordings are included.
    if (!entry.output.empty()) folders.insert(FolderOf(entry.output));
  }
  for (const std::string& folder : folders) {
    for (const LeftTemporary& left :
         FindLeftTemporaries(folder, options.netcdf != nullptr ? ".nc" : ".adp")) {
      int error = 0;
      // A file that was removed goes to one list. It goes to the other when no cleaning was asked
      // for or the removal failed with an error; a removal that did nothing and gave no error is
      // in neither.
      if (options.clean_temporary && RemoveLeftTemporary(left, error)) {
        summary.removed_temporaries.push_back(left);
      } else if (!options.clean_temporary || error != 0) {
        summary.left_temporaries.push_back(left);
      }
    }
  }
  // Includes the walk and the search for temporaries. The steady clock is not moved by changes to
  // the system time.
  summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return summary;
}

void WriteArchiveEntryJson(std::ostream& out, const ArchiveEntry& entry) {
  JsonWriter json(out);
  json.BeginObject();
  json.Key("path").String(entry.path);
  json.Key("output").String(entry.result.output);
  json.Key("status").String(AloneStatusText(entry.result.status));
  json.Key("measurements").UInt(entry.result.measurements);
  json.Key("checksum_errors").Int(entry.result.checksum_errors);
  json.Key("messages").BeginArray();
  for (const ShownMessage& message : entry.result.messages) json.String(message.text);
  json.EndArray();
  // The system's reason for each message about a failure of the system.
  json.Key("reasons").BeginArray();
  // One element for each message, null where there is no system reason, so the two arrays can be
  // read side by side by position.
  for (const ShownMessage& message : entry.result.messages) {
    if (message.failure && message.system_error != 0) {
      json.String(std::strerror(message.system_error));
    } else {
      json.Null();
    }
  }
  json.EndArray();
  json.Key("bytes_read").UInt(entry.result.bytes_read);
  json.Key("bytes_written").UInt(entry.result.bytes_written);
  json.EndObject();
  json.Finish();
}

void WriteArchiveSummaryJson(std::ostream& out, const ArchiveSummary& summary) {
  JsonWriter json(out);
  json.BeginObject();
  // Wrapped in a key of its own, which tells a reader of the output this object from the entries
  // before it, whose first key is "path".
  json.Key("summary").BeginObject();
  json.Key("found").UInt(summary.found);
  json.Key("converted").UInt(summary.converted);
  json.Key("skipped").UInt(summary.skipped);
  json.Key("failed").UInt(summary.failed);
  json.Key("measurements").UInt(summary.measurements);
  json.Key("checksum_errors").Int(summary.checksum_errors);
  json.Key("bytes_read").UInt(summary.bytes_read);
  json.Key("bytes_written").UInt(summary.bytes_written);
  json.Key("seconds").Double(summary.seconds);
  json.Key("stopped").Bool(summary.stopped);
  json.Key("left_temporaries").BeginArray();
  for (const LeftTemporary& left : summary.left_temporaries) json.String(left.path);
  json.EndArray();
  json.Key("removed_temporaries").BeginArray();
  for (const LeftTemporary& left : summary.removed_temporaries) json.String(left.path);
  json.EndArray();
  json.EndObject();
  json.EndObject();
  json.Finish();
}

int RunArchive(const ArchiveOptions& given, std::ostream& command_out, std::ostream& command_err,
               bool show_progress, bool netcdf) {
  // Copied because the loaded export function is stored in the options.
  ArchiveOptions options = given;
  if (netcdf) {
    // As export: a failed write may be tried again by the library at the
    // process's exit, and its failure has been reported.
    ::signal(SIGXFSZ, SIG_IGN);
    std::string load_error;
    options.netcdf = LoadExport(load_error);
    if (options.netcdf == nullptr) {
      command_err << "velmora-cli: the NetCDF export cannot be loaded: " << load_error << std::endl;
      // An empty summary, so that a program reading the JSON still finds one when nothing could be
      // run.
      if (options.json) WriteArchiveSummaryJson(command_out, {});
      return 1;
    }
  }
  // Kept in a local object until the function returns, so it also covers the time in which the
  // summary is written.
  const StopSignalHandlers handlers;
  ProgressLine line(command_err, command_out, show_progress);
  // From here on everything is written through the line's two streams, not the command's own, so
  // that text and progress line do not run into each other.
  std::ostream& out = line.Out();
  std::ostream& err = line.Err();
  ArchiveReport report;
  report.entry = [&](const ArchiveEntry& entry) {
    const AloneResult& result = entry.result;
    if (result.status == AloneStatus::kSkipped) {
      err << "Skipped " << entry.path << ": " << result.output
          << " already exists; --overwrite replaces it\n";
    }
    for (const ShownMessage& message : result.messages) {
      // Failures of the system are printed with their error number's reason, other messages by
      // their text alone.
      if (message.failure) {
        PrintFailure(err, message.text, message.system_error);
      } else {
        PrintMessage(err, message.text);
      }
    }
    if (options.json) WriteArchiveEntryJson(out, entry);
  };
  // Without a progress line the callback stays empty, and RunArchiveWalk then does not collect the
  // figures.
  if (show_progress) {
    report.progress = [&](const ArchiveProgress& p) {
      line.Set({p.done, p.total, p.bytes_done, p.bytes_total, {}});
    };
  }
  const ArchiveSummary summary = RunArchiveWalk(options, CommandStop(), report);
  // As convert names them.
  for (const LeftTemporary& left : summary.left_temporaries) {
    err << "left by an interrupted run: " << left.path << " (" << MegabytesText(left.size)
        << "); remove them or run with --clean-temporary\n";
  }
  for (const LeftTemporary& left : summary.removed_temporaries) {
    err << "removed, left by an interrupted run: " << left.path << " (" << MegabytesText(left.size)
        << ")\n";
  }
  if (summary.stopped) err << "Interrupted: the outputs being written were left unchanged\n";
  // Flushed before the summary starts, so that the messages come first when both streams end at
  // one terminal.
  err << std::flush;
  if (options.json) {
    WriteArchiveSummaryJson(out, summary);
  } else {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f s", summary.seconds);
    out << "Recordings found:  " << summary.found << "\n"
        << "Converted:  " << summary.converted << "\n"
        << "Skipped:  " << summary.skipped << "\n"
        << "Failed:  " << summary.failed << "\n"
        << "Measurements:  " << summary.measurements << "\n"
        << "Checksum errors:  " << summary.checksum_errors << "\n"
        << "Read:  " << Megabytes(summary.bytes_read) << "\n"
        << "Written:  " << Megabytes(summary.bytes_written) << "\n"
        << "Time:  " << seconds << "\n";
  }
  out << std::flush;
  if (summary.stopped) {
    // The shell's convention of 128 plus the signal's number: SIGINT, 2, gives 130 and SIGTERM,
    // 15, gives 143. With no number recorded, SIGINT is assumed.
    const int number = StopSignalNumber();
    return 128 + (number != 0 ? number : SIGINT);
  }
  // Skipped recordings and checksum errors do not make the command fail; a failed entry does, and
  // that includes a folder that could not be listed.
  return summary.failed == 0 ? 0 : 1;
}

}  // namespace velmora::cli
