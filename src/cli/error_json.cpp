#include "cli/error_json.h"

#include <cstring>

#include "cli/json_writer.h"

namespace velmora::cli {
namespace {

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

}  // namespace velmora::cli
