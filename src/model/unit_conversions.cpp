// Conversions between the raw timing counts of a setup block and the
// physical values of the model.
//
// Each conversion picks its formula by family first, then by the fine/coarse
// variant, then by frequency band. The constants are the instrument
// software's doubles, written as the fractions they stand for and checked
// against those doubles (several lie one unit in the last place off the
// fraction); the order of every product must stay as well (a x b x c is
// (a x b) x c).
//
// A family outside 1 to 6 converts as family 0: by the coarse or fine row.
#include "model/unit_conversions.h"

#include <cmath>
#include <cstdint>

#include "model/deployment_model.h"
#include "model/frequency_bands.h"
#include "model/model_constants.h"
#include "model/model_rules.h"
#include "model/rounding.h"
#include "platform/numeric.h"

namespace velmora {
namespace {

// Step16 and Step64 divide the frequency by 16 and by 255/4.
constexpr double kStep16Fraction = 1.0 / 16.0;
static_assert(kStep16Fraction == 0.0625);  // exact
constexpr double kStep64Fraction = 4.0 / 255.0;
static_assert(kStep64Fraction == 0.01568627450980392);

// The coarse count of the timing words: 9375/4096 cm.
constexpr double kCmPerCount = 9375.0 / 4096.0;
static_assert(kCmPerCount == 2.288818359375);  // exact
// Each direction has a constant of its own. Dividing by kCmPerCount instead could change the last
// bit, and where the product lies on a whole number CeilToCount would then give one count more.
constexpr double kCountsPerCm = 4096.0 / 9375.0;
static_assert(kCountsPerCm == 0.43690666666666667);

// Family 6 counts 3/100 cm in word A and 3/40 cm in the other words.
constexpr double kFam6CmPerCountA = 3.0 / 100.0;
static_assert(kFam6CmPerCountA == 0.03);
constexpr double kFam6CmPerCount = 3.0 / 40.0;
static_assert(kFam6CmPerCount == 0.075);
constexpr double kFam6CountsPerCmA = 100.0 / 3.0;
static_assert(kFam6CountsPerCmA == 33.333333333333336);
constexpr double kFam6CountsPerCm = OneUlpBelow(40.0 / 3.0);
static_assert(kFam6CountsPerCm == 13.333333333333332);

// Family 1's word D counts 5/32 cm.
constexpr double kFam1CmPerCountD = 5.0 / 32.0;
static_assert(kFam1CmPerCountD == 0.15625);  // exact
constexpr double kFam1CountsPerCmD = OneUlpBelow(32.0 / 5.0);
static_assert(kFam1CountsPerCmD == 6.3999999999999995);

// Family 5's word D counts 363/40 cm from 210 kHz and 3553/160 cm below;
// its cell-size word counts 1/256 of that.
constexpr double kFam5CmPerCountHigh = 363.0 / 40.0;
static_assert(kFam5CmPerCountHigh == 9.075);
constexpr double kFam5CmPerCountLow = 3553.0 / 160.0;
static_assert(kFam5CmPerCountLow == 22.20625);
constexpr double kFam5CountsPerCmHigh = OneUlpAbove(40.0 / 363.0);
static_assert(kFam5CountsPerCmHigh == 0.11019283746556476);
constexpr double kFam5CountsPerCmLow = 160.0 / 3553.0;
static_assert(kFam5CountsPerCmLow == 0.04503236701379116);
constexpr double kFam5CellCountsPerMetreHigh = OneUlpAbove(1024000.0 / 363.0);
static_assert(kFam5CellCountsPerMetreHigh == 2820.9366391184576);
constexpr double kFam5CellCountsPerMetreLow = 4096000.0 / 3553.0;
static_assert(kFam5CellCountsPerMetreLow == 1152.8285955530537);
// Metres for 256 counts of the cell-size word, since WordToCellSize divides the word by 256 first.
// The counts per metre above already contain that factor: 1024000/363 is 256 x 4000/363.
constexpr double kFam5CellMetresHigh = 363.0 / 4000.0;
static_assert(kFam5CellMetresHigh == 0.09075);
constexpr double kFam5CellMetresLow = OneUlpAbove(3553.0 / 16000.0);
static_assert(kFam5CellMetresLow == 0.22206250000000002);

// The fine variant counts 27/4000 m from 1010 kHz and 27/2000 m below; its
// cell-size word counts 1/256 of that.
constexpr double kFineCmPerCountHigh = 27.0 / 40.0;
static_assert(kFineCmPerCountHigh == 0.675);
constexpr double kFineCmPerCountLow = 27.0 / 20.0;
static_assert(kFineCmPerCountLow == 1.35);
constexpr double kFineCountsPerCmHigh = OneUlpAbove(40.0 / 27.0);
static_assert(kFineCountsPerCmHigh == 1.4814814814814816);
constexpr double kFineCountsPerCmLow = OneUlpAbove(20.0 / 27.0);
static_assert(kFineCountsPerCmLow == 0.7407407407407408);
constexpr double kFineCountsPerMetreHigh = 4000.0 / 27.0;
static_assert(kFineCountsPerMetreHigh == 148.14814814814815);
constexpr double kFineCountsPerMetreLow = 2000.0 / 27.0;
static_assert(kFineCountsPerMetreLow == 74.07407407407408);
constexpr double kFineMetresPerCountHigh = OneUlpAbove(27.0 / 4000.0);
static_assert(kFineMetresPerCountHigh == 0.006750000000000001);
constexpr double kFineMetresPerCountLow = OneUlpAbove(27.0 / 2000.0);
static_assert(kFineMetresPerCountLow == 0.013500000000000002);
constexpr double kFineCellCountsPerMetreHigh = 1024000.0 / 27.0;
static_assert(kFineCellCountsPerMetreHigh == 37925.92592592593);
constexpr double kFineCellCountsPerMetreLow = 512000.0 / 27.0;
static_assert(kFineCellCountsPerMetreLow == 18962.962962962964);
// The cell-size word is scaled by 1/6144000000 before the band's factor.
constexpr double kFineCellWordScale = 1.0 / 6144000000.0;
static_assert(kFineCellWordScale == 1.6276041666666668e-10);

// The blanking floor of the fine variant, centimetres.
double FineBlankingFloor(double frequency) {
  // Two distances in centimetres are added and the sum raised to this value; ProfileEndDistance
  // and CellsInRange must use the same floor to stay inverse to each other.
  return BandOf(frequency) >= FrequencyBand::From1010kHz ? 7.0 : 14.0;
}

}  // namespace

// Metres per count of word A in the families without a fixed count. It shrinks as the frequency
// rises: at 1 MHz it is 750 / 62500 = 0.012 m. The frequency must not be zero.
double Step16(const DeploymentModel& m) {
  return 750.0 / (m.Frequency * kStep16Fraction);
}

double Step64(const DeploymentModel& m) {
  return 750.0 / (m.Frequency * kStep64Fraction);
}

// Coarse counts round up and WordAToDistance rounds down, so a whole number of centimetres can
// survive the round trip. In family 2, coarse, at 1 MHz, 10 cm is 8.33 counts and is stored as 9;
// 9 counts are 10.8 cm and read back as 10. The result is not checked against the 16 bits of a
// word.
std::int32_t DistanceToWordA(const DeploymentModel& m, double distance_cm) {
  switch (FamilyRules(m)) {
    case 1:
      return CeilToCount(distance_cm * 5.0);
    case 5:
      return CeilToCount(distance_cm * kCountsPerCm);
    case 6:
      return CeilToCount(distance_cm * kFam6CountsPerCmA);
    default:
      break;
  }
  const double s = (distance_cm * 0.01) / Step16(m);
  return IsFine(m) ? RoundHalfAwayToInt(s) : CeilToCount(s);
}

// Families 1 and 6 keep hundredths of a centimetre, family 5 and the coarse variant whole
// centimetres, and the fine variant tenths, rounded to the nearest instead of down.
double WordAToDistance(const DeploymentModel& m, std::int16_t word) {
  const double w = AsDouble(word);
  switch (FamilyRules(m)) {
    case 1:
      return FloorToStep(w * 0.2, 2);
    case 5:
      return std::floor(w * kCmPerCount);
    case 6:
      return FloorToStep(w * kFam6CmPerCountA, 2);
    default:
      break;
  }
  const double cm = (Step16(m) * w) * 100.0;
  return IsFine(m) ? RoundHalfAway(cm, 1) : std::floor(cm);
}

// Word C counts from the start of distance A, so it covers both lengths. The sum is rounded once;
// rounding each part up by itself could add a count. A coarse 35 + 10 cm is 19.66 counts, stored
// as 20.
std::int32_t SpanToWordC(const DeploymentModel& m, double blanking_cm, double distance_a_cm) {
  const double s = blanking_cm + distance_a_cm;
  if (FamilyRules(m) == 6) return CeilToCount(s * kFam6CountsPerCm);
  if (!IsFine(m)) return CeilToCount(s * kCountsPerCm);
  const double k = BandOf(m.Frequency) >= FrequencyBand::From1010kHz ? kFineCountsPerCmHigh
                                                                     : kFineCountsPerCmLow;
  return RoundHalfAwayToInt(s * k);
}

// The two words can have different counts (family 6: 3/40 cm in C, 3/100 cm in A), so the
// difference is taken in centimetres. Coarse word C 20 is 45.78 cm; less the 10 cm of word A it
// floors to 35. Nothing stops a negative result when word C is the shorter.
double WordCToBlanking(const DeploymentModel& m, std::int16_t word_a, std::int16_t word_c) {
  const double d = WordAToDistance(m, word_a);
  const double wc = AsDouble(word_c);
  switch (FamilyRules(m)) {
    case 1:
      return FloorToStep(wc * kCmPerCount - d, 2);
    case 6:
      return FloorToStep(wc * kFam6CmPerCount - d, 2);
    default:
      break;
  }
  if (!IsFine(m)) return std::floor(wc * kCmPerCount - d);
  const double k =
      BandOf(m.Frequency) >= FrequencyBand::From1010kHz ? kFineCmPerCountHigh : kFineCmPerCountLow;
  return RoundHalfAway(wc * k - d, 1);
}

std::int32_t DistanceToWordD(const DeploymentModel& m, double distance_cm) {
  switch (FamilyRules(m)) {
    case 1:
      return CeilToCount(distance_cm * kFam1CountsPerCmD);
    // This case must precede the IsFine test. At 1 MHz, 100 cm is 20.9 counts: family 4 stores 20,
    // the coarse families 21.
    case 4:
      // Family 4 rounds down whatever the variant.
      return ToInt32(std::floor((distance_cm * 0.01) / Step64(m)));
    case 5:
      // Rounding up means that the stored distance is not shorter than the one asked for: from 210
      // kHz, 500 cm is 55.1 counts, stored as 56, which reads back as 508 cm.
      return BandOf(m.Frequency) >= FrequencyBand::From210kHz
                 ? CeilToCount(distance_cm * kFam5CountsPerCmHigh)
                 : CeilToCount(distance_cm * kFam5CountsPerCmLow);
    case 6:
      return CeilToCount(distance_cm * kFam6CountsPerCm);
    default:
      break;
  }
  if (!IsFine(m)) return CeilToCount((distance_cm * 0.01) / Step64(m));
  const double k = BandOf(m.Frequency) >= FrequencyBand::From1010kHz ? kFineCountsPerMetreHigh
                                                                     : kFineCountsPerMetreLow;
  // The constant is per metre, and the centimetres are converted after the product; using the
  // per-centimetre constant instead could change the last bit.
  return RoundHalfAwayToInt((distance_cm * k) * 0.01);
}

double WordDToDistance(const DeploymentModel& m, std::int16_t word) {
  const double w = AsDouble(word);
  switch (FamilyRules(m)) {
    case 1:
      return FloorToStep(w * kFam1CmPerCountD, 2);
    case 5:
      return BandOf(m.Frequency) >= FrequencyBand::From210kHz ? std::floor(w * kFam5CmPerCountHigh)
                                                              : std::floor(w * kFam5CmPerCountLow);
    case 6:
      return FloorToStep(w * kFam6CmPerCount, 2);
    default:
      break;
  }
  // Family 4 has no fine counts for distance D, in either direction.
  if (!IsFine(m) || FamilyRules(m) == 4) return std::floor((Step64(m) * w) * 100.0);
  const double k =
      BandOf(m.Frequency) >= FrequencyBand::From1010kHz ? kFineCmPerCountHigh : kFineCmPerCountLow;
  return RoundHalfAway(w * k, 1);
}

// Outside family 6 the count is the same 9375/4096 cm in every band, and the fine variant changes
// only the rounding. A coarse 1000 cm is 436.9 counts, stored as 437, which reads back as 1000 cm.
std::int32_t DistanceToWordE(const DeploymentModel& m, double distance_cm) {
  if (FamilyRules(m) == 6) return CeilToCount(distance_cm * kFam6CountsPerCm);
  const double count = distance_cm * kCountsPerCm;
  return IsFine(m) ? RoundHalfAwayToInt(count) : CeilToCount(count);
}

double WordEToDistance(const DeploymentModel& m, std::int16_t word) {
  const double w = AsDouble(word);
  switch (FamilyRules(m)) {
    case 1:
      return FloorToStep(w * kCmPerCount, 2);
    case 6:
      return FloorToStep(w * kFam6CmPerCount, 2);
    default:
      break;
  }
  const double cm = w * kCmPerCount;
  return IsFine(m) ? RoundHalfAway(cm, 0) : std::floor(cm);
}

std::int32_t ValueToWordF(const DeploymentModel& /*m*/, double value) {
  return CeilToCount(value);
}

// The word is whole already, so every branch returns its value unchanged.
double WordFToValue(const DeploymentModel& m, std::int16_t word) {
  const double w = AsDouble(word);
  const std::int32_t family = FamilyRules(m);
  if (family == 1 || family == 6) return FloorToStep(w, 2);
  return IsFine(m) ? RoundHalfAway(w, 0) : std::floor(w);
}

// The word holds 1/256 of a word D step, which gives cell sizes a finer grain than distances. At 1
// MHz a coarse cell of 0.5 m is 128 / 0.0478125 = 2677.1, stored as 2677.
std::int32_t CellSizeToWord(const DeploymentModel& m, double cell_size_m) {
  if (FamilyRules(m) == 5) {
    return BandOf(m.Frequency) >= FrequencyBand::From210kHz
               ? RoundHalfAwayToInt(cell_size_m * kFam5CellCountsPerMetreHigh)
               : RoundHalfAwayToInt(cell_size_m * kFam5CellCountsPerMetreLow);
  }
  if (!IsFine(m)) return RoundHalfAwayToInt((cell_size_m * 256.0) / Step64(m));
  return BandOf(m.Frequency) >= FrequencyBand::From1010kHz
             ? RoundHalfAwayToInt(cell_size_m * kFineCellCountsPerMetreHigh)
             : RoundHalfAwayToInt(cell_size_m * kFineCellCountsPerMetreLow);
}

// This word is unsigned, unlike the timing words: 40000 stays 40000 and does not turn negative.
double WordToCellSize(const DeploymentModel& m, std::uint16_t word) {
  const double w = static_cast<double>(word);
  const double u = w * (1.0 / 256.0);  // exact
  const std::int32_t family = FamilyRules(m);
  // Family 4 rounds down here: at 1 MHz word 2677 is 0.49998 m and gives 0.49, where the coarse
  // rounding at the end gives 0.5.
  if (family == 4) return FloorToStep(Step64(m) * u, 2);
  double v = 0.0;
  if (family == 5) {
    v = BandOf(m.Frequency) >= FrequencyBand::From210kHz ? u * kFam5CellMetresHigh
                                                         : u * kFam5CellMetresLow;
  } else if (!IsFine(m)) {
    v = Step64(m) * u;
  } else {
    // These start from w and not u because the scale already contains the 1/256: 162000 /
    // 6144000000 equals 0.00675 / 256.
    v = BandOf(m.Frequency) >= FrequencyBand::From1010kHz ? (w * kFineCellWordScale) * 162000.0
                                                          : (w * kFineCellWordScale) * 324000.0;
  }
  return IsFine(m) ? RoundHalfAway(v, 4) : RoundHalfAway(v, 2);
}

// The vertical cell size is rounded to 2 decimals before the multiplication, so its rounding error
// grows with the number of cells: 20 cells of 1 m give 20 x 0.91 = 18.2 m, not 18.13.
double ProfileSpan(const DeploymentModel& /*m*/, std::int16_t cells, double cell_size_m) {
  return BeamToVertical(cell_size_m) * AsDouble(cells);
}

// The result stays along the beam, in metres. From 1010 kHz, 20 cells of 0.5 m with 5.5 + 1 cm in
// front have the 6.5 cm raised to 7, which gives 10.07 m. The floor applies without an IsFine
// test, so the caller has to know the variant.
double ProfileEndDistance(const DeploymentModel& m, std::int16_t cells, double cell_size_m,
                          double b1_cm, double b2_cm) {
  double t = b1_cm + b2_cm;
  const double floor_cm = FineBlankingFloor(m.Frequency);
  if (t <= floor_cm) t = floor_cm;
  return RoundHalfAway(AsDouble(cells) * cell_size_m + t * 0.01, 3);
}

// The inverse of ProfileEndDistance: a range of 10.07 m less 0.07 m, in cells of 0.5 m, gives 20.
// The count goes to the nearest whole, so the last cell can end up to half a cell past the range.
// The cell size must not be zero.
std::int16_t CellsInRange(const DeploymentModel& m, double range_m, double cell_size_m,
                          double b1_cm, double b2_cm) {
  double t = b1_cm + b2_cm;
  const double floor_cm = FineBlankingFloor(m.Frequency);
  if (t <= floor_cm) t = floor_cm;
  const std::int16_t n = Low16Signed(RoundHalfAwayToInt((range_m - t * 0.01) / cell_size_m));
  // At least one cell is returned, also when the range ends inside the blanking or when a count
  // above 32767 turns negative in 16 bits.
  return n <= 1 ? std::int16_t{1} : n;
}

double FineCountToMetres(const DeploymentModel& m, std::uint16_t count) {
  const double w = static_cast<double>(count);
  return BandOf(m.Frequency) >= FrequencyBand::From1010kHz ? w * kFineMetresPerCountHigh
                                                           : w * kFineMetresPerCountLow;
}

// The fraction is dropped, not rounded: from 1010 kHz, 1 m is 148.15 counts and gives 148, which
// FineCountToMetres turns into 0.999 m.
std::int32_t MetresToFineCount(const DeploymentModel& m, double metres) {
  return BandOf(m.Frequency) >= FrequencyBand::From1010kHz
             ? ToInt32(metres * kFineCountsPerMetreHigh)
             : ToInt32(metres * kFineCountsPerMetreLow);
}

}  // namespace velmora
