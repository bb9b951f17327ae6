// Conversions between the raw timing counts of a setup block and the
// physical values they stand for, by the model's family, variant and
// frequency.
#pragma once

#include <cstdint>

#include "model/deployment_model.h"

namespace velmora {

// Raw counts come back as 32 bits; callers store the low 16 bits.
std::int32_t DistanceToWordA(const DeploymentModel& m, double distance_cm);
double WordAToDistance(const DeploymentModel& m, std::int16_t word);
std::int32_t SpanToWordC(const DeploymentModel& m, double blanking_cm, double distance_a_cm);
double WordCToBlanking(const DeploymentModel& m, std::int16_t word_a, std::int16_t word_c);
std::int32_t DistanceToWordD(const DeploymentModel& m, double distance_cm);
double WordDToDistance(const DeploymentModel& m, std::int16_t word);
std::int32_t DistanceToWordE(const DeploymentModel& m, double distance_cm);
double WordEToDistance(const DeploymentModel& m, std::int16_t word);
// ValueToWordF and ProfileSpan are the same for every model; they take it as the
// others do.
std::int32_t ValueToWordF(const DeploymentModel& m, double value);
double WordFToValue(const DeploymentModel& m, std::int16_t word);
std::int32_t CellSizeToWord(const DeploymentModel& m, double cell_size_m);
double WordToCellSize(const DeploymentModel& m, std::uint16_t word);
double ProfileSpan(const DeploymentModel& m, std::int16_t cells, double cell_size_m);
double ProfileEndDistance(const DeploymentModel& m, std::int16_t cells, double cell_size_m,
                          double b1_cm, double b2_cm);
std::int16_t CellsInRange(const DeploymentModel& m, double range_m, double cell_size_m,
                          double b1_cm, double b2_cm);
double FineCountToMetres(const DeploymentModel& m, std::uint16_t count);
std::int32_t MetresToFineCount(const DeploymentModel& m, double metres);
// Metres per count: 750 / (Frequency x 1/16) and 750 / (Frequency x 4/255).
double Step16(const DeploymentModel& m);
double Step64(const DeploymentModel& m);

}  // namespace velmora
