// What a deployment model consults outside itself: the clock that gives the
// current local date and time, and the prompt its one message box goes to.
// Each model is handed its own, so that models of different callers (a
// conversion, a report at a given time, a test) never see each other's.
#pragma once

#include "platform/clock.h"
#include "platform/prompt.h"

namespace velmora {

// Both must outlive every model that is given them.
struct ModelContext {
  const Clock& clock;
  Prompt& prompt;
};

}  // namespace velmora
