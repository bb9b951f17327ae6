// The instrument's tables: per-family defaults, the words that go with a
// pulse code or a rate code, power indices and duty percentages.
#pragma once

#include <cstdint>

#include "model/deployment_model.h"

namespace velmora {

// Most of the tables are the same for every model; they take it as the others do.
double DefaultBlanking(const DeploymentModel& m);  // centimetres
double DefaultCellSize(const DeploymentModel& m);  // metres
double DefaultTimingDistanceE(const DeploymentModel& m, double distance_a_cm, double blanking_cm,
                              std::int32_t cells, double cell_size_m, std::int32_t beams);
double FineTimingDistanceE(const DeploymentModel& m, double x_m, double y_m);
std::int16_t RateWordFor(const DeploymentModel& m, std::int32_t pulse_code);
std::int16_t RateWordAltFor(const DeploymentModel& m, std::int32_t pulse_code);
std::int16_t Fam6Word506For(const DeploymentModel& m, std::int32_t pulse_code);
std::int16_t Fam6Word508For(const DeploymentModel& m, std::int32_t pulse_code);
std::int16_t PulseCodeFor(const DeploymentModel& m, std::int16_t rate_word);
std::int16_t MinimumWordE(const DeploymentModel& m, std::int32_t pulse_code);
std::int16_t AveragingIntervalFor(const DeploymentModel& m, std::int32_t rate_code);
std::int16_t RateCodeFor(const DeploymentModel& m, std::int16_t interval);
std::int16_t PowerOfIndex(const DeploymentModel& m, std::int32_t code);
std::int16_t IndexOfPower(const DeploymentModel& m, std::int16_t power);
std::int16_t DutyPercentForWordE(const DeploymentModel& m, std::int16_t word_e,
                                 std::int32_t pulse_code);
std::int32_t DutyPercentForPings(const DeploymentModel& m, std::int16_t pings, std::int16_t beams,
                                 std::int32_t flag);
std::int16_t ModeCode(const DeploymentModel& m, std::int32_t mode);

}  // namespace velmora
