/*
 * Reads the option texts of the info and plan commands and runs both. The readers return a message
 * for a text they refuse and store a value only once it has passed. RunInfo builds its model from
 * the blocks of a recording, RunPlan from a plan applied to a new model; both then write JSON or
 * text and take the exit status from the model's last verdict. Messages collect in a
 * RecordingPrompt, so they are written after the work on the model is done.
 */
#include "cli/model_commands.h"

#include <cmath>
#include <limits>
#include <utility>
#include <variant>

#include "cli/error_json.h"
#include "cli/json_writer.h"
#include "cli/message_output.h"
#include "cli/model_fields_json.h"
#include "config/instrument_config.h"
#include "config/stored_blocks.h"
#include "convert/messages.h"
#include "format/config_blocks.h"
#include "model/deployment_model.h"
#include "model/deployment_plan.h"
#include "model/message_catalogue.h"
#include "model/model_fields.h"
#include "model/model_loading.h"
#include "model/model_report.h"
#include "platform/byte_stream.h"
#include "platform/clock.h"
#include "platform/ole_date.h"
#include "platform/recording_prompt.h"
#include "platform/text_format.h"

namespace velmora::cli {
namespace {

// The clock of the run: --at when given, else the machine's.
Clock ClockAt(const std::optional<double>& at) {
  Clock clock;
  if (at) clock.Set(*at);
  return clock;
}

void WriteConfigJson(JsonWriter& json, InstrumentConfig& config, const StoredBlocks& stored) {
  json.BeginObject()
      .Key("Family")
      .Int(config.Family)
      .Key("HasHardwareBlock")
      .Bool(config.HasHardwareBlock())
      .Key("HasHeadBlock")
      .Bool(config.HasHeadBlock())
      .Key("HardwareBlockStored")
      .Bool(stored.hardware)
      .Key("HeadBlockStored")
      .Bool(stored.head)
      .Key("SetupBlockStored")
      .Bool(stored.setup)
      .Key("IsVariant4321")
      .Int(config.IsVariant4321())
      .Key("IsVariant5678")
      .Int(config.IsVariant5678())
      .Key("IsVariant6767")
      .Int(config.IsVariant6767())
      .Key("HeadFrequencyKHz")
      .UInt(config.GetHeadFrequencyKHz())
      .Key("HeadBeamCount")
      .Int(config.GetHeadBeamCount())
      .Key("ConfiguredBeamCount")
      .UInt(config.ConfiguredBeamCount())
      .Key("CellCount")
      .UInt(config.CellCount())
      .EndObject();
}

// Writes a key with its array, so the caller must have an object open.
void WriteMessagesJson(JsonWriter& json, const std::vector<std::string>& messages) {
  json.Key("messages").BeginArray();
  for (const std::string& m : messages) json.String(m);
  json.EndArray();
}

void WriteMessagesText(std::ostream& out, const std::vector<std::string>& messages) {
  // The blank as separator keeps each message on one output line, whatever carriage returns it
  // holds.
  for (const std::string& m : messages) out << "Message: " << ForTerminal(m, " ") << "\n";
}

// The verdict of the last update and the message the checks hold, as its
// pieces, so that a script can tell which limit was hit.
void WriteCheckJson(JsonWriter& json, const DeploymentModel& model) {
  json.Key("check").BeginObject().Key("verdict").Int(model.LastVerdict());
  json.Key("pieces").BeginArray();
  for (const MessagePiece& piece : model.LastMessagePieces()) {
    json.BeginObject().Key("id").Int(piece.id);
    // A piece without arguments gets no "args" key at all, not an empty array.
    if (!piece.args.empty()) {
      json.Key("args").BeginArray();
      for (const FormatArg& arg : piece.args) {
        if (const double* d = std::get_if<double>(&arg)) {
          json.Double(*d);
        } else {
          // What is not a double has to be an int32_t here; std::get throws for any other
          // alternative, so a new argument type needs a branch of its own.
          json.Int(std::get<std::int32_t>(arg));
        }
      }
      json.EndArray();
    }
    json.EndObject();
  }
  json.EndArray().EndObject();
}

// What --strict makes of the verdict of the last update.
int StatusOf(bool strict, const DeploymentModel& model) {
  // Only -1 counts as an error; every other verdict gives 0, as does any verdict without --strict.
  return strict && model.LastVerdict() == -1 ? kVerdictError : 0;
}

std::optional<std::string> ReadIntegerOption(std::string_view option, std::string_view text,
                                             std::int64_t min, std::int64_t max,
                                             std::int32_t& value) {
  const std::optional<std::int64_t> n = ParseInteger(text);
  // The range is checked in 64 bits, before the cast below narrows the number: for --beams,
  // 4294967299 would otherwise turn into 3.
  if (!n || *n < min || *n > max) {
    return std::string(option) + ": expected a whole number from " + std::to_string(min) + " to " +
           std::to_string(max) + ", got '" + std::string(text) + "'";
  }
  value = static_cast<std::int32_t>(*n);
  return std::nullopt;
}

// The year of a text shaped like YYYY-MM-DDTHH:MM:SS but for the number of
// the year's digits (at least one, an optional sign before them); nothing
// for any other text. A year of many digits comes out as some value beyond
// 100000, not its own.
std::optional<std::int64_t> YearOf(std::string_view text) {
  // In this pattern "d" stands for one digit and every other character for itself. It is matched
  // against the last 15 characters, and what comes before them is the year, so
  // "2024-05-01T12:00:00" splits into "2024" and the rest.
  static constexpr std::string_view kRest = "-dd-ddTdd:dd:dd";
  // A text of 15 characters or fewer leaves no year; refusing it here also makes year[0] valid
  // below.
  if (text.size() <= kRest.size()) return std::nullopt;
  const std::string_view year = text.substr(0, text.size() - kRest.size());
  const std::string_view rest = text.substr(year.size());
  for (std::size_t i = 0; i < kRest.size(); ++i) {
    const bool digit = rest[i] >= '0' && rest[i] <= '9';
    if (kRest[i] == 'd' ? !digit : rest[i] != kRest[i]) return std::nullopt;
  }
  // Index of the first digit: 1 after a sign, else 0. A sign with nothing behind it is refused by
  // the next test.
  std::size_t digits = 0;
  if (year[0] == '-' || year[0] == '+') digits = 1;
  if (digits == year.size()) return std::nullopt;
  std::int64_t value = 0;
  for (std::size_t i = digits; i < year.size(); ++i) {
    if (year[i] < '0' || year[i] > '9') return std::nullopt;
    // The value stops growing once it is above 100000, so no number of digits can overflow it:
    // 1234567890 ends as 123456, still far outside the accepted years. The digits after that are
    // still checked.
    if (value <= 100000) value = value * 10 + (year[i] - '0');
  }
  return year[0] == '-' ? -value : value;
}

}  // namespace

std::optional<std::string> ReadAtOption(std::string_view text, double& value) {
  const std::string shown(text);
  // ParseIsoDateTime refuses these years too (MakeOleDate's range), but
  // without saying why; and a year of other than four digits is no YYYY.
  const std::optional<std::int64_t> year = YearOf(text);
  // A text of another shape has no year and passes on to the general message at the end.
  if (year && (*year < 100 || *year > 9999)) {
    return "--at: the year must be 100 to 9999, got " + shown;
  }
  double date = 0.0;
  // c_str() ends at the first NUL for its reader, so a text with a NUL inside could otherwise be
  // accepted for its first part alone.
  if (shown.find('\0') == std::string::npos && ParseIsoDateTime(shown.c_str(), date)) {
    value = date;
    return std::nullopt;
  }
  // Nineteen characters leave four for the year, and a leading digit rules out a sign, so the text
  // has the right form and its date or time must be at fault, as in 2023-02-30T00:00:00.
  // "+202-01-01T00:00:00" has the length but gets the message about the form.
  if (year && text.size() == 19 && text[0] >= '0' && text[0] <= '9') {
    return "--at: no such date and time (YYYY-MM-DDTHH:MM:SS), got " + shown;
  }
  return "--at: expected YYYY-MM-DDTHH:MM:SS, got " + shown;
}

std::optional<std::string> ReadFamilyOption(std::string_view text, std::int32_t& value) {
  return ReadIntegerOption("--family", text, std::numeric_limits<std::int32_t>::min(),
                           std::numeric_limits<std::int32_t>::max(), value);
}

std::optional<std::string> ReadBeamsOption(std::string_view text, std::int32_t& value) {
  return ReadIntegerOption("--beams", text, 1, 32767, value);
}

std::optional<std::string> ReadSetOption(std::string_view text,
                                         std::vector<FieldAssignment>& assignments) {
  // The split is at the first equals sign, so later ones belong to the value: "A=b=c" gives the
  // name "A" and the value "b=c".
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) {
    std::string message = "--set: expected FIELD=VALUE, got ";
    message += text;
    return message;
  }
  const std::string_view name = text.substr(0, equals);
  const std::string_view value_text = text.substr(equals + 1);
  const ModelField* field = FindModelField(name);
  if (field == nullptr) {
    std::string message = "--set: no model field named \"";
    message += name;
    message += "\" (the fields are those of plan --json)";
    return message;
  }
  // The value is parsed into a local assignment, so a refused text leaves `assignments` unchanged.
  // A field that is set twice is appended twice, in order; nothing is replaced here.
  FieldAssignment assignment{field, {}};
  if (std::optional<std::string> expected =
          ParseModelFieldValue(*field, value_text, assignment.value)) {
    std::string message = "--set ";
    message += field->name;
    message += ": ";
    message += *expected;
    message += ", got ";
    message += value_text;
    return message;
  }
  assignments.push_back(std::move(assignment));
  return std::nullopt;
}

std::optional<std::string> ReadFrequencyOption(std::string_view text, double& value) {
  const std::optional<double> hz = ParseDouble(text);
  // isfinite refuses infinities and NaN, the last test refuses zero and negative numbers.
  if (!hz || !std::isfinite(*hz) || !(*hz > 0.0)) {
    return "--frequency: expected a finite number greater than 0, got " + std::string(text);
  }
  value = *hz;
  return std::nullopt;
}

int RunInfo(const InfoOptions& options, std::ostream& out, std::ostream& err) {
  const auto source = OpenOrReport(options.file, options.json, out, err);
  if (!source) return 1;
  const Clock clock = ClockAt(options.at);
  BufferedReader reader(*source);
  const ConfigBlocks raw = ReadConfigBlocks(reader);
  if (source->Error() != 0) {
    // Blocks cut short by a read error are no recording's blocks.
    const std::string message = std::string(messages::kUnableToRead) + options.file;
    PrintFailure(err, message, source->Error());
    if (options.json) WriteReadErrorJson(out, options.file, message, source->Error());
    return 1;
  }

  RecordingPrompt prompt;
  // This assignment replaces the whole list, so it has to come before LoadModel gets the prompt;
  // after it, any message added by loading would be lost.
  prompt.messages = BlockMessages(raw, options.file);
  LoadedModel loaded = LoadModel(raw, {clock, prompt});
  InstrumentConfig& config = loaded.config;
  const StoredBlocks& stored = loaded.stored;
  const DeploymentModel& model = loaded.model;

  if (options.json) {
    JsonWriter json(out);
    json.BeginObject().Key("file").String(options.file);
    WriteMessagesJson(json, prompt.messages);
    json.Key("SettingsMessage").String(model.LastMessage());
    json.Key("config");
    WriteConfigJson(json, config, stored);
    json.Key("model");
    WriteModelFields(json, model);
    json.EndObject();
    // Finish comes last, once the outermost object is closed.
    json.Finish();
  } else {
    out << "File: " << options.file << "\n";
    out << "Blocks stored: hardware " << (stored.hardware ? "yes" : "no") << ", head "
        << (stored.head ? "yes" : "no") << ", setup " << (stored.setup ? "yes" : "no") << "\n";
    WriteModelText(out, model);
    WriteMessagesText(out, prompt.messages);
  }
  // The verdict is turned into a status after the report is written, so --strict changes the exit
  // status and never the output.
  return StatusOf(options.strict, model);
}

// Reads no recording and therefore has no failure status of its own: it returns 0, or
// kVerdictError under --strict.
int RunPlan(const PlanOptions& options, std::ostream& out) {
  const Clock clock = ClockAt(options.at);
  RecordingPrompt prompt;
  DeploymentModel model({clock, prompt});
  // Must come before any output: the messages, the verdict and the fields written below are those
  // the model holds once the plan is applied.
  ApplyPlan(model, options.plan);

  if (options.json) {
    JsonWriter json(out);
    json.BeginObject();
    WriteMessagesJson(json, prompt.messages);
    json.Key("SettingsMessage").String(model.LastMessage());
    WriteCheckJson(json, model);
    json.Key("model");
    WriteModelFields(json, model);
    json.EndObject();
    json.Finish();
  } else {
    WriteModelText(out, model);
    WriteMessagesText(out, prompt.messages);
  }
  return StatusOf(options.strict, model);
}

}  // namespace velmora::cli
