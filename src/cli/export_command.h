// velmora-cli export --netcdf: the profiles of recordings and converted
// files in one NetCDF file.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace velmora::cli {

struct ExportOptions {
  std::string netcdf;  // OUT.nc
  std::vector<std::string> files;
  bool no_checksum = false;
  bool down = false;
  std::size_t chunk_profiles = 0;  // 0: the library's choice
  int deflate_level = -1;          // -1: the library's choice
  bool keep_order = false;
  bool profile_dimension = false;
  std::string metadata_file;            // --metadata, read before anything is written
  std::vector<std::string> attributes;  // --attribute NAME=VALUE, in order
  std::string command;                  // for the file's history
  // Removes the temporary files an interrupted run left beside the output,
  // which are otherwise only named.
  bool clean_temporary = false;
  bool progress = false;  // the progress line on standard error
};

// Exit status: 0 when the file was written and no message was shown; 1
// when a message was shown or nothing was written; 2 (a usage error) for
// more recordings than one batch converts or metadata that cannot be read
// (nothing written); 128 + the signal's number when SIGINT, SIGTERM or
// SIGHUP stopped it before the file took its name (nothing written). A
// signal during the commit stops nothing.
int RunExport(const ExportOptions& options, std::ostream& out, std::ostream& err);

}  // namespace velmora::cli
