// velmora-cli verify: whether converted profile files are whole.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/byte_stream.h"

namespace velmora::cli {

struct VerifyOptions {
  std::vector<std::string> files;
  bool json = false;
  bool progress = false;  // the progress line on standard error
};

// Exit status: 0 when every file is intact, 1 when any problem was found
// or a file could not be opened or read.
int RunVerify(const VerifyOptions& options, std::ostream& out, std::ostream& err);

// The report of one file that is open already, read from its start and,
// for the JSON gaps, once more (a source that cannot go back is read once,
// keeping its gaps). True when the file is intact.
bool VerifySource(ByteSource& source, const std::string& name, bool json, std::ostream& out);

}  // namespace velmora::cli
