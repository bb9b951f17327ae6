#include "model/model_loading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "config/stored_blocks.h"
#include "model/consistency_checks.h"
#include "model/message_catalogue.h"
#include "model/model_fields.h"
#include "model/model_test_context.h"
#include "recording_builder.h"
#include "test_support.h"

namespace velmora {
namespace {

using Words = std::vector<std::pair<std::size_t, std::uint16_t>>;

// The blocks of a recording of `family` as a conversion reads them.
ConfigBlocks BlocksOf(int family, const Words& words = {}) {
  const rec::FamilyIdentity id = rec::IdentityFor(family);
  rec::HeadSpec head;
  head.ident = id.head_text;
  rec::SetupSpec setup;
  setup.words = words;
  const rec::Bytes hardware = rec::HardwareBlock({id.model_code + "0001234", 0, 0});
  const rec::Bytes head_block = rec::HeadBlock(head);
  const rec::Bytes setup_block = rec::SetupBlock(setup);
  ConfigBlocks blocks;
  std::copy(hardware.begin(), hardware.end(), blocks.hardware.begin());
  std::copy(head_block.begin(), head_block.end(), blocks.head.begin());
  std::copy(setup_block.begin(), setup_block.end(), blocks.setup.begin());
  return blocks;
}

// Averaging for 10 of 12 seconds with the 15-second minimum in force.
const Words kShortAverage = {{16, 10}, {38, 12}, {58, 0x0200}};

std::string ShortAverageMessage() {
  return std::string(MessageText(2314));
}

// Every field of the two models, bit for bit.
void ExpectSameFields(const DeploymentModel& a, const DeploymentModel& b) {
  for (const ModelField& field : ModelFields()) {
    std::visit(
        [&](auto member) {
          const auto& x = a.*member;
          const auto& y = b.*member;
          EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0) << field.name;
        },
        field.member);
  }
}

TEST(LoadModel, StoresConstructsAndImportsAsAConversionDoes) {
  struct Case {
    const char* name;
    ConfigBlocks blocks;
  };
  std::vector<Case> cases;
  for (int family = 0; family <= 6; ++family) {
    cases.push_back({"family", BlocksOf(family, {{4, 42}, {6, 300}, {16, 60}, {38, 600}})});
  }
  cases.push_back({"family 4 forces its cell count", BlocksOf(4, {{34, 25}})});
  cases.push_back({"family 5 schedule", BlocksOf(5, {{68, 0x10}, {426, 0x0615}, {430, 0x0920}})});
  cases.push_back({"short average", BlocksOf(0, kShortAverage)});
  Case damaged{"damaged head block", BlocksOf(2)};
  damaged.blocks.head[1] = 0x07;
  cases.push_back(damaged);
  cases.push_back({"nothing stored", ConfigBlocks{}});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestContext loading(test::OleDateAt(2026, 3, 10, 8, 0, 0));
    const LoadedModel loaded = LoadModel(c.blocks, loading.context);

    test::TestContext by_hand(test::OleDateAt(2026, 3, 10, 8, 0, 0));
    InstrumentConfig config;
    const StoredBlocks stored = StoreConfigBlocks(c.blocks, config);
    DeploymentModel model(by_hand.context);
    model.ImportConfiguration(config, 1);

    EXPECT_EQ(loaded.stored.hardware, stored.hardware);
    EXPECT_EQ(loaded.stored.head, stored.head);
    EXPECT_EQ(loaded.stored.setup, stored.setup);
    EXPECT_EQ(loaded.stored.family, stored.family);
    EXPECT_EQ(loaded.config.Family, config.Family);
    EXPECT_EQ(loaded.config.SetupBlock, config.SetupBlock);  // as the import's detection left it
    ExpectSameFields(loaded.model, model);
    EXPECT_EQ(loaded.model.WordsAuthoritative, 1);
    EXPECT_EQ(loaded.messages, by_hand.prompt.messages);
    EXPECT_EQ(loading.prompt.messages, by_hand.prompt.messages);
  }
}

TEST(LoadModel, MessagesAreShownToTheCallerAndKeptWhileLoading) {
  test::TestContext context;
  const ConfigBlocks blocks = BlocksOf(0, kShortAverage);
  LoadedModel loaded = LoadModel(blocks, context.context);
  const std::vector<std::string> shown = {ShortAverageMessage()};
  EXPECT_EQ(loaded.messages, shown);
  EXPECT_EQ(context.prompt.messages, shown);
  EXPECT_EQ(loaded.model.AveragingInterval, 15);

  // Afterwards the model shows on the caller's prompt alone.
  loaded.model.AveragingInterval = 10;
  CheckSettings(loaded.model);
  EXPECT_EQ(loaded.messages, shown);
  EXPECT_EQ(context.prompt.messages.size(), 2u);
  EXPECT_EQ(&loaded.model.Context().prompt, &context.prompt);
  EXPECT_EQ(&loaded.model.Context().clock, &context.clock);

  context.prompt.messages.clear();
  EXPECT_TRUE(LoadModel(BlocksOf(0, {{16, 10}, {38, 12}}), context.context).messages.empty());
  EXPECT_TRUE(context.prompt.messages.empty());
}

// Models of one process, each with its own clock and prompt, side by side.
TEST(ModelContext, EachModelSeesItsOwnClockAndPrompt) {
  test::TestContext early(test::OleDateAt(2026, 3, 10, 8, 0, 0));
  test::TestContext late(test::OleDateAt(2031, 7, 20, 12, 0, 0));

  // The working date of a family 5 import takes the year of the model's clock.
  const ConfigBlocks schedule = BlocksOf(5, {{426, 0x0615}, {430, 0x0920}});
  const LoadedModel a = LoadModel(schedule, early.context);
  const LoadedModel b = LoadModel(schedule, late.context);
  EXPECT_SAME_DOUBLE(a.model.DefaultsTime, test::OleDateAt(2026, 3, 10, 8, 0, 0));
  EXPECT_SAME_DOUBLE(b.model.DefaultsTime, test::OleDateAt(2031, 7, 20, 12, 0, 0));
  EXPECT_SAME_DOUBLE(a.model.ScheduleStartDate, test::OleDateAt(2026, 6, 15));
  EXPECT_SAME_DOUBLE(b.model.ScheduleStartDate, test::OleDateAt(2031, 6, 15));

  // Defaults and checks built on both, interleaved: a schedule starts the
  // day after the model's own now, and cannot start before its own today.
  DeploymentModel x(early.context);
  DeploymentModel y(late.context);
  x.ApplyFamilyDefaults(3, 5, 300000.0);
  y.ApplyFamilyDefaults(3, 5, 300000.0);
  EXPECT_SAME_DOUBLE(x.ScheduleStartDate, test::OleDateAt(2026, 3, 11, 8, 0, 0));
  EXPECT_SAME_DOUBLE(y.ScheduleStartDate, test::OleDateAt(2031, 7, 21, 12, 0, 0));
  for (DeploymentModel* m : {&x, &y}) {
    m->ScheduleMode = 1;
    m->ScheduleStartDate = test::OleDateAt(2000, 1, 1);
    m->ScheduleEndDate = test::OleDateAt(2000, 1, 2);
  }
  CheckSettings(x);
  CheckSettings(y);
  EXPECT_SAME_DOUBLE(x.ScheduleStartDate, test::OleDateAt(2026, 3, 10));
  EXPECT_SAME_DOUBLE(y.ScheduleStartDate, test::OleDateAt(2031, 7, 20));

  // The family 0 message box of each goes to its own prompt; a copy keeps
  // the prompt of the model it was copied from.
  LoadedModel shown_early = LoadModel(BlocksOf(0, kShortAverage), early.context);
  EXPECT_EQ(early.prompt.messages.size(), 1u);
  EXPECT_TRUE(late.prompt.messages.empty());
  DeploymentModel copy = shown_early.model;
  copy.AveragingInterval = 10;
  CheckSettings(copy);
  EXPECT_EQ(early.prompt.messages.size(), 2u);
  LoadModel(BlocksOf(0, kShortAverage), late.context);
  EXPECT_EQ(early.prompt.messages.size(), 2u);
  EXPECT_EQ(late.prompt.messages, std::vector<std::string>{ShortAverageMessage()});
}

}  // namespace
}  // namespace velmora
