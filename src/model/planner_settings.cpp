/*
 * Holds a fixed table of the model fields a planner can set, each with its group, unit, help text
 * and the instrument families it applies to, and answers questions about its entries. An entry
 * refers to its model field by name alone, and the field list resolves that name to type and
 * storage. Whether an entry matters is decided against a given model, from its family and its fine
 * variant flag. Nothing here changes a model or keeps state between calls.
 */
#include "model/planner_settings.h"

#include <initializer_list>

namespace velmora {
namespace {

// Packs family numbers into a mask with bit f set for family f: {1, 6} gives 0x02 | 0x40 = 0x42.
// Numbers must stay within 0 to 7, since the cast to eight bits would silently drop a higher one.
constexpr std::uint8_t Families(std::initializer_list<int> families) {
  std::uint8_t mask = 0;
  for (const int f : families) mask = static_cast<std::uint8_t>(mask | (1u << f));
  return mask;
}

// Bits 0 to 6, one for each family number UsedBy can test.
constexpr std::uint8_t kAll = 0x7f;
constexpr std::uint8_t kBurstFamilies = Families({1, 6});
// Wider than kBurstFamilies, so RateSetting still applies to families 2 and 3, where the burst
// settings do not.
constexpr std::uint8_t kRateFamilies = Families({1, 2, 3, 6});
// As the report prints them: the others may keep what another family's
// defaults left.
constexpr std::uint8_t kSecondaryFamilies = Families({0, 2, 4, 5});
constexpr std::uint8_t kSeriesFamilies = Families({2, 3, 4, 5});
// Narrower than kSeriesFamilies: SeriesDepth is left out for families 2, 4 and 5, while the other
// series settings apply there.
constexpr std::uint8_t kFamily3 = Families({3});
constexpr std::uint8_t kFamily5 = Families({5});

using G = PlannerGroup;

// Entries are filled by position, so one that sets a later flag must spell out the values before
// it, which is why the fine variant entries name kAll. Each name must match one in ModelFields()
// exactly, because FieldOf looks it up without a check.
const PlannerSetting kSettings[] = {
    {"DeploymentDays", G::kInstrument, "days",
     "Planned duration of the deployment; the energy and data volume cover it."},
    {"PowerLevelCode", G::kInstrument, "",
     "Transmit power level, 0 to 3: selects the power tables of the estimates."},
    {"PulseCode", G::kInstrument, "",
     "Pulse code, 0 to 6: selects the pulse-dependent timing words."},

    {"CellCount", G::kProfile, "cells", "Number of cells of the profile."},
    {"CellSize", G::kProfile, "m", "Cell size along the beam."},
    {"BlankingDistance", G::kProfile, "cm",
     "Blanking distance along the beam: the water next to the head that is not measured."},
    {"ProfileRange", G::kProfile, "m", "Profile range along the beam.", kAll, true},
    {"RangeModeSelector", G::kProfile, "", "Which of the three vertical ranges is used, 0, 1 or 2.",
     kAll, true},
    {"RangeTargetA", G::kProfile, "m", "First vertical range target.", kAll, true},
    {"RangeTargetB", G::kProfile, "m", "Second vertical range target.", kAll, true},
    {"VerticalRanges", G::kProfile, "m",
     "Vertical range of each of the three range modes, separated by commas.", kAll, true},

    {"MeasurementInterval", G::kTiming, "s", "Time from one profile to the next."},
    {"AveragingInterval", G::kTiming, "s", "Time over which each profile's pings are averaged."},
    {"SecondaryInterval", G::kTiming, "s", "A second interval, at most the measurement interval."},
    {"PingCount", G::kTiming, "pings", "Pings per measurement."},
    {"DutyPercent", G::kTiming, "%", "Share of the time the instrument transmits."},

    {"BurstSampling", G::kBursts, "", "Burst sampling on.", kBurstFamilies, false, true},
    {"BurstSampleCount", G::kBursts, "samples", "Samples per burst.", kBurstFamilies},
    {"SampleRateValue", G::kBursts, "samples/s", "Sampling rate of a burst.", kBurstFamilies},
    {"RateSetting", G::kBursts, "",
     "Rate setting: a rate code, or samples per second for family 6.", kRateFamilies},
    {"SecondaryBurstEnabled", G::kBursts, "", "Secondary bursts on.", kSecondaryFamilies, false,
     true},
    {"SecondaryBurstIntervalMinutes", G::kBursts, "min",
     "Time from one secondary burst to the next.", kSecondaryFamilies},
    {"SecondaryBurstDuration", G::kBursts, "s", "Duration of a secondary burst.",
     kSecondaryFamilies},
    {"SecondaryPingCount", G::kBursts, "pings", "Pings of a secondary burst.", kSecondaryFamilies},
    {"SeriesMode", G::kBursts, "", "Series bursts on.", kSeriesFamilies, false, true},
    {"SeriesSampleCount", G::kBursts, "samples", "Samples of a series burst.", kSeriesFamilies},
    {"SeriesRateCode", G::kBursts, "", "Rate code of the series samples.", kSeriesFamilies},
    {"SeriesInterval", G::kBursts, "s", "Time from one series burst to the next.", kSeriesFamilies},
    {"SeriesBinSize", G::kBursts, "m", "Cell size of the series.", kSeriesFamilies},
    {"SeriesBlanking", G::kBursts, "cm", "Blanking distance of the series.", kSeriesFamilies},
    {"SeriesDepth", G::kBursts, "m", "Depth from which the series cell is derived.", kFamily3},

    {"ScheduleMode", G::kSchedule, "", "Schedule on: two periods with intervals of their own.",
     kFamily5, false, true},
    {"ScheduleStartDate", G::kSchedule, "", "Start of the schedule.", kFamily5},
    {"ScheduleIntervalA", G::kSchedule, "s", "Measurement interval of the first period.", kFamily5},
    {"ScheduleEndDate", G::kSchedule, "", "End of the first period, start of the second.",
     kFamily5},
    {"ScheduleIntervalB", G::kSchedule, "s", "Measurement interval of the second period.",
     kFamily5},
};

}  // namespace

// The span views a static array, so it and references to its entries stay valid after the call.
std::span<const PlannerSetting> PlannerSettings() {
  return kSettings;
}

const char* PlannerGroupTitle(PlannerGroup group) {
  switch (group) {
    case PlannerGroup::kInstrument:
      return "Instrument";
    case PlannerGroup::kProfile:
      return "Profile";
    case PlannerGroup::kTiming:
      return "Timing";
    case PlannerGroup::kBursts:
      return "Bursts and series";
    case PlannerGroup::kSchedule:
      return "Schedule";
  }
  // Reached only by a value without a case above; the caller gets an empty title, not a null
  // pointer.
  return "";
}

const ModelField& FieldOf(const PlannerSetting& setting) {
  // FindModelField gives nullptr for an unknown name, so `setting` must carry the name of a listed
  // field, as a table entry does.
  return *FindModelField(setting.name);
}

// Looks at family and variant only, not at on/off switches: BurstSampleCount counts as used in
// family 1 even while BurstSampling is 0.
bool UsedBy(const PlannerSetting& setting, const DeploymentModel& model) {
  // The same fallback as FamilyRules. It also keeps the shift below within 0 to 6: a Family of 9
  // or -1 tests bit 0.
  const std::int32_t family = model.Family >= 1 && model.Family <= 6 ? model.Family : 0;
  // For family 3 the tested bit is 0x08: the series mask 0x3c contains it, the secondary burst
  // mask 0x35 does not.
  if ((setting.families & (1u << family)) == 0) return false;
  return !setting.fine_variant || model.VariantFlag6767 != 0;
}

}  // namespace velmora
