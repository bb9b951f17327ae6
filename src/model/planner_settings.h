// The settings a person changes when planning a deployment, grouped as the
// readable report groups them, with the unit each is given in, what it
// means, and the families that use it. A subset of the model's field list,
// by name, so the planner sets exactly what velmora-cli plan --set sets.
#pragma once

#include <cstdint>
#include <span>

#include "model/deployment_model.h"
#include "model/model_fields.h"

namespace velmora {

enum class PlannerGroup { kInstrument, kProfile, kTiming, kBursts, kSchedule };

struct PlannerSetting {
  const char* name;  // the model field
  PlannerGroup group;
  const char* unit;              // "" for a count or code
  const char* meaning;           // a sentence for a tooltip
  std::uint8_t families = 0x7f;  // bit f: family f uses it
  bool fine_variant = false;     // only the fine variant (VariantFlag6767) has it
  bool on_off = false;           // a flag: 0 off, anything else on
};

// In the order shown: by group, then as the report names them.
std::span<const PlannerSetting> PlannerSettings();
// "Instrument", "Profile", "Timing", "Bursts and series", "Schedule".
const char* PlannerGroupTitle(PlannerGroup group);

// The setting's field in the model's list (never nullptr).
const ModelField& FieldOf(const PlannerSetting& setting);
// Whether the model's family (a value outside 1 to 6 as 0) and variant use
// the setting.
bool UsedBy(const PlannerSetting& setting, const DeploymentModel& model);

}  // namespace velmora
