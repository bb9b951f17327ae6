#include "cli/export_command.h"

#include <signal.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "cli/export_loader.h"
#include "cli/left_temporaries_report.h"
#include "cli/message_output.h"
#include "cli/progress_line.h"
#include "cli/read_progress.h"
#include "cli/stop_signals.h"
#include "convert/converter.h"
#include "export/export_metadata.h"
#include "export/export_module.h"
#include "export/netcdf_export.h"
#include "platform/file_system.h"
#include "platform/prompt.h"

namespace velmora::cli {
namespace {

// Shows every message on standard error as it comes; no question is asked.
class MessagePrompt final : public Prompt {
 public:
  explicit MessagePrompt(std::ostream& err) : err_(err) {}

  std::size_t shown = 0;

  void ShowMessage(const std::string& text) override {
    ++shown;
    PrintMessage(err_, text);
  }
  void ShowFailure(const std::string& text, int system_error) override {
    ++shown;
    PrintFailure(err_, text, system_error);
  }
  bool AskYesNo(const std::string& /*question*/) override { return false; }

 private:
  std::ostream& err_;
};

// The end of the output's name that its temporary files share with those
// of other exports there: its extension, or the whole name without one.
std::string OutputSuffix(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(dot);
}

// The metadata file and the --attribute values; false, the reason shown,
// when one cannot be read.
bool ReadMetadata(const ExportOptions& options, ExportMetadata& metadata, std::ostream& err) {
  if (!options.metadata_file.empty()) {
    std::ifstream file(options.metadata_file, std::ios::binary);
    std::ostringstream text;
    if (file) text << file.rdbuf();
    if (!file || file.bad()) {
      err << "--metadata " << options.metadata_file << ": " << std::strerror(errno) << std::endl;
      return false;
    }
    if (const auto error = ReadExportMetadata(text.str(), metadata)) {
      err << "--metadata " << options.metadata_file << ": " << *error << std::endl;
      return false;
    }
  }
  for (const std::string& assignment : options.attributes) {
    if (const auto error = AddGlobalAttribute(assignment, metadata)) {
      err << "--attribute " << *error << std::endl;
      return false;
    }
  }
  return true;
}

}  // namespace

int RunExport(const ExportOptions& options, std::ostream& command_out, std::ostream& command_err) {
  std::ostream& err = command_err;
  NetcdfExportOptions export_options;
  if (!ReadMetadata(options, export_options.metadata, err)) return 2;
  // Ignored for good, not only while the handlers are in place: after a
  // failed write the netCDF library may try to write again when the
  // process exits, and that failure has been reported already.
  ::signal(SIGXFSZ, SIG_IGN);
  std::string load_error;
  ExportNetcdfFunction* const export_netcdf = LoadExport(load_error);
  if (export_netcdf == nullptr) {
    err << "velmora-cli: the NetCDF export cannot be loaded: " << load_error << std::endl;
    return 1;
  }
  ReportLeftTemporaries({options.netcdf}, OutputSuffix(options.netcdf), options.clean_temporary,
                        err);

  const StopSignalHandlers handlers;
  LocalFiles local(&CommandStop());
  ReadProgress reading;
  CountedFiles counted(local, reading);
  FileSystem& files = options.progress ? static_cast<FileSystem&>(counted) : local;
  ProgressLine line(command_err, command_out, options.progress);
  std::ostream& out = line.Out();
  std::ostream& line_err = line.Err();
  MessagePrompt prompt(line_err);
  if (options.progress) {
    const std::uint64_t total = TotalSize(options.files);
    line.Follow([&reading, total] { return reading.Counts(total); });
  }

  export_options.checksum_control = !options.no_checksum;
  export_options.down_orientation = options.down;
  export_options.chunk_profiles = options.chunk_profiles;
  if (options.deflate_level >= 0) export_options.deflate_level = options.deflate_level;
  if (!options.command.empty()) export_options.command = options.command;
  export_options.keep_order = options.keep_order;
  export_options.profile_dimension = options.profile_dimension;
  export_options.stop = &CommandStop();

  const NetcdfExportResult result =
      export_netcdf(options.netcdf, options.files, export_options, prompt, files);
  if (result.beyond_batch_limit) {
    line_err << Converter::BatchLimitRefusal() << "\n";
    return 2;
  }
  if (result.stopped) {
    line_err << "Interrupted: " << options.netcdf << " left unchanged" << std::endl;
    const int number = StopSignalNumber();
    return 128 + (number != 0 ? number : SIGINT);
  }
  if (!result.library_error.empty()) line_err << "netCDF: " << result.library_error << "\n";
  if (!result.written) {
    // After the rename only the folder's sync can fail: the message says
    // so, and the file is not claimed to be the old one.
    if (!result.replaced) {
      line_err << "Nothing written: " << options.netcdf << " left unchanged" << std::endl;
    }
    return 1;
  }
  // Said, not counted as a message: the file is complete either way.
  if (!result.layout_reason.empty()) {
    line_err << "Profiles along the profile dimension: " << result.layout_reason << std::endl;
  }
  out << options.netcdf << "\n"
      << "Profiles:  " << result.profiles << "\n";
  return prompt.shown == 0 ? 0 : 1;
}

}  // namespace velmora::cli
