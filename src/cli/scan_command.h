// velmora-cli scan: what the conversion finds in one recording.
#pragma once

#include <ostream>
#include <string>

#include "platform/byte_stream.h"

namespace velmora::cli {

struct ScanOptions {
  std::string file;
  bool json = false;
  bool checksum_control = true;
};

// Exit status: 0 when the file was read, 1 when it could not be opened or
// a read failed.
int RunScan(const ScanOptions& options, std::ostream& out, std::ostream& err);

// The report of a recording that is open already, read from its start;
// options.file names it in the report.
void ScanSource(ByteSource& source, const ScanOptions& options, std::ostream& out);

}  // namespace velmora::cli
