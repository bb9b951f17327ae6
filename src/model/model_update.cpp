/*
 * Brings a model's dependent fields back into step after its inputs change, working by family.
 * When WordsAuthoritative is set, physical values, and for some families rates and duty, are
 * computed from the raw words; otherwise DeriveWords runs from the settings. SettingsImported
 * keeps DeriveSettings from running over imported settings. The checks then run on the settled
 * model, what they changed is recorded, and the estimates are computed last from the corrected
 * fields.
 */
#include "model/consistency_checks.h"
#include "model/deployment_model.h"
#include "model/derived_words.h"
#include "model/frequency_bands.h"
#include "model/model_fields.h"
#include "model/model_rules.h"
#include "model/planning_estimates.h"
#include "model/rounding.h"
#include "model/setting_defaults.h"
#include "model/settings_tables.h"
#include "model/unit_conversions.h"
#include "platform/numeric.h"

namespace velmora {
std::int32_t DeploymentModel::Update() {
  // Physical values from the raw words, in this order.
  auto basic_recomputation = [this] {
    TimingDistanceA = WordAToDistance(*this, Signed(TimingWordA));
    BlankingDistance = WordCToBlanking(*this, Signed(TimingWordA), Signed(TimingWordC));
    TimingDistanceD = WordDToDistance(*this, Signed(TimingWordD));
    TimingDistanceE = WordEToDistance(*this, Signed(TimingWordE));
    TimingValueF = WordFToValue(*this, Signed(TimingWordF));
  };
  // The beam count is a parameter because family 2 may count one beam more than BeamCount holds.
  auto duty_from_pings = [this](std::int16_t beams) {
    DutyPercent = Low16Signed(DutyPercentForPings(*this, PingCount, beams, ValueF128Flag));
  };

  switch (Family) {
    case 1:
      if (SettingsImported != 0) {
        TimingDistanceA = WordAToDistance(*this, Signed(TimingWordA));
        TimingDistanceD = WordDToDistance(*this, Signed(TimingWordD));
      } else {
        DeriveSettings(*this);
      }
      if (WordsAuthoritative != 0) {
        basic_recomputation();
        // An interval of 64 gives a rate of 8.0.
        SampleRateValue = 512.0 / static_cast<double>(AveragingInterval);
        RateSetting = RateCodeFor(*this, Signed(AveragingInterval));
        // Must precede the duty, which takes the new pulse code as an argument.
        PulseCode = PulseCodeFor(*this, Signed(RateWord));
        DutyPercent = DutyPercentForWordE(*this, Signed(TimingWordE), PulseCode);
      } else {
        // The duty here rests on the smallest word E for the current pulse code, not on the stored
        // TimingWordE, and is set before DeriveWords runs.
        DutyPercent = DutyPercentForWordE(*this, MinimumWordE(*this, PulseCode), PulseCode);
        DeriveWords(*this);
      }
      break;

    case 6:
      // Family 6 refreshes these two distances on both paths and never calls DeriveSettings,
      // whatever SettingsImported says.
      TimingDistanceA = WordAToDistance(*this, Signed(TimingWordA));
      TimingDistanceD = WordDToDistance(*this, Signed(TimingWordD));
      if (WordsAuthoritative == 0) {
        DeriveWords(*this);
      } else {
        basic_recomputation();
        RateSetting = ToInt32(50000.0 / static_cast<double>(AveragingInterval));
        // Takes the whole-number rate, not the quotient: an interval of 800 gives 62.5, but no
        // fraction reaches this field.
        SampleRateValue = static_cast<double>(RateSetting);
        PulseCode = PulseCodeFor(*this, Signed(RateWord));
      }
      break;

    case 2:
    case 3: {
      const bool fine = IsFine(*this);
      const std::int16_t limit = fine || WordsAuthoritative != 0 ? 128 : 64;
      if (fine) {
        if (WordsAuthoritative != 0) {
          TimingDistanceA = WordAToDistance(*this, Signed(TimingWordA));
          BlankingDistance = WordCToBlanking(*this, Signed(TimingWordA), Signed(TimingWordC));
        } else {
          SecondaryInterval = AveragingInterval;
        }
      }
      if (SettingsImported == 0) DeriveSettings(*this);
      // The extra beam counts towards the duty only; BeamCount itself stays as it is.
      const std::int16_t beams =
          Family == 2 && ExtraBeamFlag != 0 ? Low16Signed(BeamCount + 1) : BeamCount;

      if (WordsAuthoritative != 0) {
        basic_recomputation();
        if (fine) {
          ProfileRange = FineCountToMetres(*this, RateWord);
        } else {
          SeriesTimingDistanceA = WordAToDistance(*this, Signed(SeriesTimingWordA));
          SeriesBlanking =
              WordCToBlanking(*this, Signed(SeriesTimingWordA), Signed(SeriesTimingWordC));
          if (Family == 3) SeriesTableIndex = 0;
          duty_from_pings(beams);
        }
      } else {
        if (Family == 3 && SeriesAutoCell != 0) {
          // The series cell follows the depth, within what the band allows.
          const double w = SeriesDepth;
          // For a depth of 20 below the 610 kHz band, the cell is 2.4, the blanking 1560
          // (centimetres), the position 18 - 2.4 - 0.5 = 15.1 and the span 9.8. At a depth of 5
          // the cell of 0.6 is raised to 1.0, while the higher bands keep 0.6.
          double x = w * 0.12;
          const bool high = BandOf(Frequency) >= FrequencyBand::From610kHz;
          const double low_bound = high ? 0.5 : 1.0;
          const double high_bound = high ? 4.0 : 8.0;
          if (x <= low_bound) x = low_bound;
          if (x >= high_bound) x = high_bound;
          SeriesBinSize = x;
          SeriesBlanking = w * 78.0;
          SeriesBinPosition = w * 0.9 - x - 0.5;
          SeriesBinSpan = (w - SeriesBinPosition) * 2.0;
        }
        DeriveWords(*this);
        if (!fine) {
          duty_from_pings(beams);
        } else {
          CellCount =
              CellsInRange(*this, ProfileRange, CellSize, BlankingDistance, TimingDistanceA);
          if (CellCount > limit) {
            CellCount = limit;
            // Selector 2 keeps its range and loses only the excess cells. The other modes shorten
            // the range to the end of the last allowed cell, so 150 cells become 128 and the range
            // follows.
            if (RangeModeSelector != 2) {
              ProfileRange =
                  ProfileEndDistance(*this, limit, CellSize, BlankingDistance, TimingDistanceA);
              // Any selector other than 0 or 1 maps to slot 2, so the index stays within the three
              // elements.
              const int slot = RangeModeSelector == 0 ? 0 : (RangeModeSelector == 1 ? 1 : 2);
              VerticalRanges[slot] = BeamToVerticalDigits(ProfileRange, 3);
              // The range has just changed, so the words must be derived again to match it.
              DeriveWords(*this);
            }
          }
          // Counted afresh from the range as it now stands; the cap still matters for selector 2,
          // whose range was not shortened.
          const std::int16_t cells =
              CellsInRange(*this, ProfileRange, CellSize, BlankingDistance, TimingDistanceA);
          CellCount = cells < limit ? cells : limit;
        }
      }
      break;
    }

    case 5:
      if (SettingsImported == 0) DeriveSettings(*this);
      if (WordsAuthoritative == 0) {
        DeriveWords(*this);
      } else {
        basic_recomputation();
        SeriesTimingDistanceA = WordAToDistance(*this, Signed(SeriesTimingWordA));
        SeriesBlanking =
            WordCToBlanking(*this, Signed(SeriesTimingWordA), Signed(SeriesTimingWordC));
      }
      // Runs after either path, so the duty reflects the settled fields.
      duty_from_pings(BeamCount);
      break;

    case 4:
    default:  // family 4, family 0 and any value outside 1 to 6 (for which
              // DeriveSettings changes nothing)
      if (SettingsImported == 0) DeriveSettings(*this);
      if (WordsAuthoritative == 0) {
        DeriveWords(*this);
      } else {
        basic_recomputation();
      }
      duty_from_pings(BeamCount);
      break;
  }

  // The planner shows what the checks corrected: the fields as they were
  // just before the checks, against what the checks left.
  last_corrections_.clear();
  const DeploymentModel before = *this;
  const std::int32_t verdict = CheckSettings(*this);
  // Compared before ComputeEstimates runs; otherwise recomputed estimates would be listed as
  // corrections.
  last_corrections_ = ChangedFields(before, *this);
  last_verdict_ = verdict;
  ComputeEstimates(*this);
  return verdict;
}

}  // namespace velmora
