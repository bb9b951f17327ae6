// The JSON document of a command that could not make its report, so that
// a script reading --json output always gets one to parse. One shape for
// every command: `messages` holds what the command showed on standard
// error, as convert lists its messages; one more key says what failed,
// as verify names it for a file: `open_error` or `read_error` with the
// system's reason, `usage_error` with the usage message. A report about a
// file starts with `file`, as given.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/byte_stream.h"

namespace velmora::cli {

// {"file": FILE, "messages": [MESSAGE], "open_error": REASON}
void WriteOpenErrorJson(std::ostream& out, std::string_view file, std::string_view message,
                        int system_error);
// {"file": FILE, "messages": [MESSAGE], "read_error": REASON}
void WriteReadErrorJson(std::ostream& out, std::string_view file, std::string_view message,
                        int system_error);
// {"messages": [MESSAGE], "usage_error": MESSAGE}
void WriteUsageErrorJson(std::ostream& out, std::string_view message);

// `file` opened for reading; nullptr once "Unable to open" and its reason
// are on `err` and, with `json`, the open-error document on `out`.
std::unique_ptr<FileSource> OpenOrReport(const std::string& file, bool json, std::ostream& out,
                                         std::ostream& err);

}  // namespace velmora::cli
