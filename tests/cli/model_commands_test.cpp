#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/json_writer.h"
#include "cli/model_report.h"
#include "config/instrument_config.h"
#include "convert/config_blocks.h"
#include "model/deployment_model.h"
#include "platform/clock.h"
#include "platform/prompt.h"
#include "recording_builder.h"
#include "test_support.h"

namespace velmora {
namespace {

using test::RunProgram;

constexpr char kAt[] = "2026-03-10T08:00:00";

std::string FieldsJson(const DeploymentModel& m) {
  std::ostringstream out;
  cli::JsonWriter json(out);
  cli::WriteModelFields(json, m);
  return out.str();
}

// The model the tool must print, built here the same way with the same clock.
DeploymentModel PlannedModel(int family, int beams, double frequency) {
  double at = 0.0;
  EXPECT_TRUE(ParseIsoDateTime(kAt, at));
  const ScopedClock clock(at);
  test::ScriptedPrompt silent;
  const ScopedPrompt prompt(silent);
  DeploymentModel m;
  m.ApplyFamilyDefaults(beams, family, frequency);
  return m;
}

TEST(PlanCommand, EveryFamilyOnBothSidesOfTheBands) {
  for (const int family : {0, 1, 2, 3, 4, 5, 6, 9}) {
    for (const char* frequency :
         {"200000", "210000", "409999", "410000", "609999", "610000", "1009999", "1010000"}) {
      SCOPED_TRACE(testing::Message() << "family " << family << " at " << frequency);
      const test::CommandResult r =
          RunProgram(VELMORA_CLI_PATH, {"plan", "--json", "--at", kAt, "--family",
                                        std::to_string(family), "--frequency", frequency});
      ASSERT_EQ(r.status, 0) << r.err;
      const std::string expected =
          "\"model\":" + FieldsJson(PlannedModel(family, 3, std::stod(frequency))) + "}\n";
      ASSERT_GE(r.out.size(), expected.size());
      EXPECT_EQ(r.out.substr(r.out.size() - expected.size()), expected);
    }
  }
}

TEST(PlanCommand, DefaultsAndReadableReport) {
  const test::CommandResult json = RunProgram(VELMORA_CLI_PATH, {"plan", "--json", "--at", kAt});
  ASSERT_EQ(json.status, 0);
  EXPECT_NE(json.out.find("\"Family\":0,\"Frequency\":2e+06,"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"VerticalRanges\":[0,0,0]"), std::string::npos);
  EXPECT_NE(json.out.find("\"DefaultsTime\":46091.333333333336"), std::string::npos) << json.out;

  const test::CommandResult text =
      RunProgram(VELMORA_CLI_PATH, {"plan", "--at", kAt, "--family", "6", "--beams", "4"});
  ASSERT_EQ(text.status, 0);
  for (const char* line :
       {"  Family: 6\n", "  Frequency: 10000000 Hz\n", "Timing words\n",
        "  Data volume: ", "  Defaults applied: 2026-03-10 08:00:00\n", "  Byte rate: "}) {
    EXPECT_NE(text.out.find(line), std::string::npos) << line << "\nin:\n" << text.out;
  }
  EXPECT_EQ(RunProgram(VELMORA_CLI_PATH, {"plan", "--at", "2026-02-30T00:00:00"}).status, 2);
  EXPECT_EQ(RunProgram(VELMORA_CLI_PATH, {"plan", "--family", "x"}).status, 2);
}

TEST(InfoCommand, RecordingsOfEveryFamilyAndVariant) {
  test::TempDir dir;
  double at = 0.0;
  ASSERT_TRUE(ParseIsoDateTime(kAt, at));
  for (const int family : {0, 1, 2, 3, 4, 5, 6}) {
    for (const int variant_word : {0, 0x4321, 0x5678, 0x6767}) {
      const auto variant = static_cast<std::uint16_t>(variant_word);
      SCOPED_TRACE(testing::Message() << "family " << family << " variant " << std::hex << variant);
      rec::Recording r = rec::MakeRecording(family, 3, 20, 0x21, 1);
      const rec::FamilyIdentity id = rec::IdentityFor(family);
      r.hardware = rec::HardwareBlock({id.model_code + "0001234", 0, variant});
      rec::SetupSpec setup;
      setup.words = {{4, 42},  {6, 300},  {8, 50},    {10, 437}, {12, 512}, {14, 5},
                     {16, 60}, {38, 600}, {36, 2677}, {452, 8},  {448, 130}};
      r.setup = rec::SetupBlock(setup);
      const std::string path = dir.Write("f.hbx", r.Assemble());

      const test::CommandResult result =
          RunProgram(VELMORA_CLI_PATH, {"info", "--json", "--at", kAt, path});
      ASSERT_EQ(result.status, 0) << result.err;

      // The same reading, store and import in this process.
      const ScopedClock clock(at);
      test::ScriptedPrompt silent;
      const ScopedPrompt prompt(silent);
      const rec::Bytes bytes = r.Assemble();
      MemorySource source(bytes);
      BufferedReader reader(source);
      const ConfigBlocks raw = ReadConfigBlocks(reader);
      InstrumentConfig config;
      config.StoreHardwareBlock(raw.hardware.data());
      config.StoreHeadBlock(raw.head.data());
      config.StoreSetupBlock(raw.setup.data());
      DeploymentModel model;
      model.ImportConfiguration(config, 1);

      EXPECT_EQ(result.out.rfind("{\"file\":\"" + path + "\",\"messages\":[],", 0), 0u)
          << result.out;
      EXPECT_NE(result.out.find("\"config\":{\"Family\":" + std::to_string(family) +
                                ",\"HasHardwareBlock\":true,\"HasHeadBlock\":true,"
                                "\"HardwareBlockStored\":true,\"HeadBlockStored\":true,"
                                "\"SetupBlockStored\":true,"),
                std::string::npos)
          << result.out;
      const std::string expected = "\"model\":" + FieldsJson(model) + "}\n";
      ASSERT_GE(result.out.size(), expected.size());
      EXPECT_EQ(result.out.substr(result.out.size() - expected.size()), expected);
    }
  }
}

TEST(InfoCommand, BlockMessagesAndTheFamilyZeroBoxAreListed) {
  test::TempDir dir;
  rec::Recording r = rec::MakeRecording(0, 3, 20, 0x21, 0);
  r.hardware.clear();
  rec::SetupSpec setup;
  setup.words = {{16, 10}, {38, 12}, {58, 0x0200}};
  r.setup = rec::SetupBlock(setup);
  const std::string path = dir.Write("short.hbx", r.Assemble());
  const test::CommandResult result =
      RunProgram(VELMORA_CLI_PATH, {"info", "--json", "--at", kAt, path});
  ASSERT_EQ(result.status, 0);
  const std::string prefix = "{\"file\":\"" + path +
                             "\",\"messages\":[\"Invalid or missing hardware configuration in\\r" +
                             path + "\",\"";
  EXPECT_EQ(result.out.rfind(prefix, 0), 0u) << result.out;
  EXPECT_NE(result.out.find("\"HardwareBlockStored\":false"), std::string::npos);
  EXPECT_NE(result.out.find("\"AveragingInterval\":15,"), std::string::npos);

  const test::CommandResult missing = RunProgram(VELMORA_CLI_PATH, {"info", path + ".none"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "Unable to open:\n" + path + ".none\n");
}

}  // namespace
}  // namespace velmora
