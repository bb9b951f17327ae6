/*
 * Writes the small JSON documents that stand in for a report when a command fails early, and opens
 * a file with that reporting built in. Each writer function emits a complete document, closing
 * newline included, so it should be called once and only while nothing else has gone to `out`.
 */
#include "cli/error_json.h"

#include <cstring>

#include "cli/json_writer.h"
#include "cli/message_output.h"
#include "convert/messages.h"

namespace velmora::cli {
namespace {

// `key` names the step that failed and is the only difference between the open and read forms.
// `system_error` is an errno value, turned into its text here.
void WriteFileErrorJson(std::ostream& out, std::string_view file, std::string_view message,
                        const char* key, int system_error) {
  JsonWriter json(out);
  json.BeginObject().Key("file").String(file);
  json.Key("messages").BeginArray().String(message).EndArray();
  json.Key(key).String(std::strerror(system_error)).EndObject();
  json.Finish();
}

}  // namespace

void WriteOpenErrorJson(std::ostream& out, std::string_view file, std::string_view message,
                        int system_error) {
  WriteFileErrorJson(out, file, message, "open_error", system_error);
}

void WriteReadErrorJson(std::ostream& out, std::string_view file, std::string_view message,
                        int system_error) {
  WriteFileErrorJson(out, file, message, "read_error", system_error);
}

void WriteUsageErrorJson(std::ostream& out, std::string_view message) {
  JsonWriter json(out);
  json.BeginObject().Key("messages").BeginArray().String(message).EndArray();
  json.Key("usage_error").String(message).EndObject();
  json.Finish();
}

std::unique_ptr<FileSource> OpenOrReport(const std::string& file, bool json, std::ostream& out,
                                         std::ostream& err) {
  int error = 0;
  std::unique_ptr<FileSource> source = FileSource::Open(file, error);
  // The failure goes to `err` in either mode; the JSON document repeats the same message and error
  // number.
  if (!source) {
    const std::string message = std::string(messages::kUnableToOpen) + file;
    PrintFailure(err, message, error);
    if (json) WriteOpenErrorJson(out, file, message, error);
  }
  return source;
}

}  // namespace velmora::cli
