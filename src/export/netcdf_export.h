// Exports converted profiles into a NetCDF-4 file (CF-1.11, ACDD-1.3) that xarray,
// netCDF4, MATLAB and R read: recordings converted in memory as one
// appended batch, and converted profile files read as they stand. The one
// part of Velmora that uses the netCDF C library; it depends on no front
// end, so that the command-line tool and the Python module share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "export/export_metadata.h"
#include "platform/file_system.h"
#include "platform/prompt.h"
#include "platform/stop_signal.h"

namespace velmora {

// Chosen by measuring the conversion benchmark's recordings (bench/).
inline constexpr int kDefaultDeflateLevel = 1;
inline constexpr std::size_t kDefaultChunkBytes = std::size_t{256} << 10;

struct NetcdfExportOptions {
  // For recordings, as for convert.
  bool checksum_control = true;
  bool down_orientation = false;
  // Profiles in a chunk along time; 0 takes as many as fill about
  // kDefaultChunkBytes of velocities.
  std::size_t chunk_profiles = 0;
  int deflate_level = kDefaultDeflateLevel;  // 0 (stored as it is) to 9, with shuffle
  // The inputs in the order given, not by the time of their first profile.
  bool keep_order = false;
  // Profiles along a `profile` dimension even when time could be the
  // dimension.
  bool profile_dimension = false;
  // What a person adds: written last, over the generated attributes.
  ExportMetadata metadata;
  // What made the file, for its history attribute (e.g. the command line).
  std::string command = "velmora export";
  // Looked at between profiles and before the commit; a requested stop
  // discards the output. Once the commit has begun it is no stop.
  const StopSignal* stop = nullptr;
};

struct NetcdfExportResult {
  bool written = false;  // the output's name holds the new file
  // The output's name took the new file, though the commit may then have
  // failed (its folder not synced): the old file is gone either way.
  bool replaced = false;
  // A stop was requested before the output's name took the new file, which
  // was then discarded.
  bool stopped = false;
  // More recordings than one batch converts (Converter::BeyondBatchLimit):
  // refused before anything was read or shown.
  bool beyond_batch_limit = false;
  std::size_t recordings = 0;  // the recordings among the inputs
  std::uint64_t profiles = 0;
  std::uint64_t problems = 0;  // findings of the reader in the inputs
  std::size_t beams = 0;
  std::size_t cells = 0;
  // The inputs in the order they were read: the recordings sorted as
  // convert sorts them, as one batch in the place of the first of them.
  std::vector<std::string> order;
  // Why the profiles lie along `profile` rather than `time`, when the
  // times decided it ("times not strictly increasing at profile N", "no
  // calendar time at profile N"); empty otherwise.
  std::string layout_reason;
  // The netCDF library's reason for a failed write, when it gave one.
  std::string library_error;
};

// Writes `out_path` through a temporary file beside it, replacing what the
// name held only when the file is complete. Every message goes to `prompt`
// as the conversion shows it: the conversion's own, "Unable to open:\r",
// "Unable to read:\r" or "Unable to write:\r" with the path, the append
// refusal, and each problem the reader finds ("Problem at offset N: ...\r"
// with the path). Nothing is written when the inputs differ in B or C, an
// input cannot be opened or read, or the output cannot be written; damaged
// inputs are exported as the reader gives them, their problems shown. A
// list of more recordings than a batch converts is refused at once.
NetcdfExportResult ExportNetcdf(const std::string& out_path, const std::vector<std::string>& inputs,
                                const NetcdfExportOptions& options, Prompt& prompt,
                                FileSystem& files = LocalFileSystem());

}  // namespace velmora
