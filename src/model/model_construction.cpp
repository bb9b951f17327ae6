/*
 * Puts a deployment model into its default state for a given instrument family. The constructor
 * runs ApplyFamilyDefaults over the families in turn, and each run sets the shared fields, then
 * the family's own, then derives the dependent settings and words. Fields that a family does not
 * assign keep what they held before, so the order of the runs decides the final state.
 */
#include "model/deployment_model.h"
#include "model/derived_words.h"
#include "model/frequency_bands.h"
#include "model/setting_defaults.h"
#include "model/settings_tables.h"
#include "model/unit_conversions.h"
#include "platform/numeric.h"

namespace velmora {

// Delegates to the zeroing constructor first, so the runs below start from a prepared model and
// not from indeterminate fields.
DeploymentModel::DeploymentModel(const ModelContext& context) : DeploymentModel(Zeroed{}, context) {
  // Every family in turn, family 0 last: the fields only other families set
  // keep the values those families left.
  for (std::int32_t family = 0; family <= 6; ++family) {
    ApplyFamilyDefaults(3, family, 2000000.0);
  }
  ApplyFamilyDefaults(3, 0, 2000000.0);
}

// Not a full reset when called on a model already in use: Fam3ValueA, for example, is assigned
// here only for family 3 and otherwise carries over.
void DeploymentModel::ApplyFamilyDefaults(std::int32_t beams, std::int32_t family,
                                          double frequency) {
  Family = family;
  // BeamCount is held to at least 3 while HeadBeamCount keeps the number given: beams = 2 yields 3
  // and 2. Family 4 later overrides BeamCount with 2.
  BeamCount = Low16Signed(beams > 3 ? beams : 3);
  HeadBeamCount = Low16Signed(beams);
  CellCount = 1;
  CellSize = 1.0;
  ValueF128Flag = 0;
  SeriesMode = 0;

  switch (family) {
    case 1:
      Frequency = 6000000.0;
      RateSetting = 3;
      PulseCode = 4;
      BurstSampling = 0;
      MeasurementInterval = 600;
      BurstSampleCount = 10;
      ModeWord = 0;
      ModeFlag0 = 0;
      DeploymentDays = 1.0;
      break;
    case 6:
      Frequency = 10000000.0;
      RateSetting = 25;
      PulseCode = 3;
      Fam6HeadFlag = 0;
      ModeWord = 1;
      ModeFlag0 = 0;
      TimingDistanceA = WordAToDistance(*this, 6);
      TimingDistanceD = WordDToDistance(*this, 7);
      PowerLevelCode = 0;
      Fam6OptionB = 1;
      Fam6OptionA = 1;
      BurstOptionFlag = 0;
      BurstSampling = 0;
      MeasurementInterval = 600;
      BurstSampleCount = 10;
      DeploymentDays = 1.0;
      break;
    case 2:
      Frequency = frequency;
      MeasurementInterval = 600;
      CellCount = 20;
      // The helper receives the whole model, so family, frequency and cell count are put in place
      // before it is called.
      CellSize = DefaultCellSize(*this);
      IntervalMode = 2;
      DeploymentDays = 30.0;
      break;
    case 3:
      Frequency = frequency;
      MeasurementInterval = 600;
      CellCount = 20;
      CellSize = DefaultCellSize(*this);
      SeriesMode = 1;
      Fam3ValueA = 10.0;
      SeriesDepth = 20.0;
      SeriesRateCode = 0;
      SeriesSampleCount = 1024;
      // Six measurement intervals: 600 * 6 = 3600. MeasurementInterval has to be assigned first.
      SeriesInterval = MeasurementInterval * 6;
      ModeResetFlag = 0;
      DeploymentDays = 30.0;
      break;
    case 4:
      CellCount = 3;
      BeamCount = 2;
      HeadBeamCount = Low16Signed(beams);
      Frequency = frequency;
      MeasurementInterval = 300;
      AveragingInterval = 120;
      CellSize = DefaultCellSize(*this);
      BlankingDistance = DefaultBlanking(*this);
      SeriesMode = 1;
      SeriesBurstDuration = 60;
      DeploymentDays = 30.0;
      break;
    case 5:
      Frequency = frequency;
      MeasurementInterval = 600;
      // A frequency of exactly 210000 Hz already gets 40 cells; anything lower, or a NaN, gets 30.
      CellCount = BandOf(Frequency) >= FrequencyBand::From210kHz ? 40 : 30;
      CellSize = DefaultCellSize(*this);
      IntervalMode = 2;
      DeploymentDays = 30.0;
      break;
    default:  // family 0, and the same start for any value outside 1 to 6 (for
              // which DeriveSettings then changes nothing)
      Frequency = 2000000.0;
      MeasurementInterval = 600;
      IntervalMode = 1;
      DeploymentDays = 30.0;
      break;
  }

  SettingsImported = 0;
  WordsAuthoritative = 0;
  // The order matters: settings are completed first because DeriveWords computes the raw words
  // from the physical values. Update comes last, when the defaults and their time stamp are in
  // place.
  DeriveSettings(*this);
  DeriveWords(*this);
  DefaultsTime = clock_->Now();
  Update();
}

}  // namespace velmora
