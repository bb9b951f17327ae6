// Clocks and prompts for the models of the tests.
#pragma once

#include "model/model_context.h"
#include "platform/clock.h"
#include "test_support.h"

namespace velmora::test {

// A clock of the test's own and a prompt that records what the model shows.
// The clock reads the machine's time until it is set.
class TestContext {
 public:
  TestContext() = default;
  explicit TestContext(double now) { clock.Set(now); }
  TestContext(const TestContext&) = delete;
  TestContext& operator=(const TestContext&) = delete;

  Clock clock;
  RecordingPrompt prompt;
  const ModelContext context{clock, prompt};
};

// For models whose tests look at neither the date nor the messages.
inline const ModelContext& AnyContext() {
  static TestContext any;
  return any.context;
}

}  // namespace velmora::test
