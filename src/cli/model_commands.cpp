#include "cli/model_commands.h"

#include "cli/json_writer.h"
#include "cli/message_output.h"
#include "cli/model_report.h"
#include "cli/recording_prompt.h"
#include "config/instrument_config.h"
#include "convert/config_blocks.h"
#include "convert/messages.h"
#include "model/deployment_model.h"
#include "platform/byte_stream.h"
#include "platform/clock.h"

namespace velmora::cli {
namespace {

// Sets the clock for the run when --at was given.
class OptionalClock {
 public:
  explicit OptionalClock(const std::optional<double>& at) {
    if (at) scoped_.emplace(*at);
  }

 private:
  std::optional<ScopedClock> scoped_;
};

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

void WriteMessagesJson(JsonWriter& json, const std::vector<std::string>& messages) {
  json.Key("messages").BeginArray();
  for (const std::string& m : messages) json.String(m);
  json.EndArray();
}

void WriteMessagesText(std::ostream& out, const std::vector<std::string>& messages) {
  for (const std::string& m : messages) out << "Message: " << ForTerminal(m, " ") << "\n";
  out << "Check finding: " << (SettingsMessage.empty() ? "none" : ForTerminal(SettingsMessage, " "))
      << "\n";
}

}  // namespace

int RunInfo(const InfoOptions& options, std::ostream& out, std::ostream& err) {
  const auto source = FileSource::Open(options.file);
  if (!source) {
    PrintMessage(err, std::string(messages::kUnableToOpen) + options.file);
    return 1;
  }
  const OptionalClock clock(options.at);
  BufferedReader reader(*source);
  const ConfigBlocks raw = ReadConfigBlocks(reader);

  RecordingPrompt prompt;
  prompt.messages = BlockMessages(raw, options.file);
  InstrumentConfig config;
  const StoredBlocks stored = StoreConfigBlocks(raw, config);
  DeploymentModel model;
  {
    const ScopedPrompt scoped(prompt);
    model.ImportConfiguration(config, 1);
  }

  if (options.json) {
    JsonWriter json(out);
    json.BeginObject().Key("file").String(options.file);
    WriteMessagesJson(json, prompt.messages);
    json.Key("SettingsMessage").String(SettingsMessage);
    json.Key("config");
    WriteConfigJson(json, config, stored);
    json.Key("model");
    WriteModelFields(json, model);
    json.EndObject();
    json.Finish();
  } else {
    out << "File: " << options.file << "\n";
    out << "Blocks stored: hardware " << (stored.hardware ? "yes" : "no") << ", head "
        << (stored.head ? "yes" : "no") << ", setup " << (stored.setup ? "yes" : "no") << "\n";
    WriteModelText(out, model);
    WriteMessagesText(out, prompt.messages);
  }
  return 0;
}

int RunPlan(const PlanOptions& options, std::ostream& out) {
  const OptionalClock clock(options.at);
  RecordingPrompt prompt;
  const ScopedPrompt scoped(prompt);
  DeploymentModel model;
  if (options.family) model.ApplyFamilyDefaults(options.beams, *options.family, options.frequency);

  if (options.json) {
    JsonWriter json(out);
    json.BeginObject();
    WriteMessagesJson(json, prompt.messages);
    json.Key("SettingsMessage").String(SettingsMessage);
    json.Key("model");
    WriteModelFields(json, model);
    json.EndObject();
    json.Finish();
  } else {
    WriteModelText(out, model);
    WriteMessagesText(out, prompt.messages);
  }
  return 0;
}

}  // namespace velmora::cli
