// velmora-cli archive: every recording under folders, each converted alone
// (its output the bytes `convert FILE` writes), resumable, going past the
// recordings that fail, on several processors.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "convert/convert_alone.h"
#include "export/export_module.h"
#include "platform/left_temporaries.h"
#include "platform/stop_signal.h"

namespace velmora::cli {

struct ArchiveOptions {
  std::vector<std::string> paths;  // recordings and folders
  std::string to;                  // empty: outputs beside the recordings
  int jobs = 1;
  bool no_checksum = false;
  bool down = false;
  bool overwrite = false;
  bool json = false;
  bool clean_temporary = false;
  // With it each recording becomes NAME.nc, written by this export as
  // `export --netcdf NAME.nc FILE` writes it, in place of NAME.adp.
  ExportNetcdfFunction* netcdf = nullptr;
};

// One recording as the report gives it.
struct ArchiveEntry {
  std::string path;
  AloneResult result;
};

struct ArchiveSummary {
  std::uint64_t found = 0;
  std::uint64_t converted = 0;
  std::uint64_t skipped = 0;
  std::uint64_t failed = 0;
  std::uint64_t measurements = 0;
  std::int64_t checksum_errors = 0;
  std::uint64_t bytes_read = 0;
  std::uint64_t bytes_written = 0;
  double seconds = 0.0;
  bool stopped = false;
  // The hidden temporary files a killed run left beside the outputs, and
  // those of them removed (--clean-temporary).
  std::vector<LeftTemporary> left_temporaries;
  std::vector<LeftTemporary> removed_temporaries;
};

// Progress of a run, for a progress line: recordings done of the total,
// bytes read of the total.
struct ArchiveProgress {
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  std::uint64_t bytes_done = 0;
  std::uint64_t bytes_total = 0;
};

// What a run tells its caller as it goes; called on the calling thread.
struct ArchiveReport {
  // Each recording once, in the order of the walk.
  std::function<void(const ArchiveEntry&)> entry;
  // About ten times a second while recordings are converted.
  std::function<void(const ArchiveProgress&)> progress;
};

// The recordings under the PATHs in the order a run converts them, as the
// walk finds them; those it would report failed without reading (a pipe in
// a folder, a name that is no recording) are left out.
std::vector<std::string> FindRecordings(const std::vector<std::string>& paths);

// Walks, converts and reports without signal handlers (the Python module
// keeps its own): `stop` ends it, the recordings being converted leaving
// their outputs as they were.
ArchiveSummary RunArchiveWalk(const ArchiveOptions& options, const StopSignal& stop,
                              const ArchiveReport& report);

// The JSON Lines objects of the report.
void WriteArchiveEntryJson(std::ostream& out, const ArchiveEntry& entry);
void WriteArchiveSummaryJson(std::ostream& out, const ArchiveSummary& summary);

// Exit status: 0 when no recording failed, 1 when any did (or `netcdf` was
// asked for and the export cannot be loaded); SIGINT, SIGTERM and SIGHUP
// stop it: 128 + the signal's number.
int RunArchive(const ArchiveOptions& options, std::ostream& out, std::ostream& err,
               bool show_progress, bool netcdf = false);

}  // namespace velmora::cli
