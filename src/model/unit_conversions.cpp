// Conversions between the raw timing counts of a setup block and the
// physical values of the model.
//
// Each conversion picks its formula by family first, then by the fine/coarse
// variant, then by frequency band. The constants are the instrument
// software's doubles, several one unit in the last place off the fraction
// they stand for: they must stay as written, and so must the order of every
// product (a x b x c is (a x b) x c).
//
// A family outside 1 to 6 converts as family 0: by the coarse or fine row.
#include "model/unit_conversions.h"

#include <cmath>
#include <cstdint>

#include "model/deployment_model.h"
#include "model/frequency_bands.h"
#include "model/model_rules.h"
#include "model/rounding.h"
#include "platform/numeric.h"

namespace velmora {
namespace {

// The blanking floor of the fine variant, centimetres.
double FineBlankingFloor(double frequency) {
  // The comparison relies on the bands being ordered by rising frequency. ProfileEndDistance and
  // CellsInRange apply this floor without asking for the variant.
  return BandOf(frequency) >= FrequencyBand::From1010kHz ? 7.0 : 14.0;
}

}  // namespace

// The step of word A for families without a fixed factor. A Frequency of 1000000 gives 750 / 62500
// = 0.012 m. Frequency is a divisor, so it must not be zero.
double Step16(const DeploymentModel& m) {
  return 750.0 / (m.Frequency * 0.0625);
}

// The factor is close to 4/255, not 1/64, so this step is about 3.984 times Step16 rather than 4
// times. At Frequency 1000000 it is 0.0478 m.
double Step64(const DeploymentModel& m) {
  return 750.0 / (m.Frequency * 0.01568627450980392);
}

// Families 1, 5 and 6 have a fixed factor and ignore the variant. Coarse counts round up here and
// WordAToDistance rounds down, so the two agree: with a step of 0.012 m, 50 cm is 41.67 counts,
// stored as 42, which reads back as 50.4 and floors to 50.
std::int32_t DistanceToWordA(const DeploymentModel& m, double distance_cm) {
  switch (FamilyRules(m)) {
    case 1:
      return CeilToCount(distance_cm * 5.0);
    case 5:
      return CeilToCount(distance_cm * 0.43690666666666667);
    case 6:
      return CeilToCount(distance_cm * 33.333333333333336);
    default:
      break;
  }
  const double s = (distance_cm * 0.01) / Step16(m);
  return IsFine(m) ? RoundHalfAwayToInt(s) : CeilToCount(s);
}

double WordAToDistance(const DeploymentModel& m, std::int16_t word) {
  const double w = AsDouble(word);
  switch (FamilyRules(m)) {
    case 1:
      return FloorToStep(w * 0.2, 2);
    case 5:
      return std::floor(w * 2.288818359375);
    case 6:
      return FloorToStep(w * 0.03, 2);
    default:
      break;
  }
  const double cm = (Step16(m) * w) * 100.0;
  return IsFine(m) ? RoundHalfAway(cm, 1) : std::floor(cm);
}

// Word C counts blanking and distance A together, so it cannot be read back without word A. In the
// coarse variant 20 + 50 cm gives 70 x 0.4369 = 30.58, stored as 31.
std::int32_t SpanToWordC(const DeploymentModel& m, double blanking_cm, double distance_a_cm) {
  const double s = blanking_cm + distance_a_cm;
  if (FamilyRules(m) == 6) return CeilToCount(s * 13.333333333333332);
  if (!IsFine(m)) return CeilToCount(s * 0.43690666666666667);
  const double k =
      BandOf(m.Frequency) >= FrequencyBand::From1010kHz ? 1.4814814814814816 : 0.7407407407407408;
  return RoundHalfAwayToInt(s * k);
}

// Distance A is recomputed from word A and subtracted, so both words must belong to the same
// setup. With a coarse word A that reads 50 cm and word C 31, 31 x 2.2888 = 70.95, less 50, floors
// to 20. The result is negative when word C spans less than distance A.
double WordCToBlanking(const DeploymentModel& m, std::int16_t word_a, std::int16_t word_c) {
  const double d = WordAToDistance(m, word_a);
  const double wc = AsDouble(word_c);
  switch (FamilyRules(m)) {
    case 1:
      return FloorToStep(wc * 2.288818359375 - d, 2);
    case 6:
      return FloorToStep(wc * 0.075 - d, 2);
    default:
      break;
  }
  if (!IsFine(m)) return std::floor(wc * 2.288818359375 - d);
  const double k = BandOf(m.Frequency) >= FrequencyBand::From1010kHz ? 0.675 : 1.35;
  return RoundHalfAway(wc * k - d, 1);
}

// Since WordDToDistance floors as well, family 4 can read back shorter than it was set. With a
// step of 0.0478 m, 100 cm is 20.9 counts: family 4 stores 20 and reads 95, while coarse rounding
// up stores 21 and reads 100.
std::int32_t DistanceToWordD(const DeploymentModel& m, double distance_cm) {
  switch (FamilyRules(m)) {
    case 1:
      return CeilToCount(distance_cm * 6.3999999999999995);
    case 4:
      // Family 4 rounds down whatever the variant.
      return ToInt32(std::floor((distance_cm * 0.01) / Step64(m)));
    case 5:
      return BandOf(m.Frequency) >= FrequencyBand::From210kHz
                 ? CeilToCount(distance_cm * 0.11019283746556476)
                 : CeilToCount(distance_cm * 0.04503236701379116);
    case 6:
      return CeilToCount(distance_cm * 13.333333333333332);
    default:
      break;
  }
  if (!IsFine(m)) return CeilToCount((distance_cm * 0.01) / Step64(m));
  // These factors are counts per metre, hence the 0.01 below. They are the inverses of the 0.675
  // and 1.35 cm steps in WordDToDistance.
  const double k =
      BandOf(m.Frequency) >= FrequencyBand::From1010kHz ? 148.14814814814815 : 74.07407407407408;
  return RoundHalfAwayToInt((distance_cm * k) * 0.01);
}

double WordDToDistance(const DeploymentModel& m, std::int16_t word) {
  const double w = AsDouble(word);
  switch (FamilyRules(m)) {
    case 1:
      return FloorToStep(w * 0.15625, 2);
    case 5:
      return BandOf(m.Frequency) >= FrequencyBand::From210kHz ? std::floor(w * 9.075)
                                                              : std::floor(w * 22.20625);
    case 6:
      return FloorToStep(w * 0.075, 2);
    default:
      break;
  }
  // Family 4 has no fine counts for distance D, in either direction.
  if (!IsFine(m) || FamilyRules(m) == 4) return std::floor((Step64(m) * w) * 100.0);
  const double k = BandOf(m.Frequency) >= FrequencyBand::From1010kHz ? 0.675 : 1.35;
  return RoundHalfAway(w * k, 1);
}

// Outside family 6 the variant changes only the rounding, not the factor. 100 cm is 43.69 counts
// and becomes 44 either way, but WordEToDistance turns 44 into 100.7, which reads as 100 coarse
// and 101 fine.
std::int32_t DistanceToWordE(const DeploymentModel& m, double distance_cm) {
  if (FamilyRules(m) == 6) return CeilToCount(distance_cm * 13.333333333333332);
  const double count = distance_cm * 0.43690666666666667;
  return IsFine(m) ? RoundHalfAwayToInt(count) : CeilToCount(count);
}

double WordEToDistance(const DeploymentModel& m, std::int16_t word) {
  const double w = AsDouble(word);
  switch (FamilyRules(m)) {
    case 1:
      return FloorToStep(w * 2.288818359375, 2);
    case 6:
      return FloorToStep(w * 0.075, 2);
    default:
      break;
  }
  const double cm = w * 2.288818359375;
  return IsFine(m) ? RoundHalfAway(cm, 0) : std::floor(cm);
}

std::int32_t ValueToWordF(const DeploymentModel& /*m*/, double value) {
  return CeilToCount(value);
}

// The word is already a whole number, so the floor and the rounding to no decimals in the last
// return both leave it unchanged.
double WordFToValue(const DeploymentModel& m, std::int16_t word) {
  const double w = AsDouble(word);
  const std::int32_t family = FamilyRules(m);
  if (family == 1 || family == 6) return FloorToStep(w, 2);
  return IsFine(m) ? RoundHalfAway(w, 0) : std::floor(w);
}

// The word counts 256ths of the step used for distance D, rounded to nearest in every branch. In
// the upper fine band 0.05 m gives 1896.3, stored as 1896, and reads back as 0.05. A size of 1 m
// gives 37926, above the signed 16-bit limit, which is why WordToCellSize takes an unsigned word.
std::int32_t CellSizeToWord(const DeploymentModel& m, double cell_size_m) {
  if (FamilyRules(m) == 5) {
    return BandOf(m.Frequency) >= FrequencyBand::From210kHz
               ? RoundHalfAwayToInt(cell_size_m * 2820.9366391184576)
               : RoundHalfAwayToInt(cell_size_m * 1152.8285955530537);
  }
  if (!IsFine(m)) return RoundHalfAwayToInt((cell_size_m * 256.0) / Step64(m));
  return BandOf(m.Frequency) >= FrequencyBand::From1010kHz
             ? RoundHalfAwayToInt(cell_size_m * 37925.92592592593)
             : RoundHalfAwayToInt(cell_size_m * 18962.962962962964);
}

double WordToCellSize(const DeploymentModel& m, std::uint16_t word) {
  const double w = static_cast<double>(word);
  // 0.00390625 is exactly 1/256, a power of two, so u is the size in whole steps with no rounding
  // error.
  const double u = w * 0.00390625;
  const std::int32_t family = FamilyRules(m);
  if (family == 4) return FloorToStep(Step64(m) * u, 2);
  double v = 0.0;
  if (family == 5) {
    v = BandOf(m.Frequency) >= FrequencyBand::From210kHz ? u * 0.09075 : u * 0.22206250000000002;
  } else if (!IsFine(m)) {
    v = Step64(m) * u;
  } else {
    // The two factors multiply out to 0.00675 / 256 and 0.0135 / 256 m, so they apply to w and not
    // to u.
    v = BandOf(m.Frequency) >= FrequencyBand::From1010kHz ? (w * 1.6276041666666668e-10) * 162000.0
                                                          : (w * 1.6276041666666668e-10) * 324000.0;
  }
  // Family 5 chose its formula by band alone, but its rounding still follows the variant.
  return IsFine(m) ? RoundHalfAway(v, 4) : RoundHalfAway(v, 2);
}

// The cell size goes through BeamToVertical first, whereas ProfileEndDistance uses it as given, so
// the two lengths are not interchangeable.
double ProfileSpan(const DeploymentModel& /*m*/, std::int16_t cells, double cell_size_m) {
  return BeamToVertical(cell_size_m) * AsDouble(cells);
}

// Cells are in metres but b1_cm and b2_cm in centimetres, hence the 0.01. Below the upper band, 10
// cells of 0.05 m with 5 + 3 cm raise t from 8 to 14 and end at 0.64 m.
double ProfileEndDistance(const DeploymentModel& m, std::int16_t cells, double cell_size_m,
                          double b1_cm, double b2_cm) {
  double t = b1_cm + b2_cm;
  const double floor_cm = FineBlankingFloor(m.Frequency);
  if (t <= floor_cm) t = floor_cm;
  return RoundHalfAway(AsDouble(cells) * cell_size_m + t * 0.01, 3);
}

// Solves ProfileEndDistance for the cell count, with the same floor on t. Rounding to nearest lets
// the last cell pass the range: 0.67 m with t = 14 and 0.05 m cells is 10.6, so 11 cells, ending
// at 0.69 m. The cell size must not be zero.
std::int16_t CellsInRange(const DeploymentModel& m, double range_m, double cell_size_m,
                          double b1_cm, double b2_cm) {
  double t = b1_cm + b2_cm;
  const double floor_cm = FineBlankingFloor(m.Frequency);
  if (t <= floor_cm) t = floor_cm;
  const std::int16_t n = Low16Signed(RoundHalfAwayToInt((range_m - t * 0.01) / cell_size_m));
  // A range shorter than the blanking still yields one cell.
  return n <= 1 ? std::int16_t{1} : n;
}

double FineCountToMetres(const DeploymentModel& m, std::uint16_t count) {
  const double w = static_cast<double>(count);
  return BandOf(m.Frequency) >= FrequencyBand::From1010kHz ? w * 0.006750000000000001
                                                           : w * 0.013500000000000002;
}

// Uses the per-metre factors of DistanceToWordD, but passes the product to ToInt32 without
// RoundHalfAwayToInt.
std::int32_t MetresToFineCount(const DeploymentModel& m, double metres) {
  return BandOf(m.Frequency) >= FrequencyBand::From1010kHz ? ToInt32(metres * 148.14814814814815)
                                                           : ToInt32(metres * 74.07407407407408);
}

}  // namespace velmora
