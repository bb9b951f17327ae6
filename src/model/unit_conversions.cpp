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
#include <cmath>
#include <cstdint>

#include "model/deployment_model.h"
#include "model/frequency_bands.h"
#include "model/rounding.h"
#include "platform/numeric.h"

namespace velmora {
namespace {

// The blanking floor of the fine variant, centimetres.
double FineBlankingFloor(double frequency) {
  return BandOf(frequency) >= FrequencyBand::From1010kHz ? 7.0 : 14.0;
}

}  // namespace

double DeploymentModel::Step16() const {
  return 750.0 / (Frequency * 0.0625);
}

double DeploymentModel::Step64() const {
  return 750.0 / (Frequency * 0.01568627450980392);
}

std::int32_t DeploymentModel::DistanceToWordA(double distance_cm) const {
  switch (FamilyRules()) {
    case 1:
      return CeilToCount(distance_cm * 5.0);
    case 5:
      return CeilToCount(distance_cm * 0.43690666666666667);
    case 6:
      return CeilToCount(distance_cm * 33.333333333333336);
    default:
      break;
  }
  const double s = (distance_cm * 0.01) / Step16();
  return IsFine() ? RoundHalfAwayToInt(s) : CeilToCount(s);
}

double DeploymentModel::WordAToDistance(std::int16_t word) const {
  const double w = AsDouble(word);
  switch (FamilyRules()) {
    case 1:
      return FloorToStep(w * 0.2, 2);
    case 5:
      return std::floor(w * 2.288818359375);
    case 6:
      return FloorToStep(w * 0.03, 2);
    default:
      break;
  }
  const double cm = (Step16() * w) * 100.0;
  return IsFine() ? RoundHalfAway(cm, 1) : std::floor(cm);
}

std::int32_t DeploymentModel::SpanToWordC(double blanking_cm, double distance_a_cm) const {
  const double s = blanking_cm + distance_a_cm;
  if (FamilyRules() == 6) return CeilToCount(s * 13.333333333333332);
  if (!IsFine()) return CeilToCount(s * 0.43690666666666667);
  const double k =
      BandOf(Frequency) >= FrequencyBand::From1010kHz ? 1.4814814814814816 : 0.7407407407407408;
  return RoundHalfAwayToInt(s * k);
}

double DeploymentModel::WordCToBlanking(std::int16_t word_a, std::int16_t word_c) const {
  const double d = WordAToDistance(word_a);
  const double wc = AsDouble(word_c);
  switch (FamilyRules()) {
    case 1:
      return FloorToStep(wc * 2.288818359375 - d, 2);
    case 6:
      return FloorToStep(wc * 0.075 - d, 2);
    default:
      break;
  }
  if (!IsFine()) return std::floor(wc * 2.288818359375 - d);
  const double k = BandOf(Frequency) >= FrequencyBand::From1010kHz ? 0.675 : 1.35;
  return RoundHalfAway(wc * k - d, 1);
}

std::int32_t DeploymentModel::DistanceToWordD(double distance_cm) const {
  switch (FamilyRules()) {
    case 1:
      return CeilToCount(distance_cm * 6.3999999999999995);
    case 4:
      // Family 4 rounds down whatever the variant.
      return ToInt32(std::floor((distance_cm * 0.01) / Step64()));
    case 5:
      return BandOf(Frequency) >= FrequencyBand::From210kHz
                 ? CeilToCount(distance_cm * 0.11019283746556476)
                 : CeilToCount(distance_cm * 0.04503236701379116);
    case 6:
      return CeilToCount(distance_cm * 13.333333333333332);
    default:
      break;
  }
  if (!IsFine()) return CeilToCount((distance_cm * 0.01) / Step64());
  const double k =
      BandOf(Frequency) >= FrequencyBand::From1010kHz ? 148.14814814814815 : 74.07407407407408;
  return RoundHalfAwayToInt((distance_cm * k) * 0.01);
}

double DeploymentModel::WordDToDistance(std::int16_t word) const {
  const double w = AsDouble(word);
  switch (FamilyRules()) {
    case 1:
      return FloorToStep(w * 0.15625, 2);
    case 5:
      return BandOf(Frequency) >= FrequencyBand::From210kHz ? std::floor(w * 9.075)
                                                            : std::floor(w * 22.20625);
    case 6:
      return FloorToStep(w * 0.075, 2);
    default:
      break;
  }
  // Family 4 has no fine counts for distance D, in either direction.
  if (!IsFine() || FamilyRules() == 4) return std::floor((Step64() * w) * 100.0);
  const double k = BandOf(Frequency) >= FrequencyBand::From1010kHz ? 0.675 : 1.35;
  return RoundHalfAway(w * k, 1);
}

std::int32_t DeploymentModel::DistanceToWordE(double distance_cm) const {
  if (FamilyRules() == 6) return CeilToCount(distance_cm * 13.333333333333332);
  const double count = distance_cm * 0.43690666666666667;
  return IsFine() ? RoundHalfAwayToInt(count) : CeilToCount(count);
}

double DeploymentModel::WordEToDistance(std::int16_t word) const {
  const double w = AsDouble(word);
  switch (FamilyRules()) {
    case 1:
      return FloorToStep(w * 2.288818359375, 2);
    case 6:
      return FloorToStep(w * 0.075, 2);
    default:
      break;
  }
  const double cm = w * 2.288818359375;
  return IsFine() ? RoundHalfAway(cm, 0) : std::floor(cm);
}

std::int32_t DeploymentModel::ValueToWordF(double value) const {
  return CeilToCount(value);
}

double DeploymentModel::WordFToValue(std::int16_t word) const {
  const double w = AsDouble(word);
  const std::int32_t family = FamilyRules();
  if (family == 1 || family == 6) return FloorToStep(w, 2);
  return IsFine() ? RoundHalfAway(w, 0) : std::floor(w);
}

std::int32_t DeploymentModel::CellSizeToWord(double cell_size_m) const {
  if (FamilyRules() == 5) {
    return BandOf(Frequency) >= FrequencyBand::From210kHz
               ? RoundHalfAwayToInt(cell_size_m * 2820.9366391184576)
               : RoundHalfAwayToInt(cell_size_m * 1152.8285955530537);
  }
  if (!IsFine()) return RoundHalfAwayToInt((cell_size_m * 256.0) / Step64());
  return BandOf(Frequency) >= FrequencyBand::From1010kHz
             ? RoundHalfAwayToInt(cell_size_m * 37925.92592592593)
             : RoundHalfAwayToInt(cell_size_m * 18962.962962962964);
}

double DeploymentModel::WordToCellSize(std::uint16_t word) const {
  const double w = static_cast<double>(word);
  const double u = w * 0.00390625;
  const std::int32_t family = FamilyRules();
  if (family == 4) return FloorToStep(Step64() * u, 2);
  double v = 0.0;
  if (family == 5) {
    v = BandOf(Frequency) >= FrequencyBand::From210kHz ? u * 0.09075 : u * 0.22206250000000002;
  } else if (!IsFine()) {
    v = Step64() * u;
  } else {
    v = BandOf(Frequency) >= FrequencyBand::From1010kHz ? (w * 1.6276041666666668e-10) * 162000.0
                                                        : (w * 1.6276041666666668e-10) * 324000.0;
  }
  return IsFine() ? RoundHalfAway(v, 4) : RoundHalfAway(v, 2);
}

double DeploymentModel::ProfileSpan(std::int16_t cells, double cell_size_m) const {
  return BeamToVertical(cell_size_m) * AsDouble(cells);
}

double DeploymentModel::ProfileEndDistance(std::int16_t cells, double cell_size_m, double b1_cm,
                                           double b2_cm) const {
  double t = b1_cm + b2_cm;
  const double floor_cm = FineBlankingFloor(Frequency);
  if (t <= floor_cm) t = floor_cm;
  return RoundHalfAway(AsDouble(cells) * cell_size_m + t * 0.01, 3);
}

std::int16_t DeploymentModel::CellsInRange(double range_m, double cell_size_m, double b1_cm,
                                           double b2_cm) const {
  double t = b1_cm + b2_cm;
  const double floor_cm = FineBlankingFloor(Frequency);
  if (t <= floor_cm) t = floor_cm;
  const std::int16_t n = Low16Signed(RoundHalfAwayToInt((range_m - t * 0.01) / cell_size_m));
  return n <= 1 ? std::int16_t{1} : n;
}

double DeploymentModel::FineCountToMetres(std::uint16_t count) const {
  const double w = static_cast<double>(count);
  return BandOf(Frequency) >= FrequencyBand::From1010kHz ? w * 0.006750000000000001
                                                         : w * 0.013500000000000002;
}

std::int32_t DeploymentModel::MetresToFineCount(double metres) const {
  return BandOf(Frequency) >= FrequencyBand::From1010kHz ? ToInt32(metres * 148.14814814814815)
                                                         : ToInt32(metres * 74.07407407407408);
}

}  // namespace velmora
