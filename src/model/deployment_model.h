// The parameter model of one instrument deployment: family and frequency,
// the raw timing words of a setup block with the physical values they stand
// for, cells, intervals, bursts, series, schedule, and planning estimates.
//
// Width and signedness of every field are part of its behaviour: a value
// stored in a 16-bit unsigned field wraps, a signed 16-bit one reads back
// negative, and later steps see the stored value.
//
// The class holds the fields and the operations a user calls. The steps
// behind them are free functions of the model, each concern in a header of
// its own: model/unit_conversions.h, settings_tables.h, count_limits.h,
// setting_defaults.h, derived_words.h, consistency_checks.h and
// planning_estimates.h; model/model_rules.h holds the rules they share.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/field_value.h"
#include "model/message_catalogue.h"
#include "model/model_context.h"

namespace velmora {

class InstrumentConfig;

class DeploymentModel {
 public:
  // Zero, then the defaults of families 0 to 6 in turn and family 0 again.
  explicit DeploymentModel(const ModelContext& context);
  // Every field zero, no defaults applied: the first step of construction,
  // and a blank model for computations that set their own inputs.
  struct Zeroed {};
  DeploymentModel(Zeroed, const ModelContext& context)
      : clock_(&context.clock), prompt_(&context.prompt) {}
  virtual ~DeploymentModel() = default;

  // The clock and the prompt the model consults; a copy keeps them.
  ModelContext Context() const { return {*clock_, *prompt_}; }
  void SetContext(const ModelContext& context) {
    clock_ = &context.clock;
    prompt_ = &context.prompt;
  }

  // --- Fields ---------------------------------------------------------------
  // In the declared order of the model (the reports print them so, from the
  // list in model_fields.h), under headings for the runs they form.

  // Identity: family, frequency, hardware variant; where the settings come from.
  std::int32_t Family = 0;
  double Frequency = 0.0;  // hertz
  std::int32_t VariantFlag4321 = 0;
  std::int32_t VariantFlag6767 = 0;  // the fine variant
  std::int32_t VariantFlag5678 = 0;
  std::int32_t SettingsImported = 0;
  std::int32_t WordsAuthoritative = 0;

  // Intervals, sampling and cells.
  std::uint16_t MeasurementInterval = 0;  // seconds
  std::int32_t IntervalMode = 0;
  std::int32_t RateSetting = 0;
  double SampleRateValue = 0.0;
  std::uint16_t BurstSampleCount = 0;
  std::int32_t PulseCode = 0;
  std::int32_t BurstSampling = 0;
  std::int32_t BurstOptionFlag = 0;
  double CellSize = 0.0;  // metres, along the beam
  std::int16_t CellCount = 0;

  // Series samples, mode codes, averaging, blanking, duty, power.
  std::int32_t SeriesMode = 0;
  std::int32_t SeriesRateCode = 0;
  std::int32_t SeriesSampleCount = 0;
  std::int32_t ModeCodeA = 0;
  std::int32_t ModeCodeB = 0;
  std::int32_t ModeResetFlag = 0;
  std::uint16_t AveragingInterval = 0;  // seconds
  double BlankingDistance = 0.0;        // centimetres, along the beam
  std::int16_t DutyPercent = 0;
  std::int32_t PingsFromIntervalFlag = 0;
  std::int32_t ModeWord = 0;
  std::uint16_t SecondaryInterval = 0;
  std::int32_t PowerLevelCode = 0;
  std::int32_t ModeFlag0 = 0;

  // Secondary bursts.
  std::uint16_t SecondaryBurstEnabled = 0;
  std::uint16_t SecondaryBurstIntervalMinutes = 0;
  std::uint16_t SecondaryBurstDuration = 0;

  // Series bursts and their cell; family-specific options.
  double SeriesBinSize = 0.0;  // metres
  std::int32_t SeriesAutoCell = 0;
  double SeriesBlanking = 0.0;  // centimetres
  std::uint16_t SeriesBurstDuration = 0;
  std::int32_t Fam4SeriesTableIndex = 0;
  std::int32_t ValueF128Flag = 0;
  std::int32_t SeriesInterval = 0;  // seconds
  std::int32_t SeriesTableIndex = 0;
  double Fam3ValueA = 0.0;
  std::int32_t SeriesOptionValue = 0;
  std::int32_t ShortAverageFlag = 0;
  double SeriesDepth = 0.0;        // metres
  double SeriesBinPosition = 0.0;  // metres
  std::int32_t SeriesOptionFlag = 0;
  double SeriesBinSpan = 0.0;  // metres
  std::int32_t ExtraBeamFlag = 0;
  std::int32_t Fam6OptionA = 0;
  std::int32_t Fam6OptionB = 0;
  std::int32_t Fam6HeadFlag = 0;

  // The six raw timing words and the physical values they stand for; pings
  // and beams.
  std::uint16_t TimingWordA = 0;
  std::uint16_t TimingWordB = 0;
  std::uint16_t TimingWordC = 0;
  std::uint16_t TimingWordD = 0;
  std::uint16_t TimingWordE = 0;
  std::uint16_t TimingWordF = 0;
  double TimingDistanceA = 0.0;  // centimetres
  double TimingDistanceD = 0.0;  // centimetres
  double TimingDistanceE = 0.0;  // centimetres
  double TimingValueF = 0.0;
  std::int16_t PingCount = 0;
  std::int16_t BeamCount = 0;
  std::int32_t OptionFlag3Clear = 0;

  // Further raw words: pulse-dependent, secondary, series and second timing
  // words, family-specific words.
  std::uint16_t RateWord = 0;
  std::uint16_t RateWordAlt = 0;
  std::uint16_t AuxWord64 = 0;
  std::uint16_t SecondaryPingCount = 0;
  std::uint16_t SeriesTimingWordA = 0;
  std::uint16_t SeriesTimingWordC = 0;
  std::uint16_t SeriesTimingWordD = 0;
  double SeriesTimingDistanceA = 0.0;  // centimetres
  std::uint16_t SecondTimingWordA = 0;
  std::uint16_t SecondTimingWordC = 0;
  std::uint16_t SecondTimingWordD = 0;
  std::uint16_t SecondTimingWordF = 0;
  std::uint16_t Fam4Word444 = 0;
  std::int16_t HeadBeamCount = 0;
  std::int32_t Fam3Word450 = 0;
  std::uint16_t ExtraBeamWordA = 0;
  std::uint16_t Fam6Word506 = 0;
  std::uint16_t Fam6Word508 = 0;

  // Ranges of the profile (the fine variant's vertical ranges).
  double ProfileRange = 0.0;   // metres, along the beam
  double ProfileExtent = 0.0;  // metres
  double FineVelocitySetting = 0.0;
  std::int32_t RangeModeSelector = 0;
  double RangeTargetA = 0.0;                   // metres
  double RangeTargetB = 0.0;                   // metres
  double VerticalRanges[3] = {0.0, 0.0, 0.0};  // metres

  // The schedule (family 5), the fine variant's rate limit and words.
  std::int32_t ScheduleMode = 0;
  double ScheduleStartDate = 0.0;  // OLE Automation dates
  std::uint16_t ScheduleIntervalA = 0;
  double ScheduleEndDate = 0.0;
  std::uint16_t ScheduleIntervalB = 0;
  std::int32_t RateLimitFlag = 0;
  std::uint16_t FineTimingWordC2 = 0;
  std::uint16_t FineTimingWordD2 = 0;

  // When the defaults were applied, the planned duration, and the planning
  // estimates computed from everything above.
  double DefaultsTime = 0.0;
  double DeploymentDays = 0.0;
  double EnergyEstimate = 0.0;
  double PrecisionEstimateA = 0.0;
  double PrecisionEstimateB = 0.0;
  double VelocityLimitA = 0.0;
  double VelocityLimitB = 0.0;
  double DataVolume = 0.0;  // units of 1048576 bytes
  std::int32_t ByteRateEstimate = 0;
  double PowerEstimate = 0.0;
  double EnergyEstimateRaw = 0.0;
  std::int16_t DutyEstimate = 0;

  // --- Construction and family defaults (model_construction.cpp) ------------
  void ApplyFamilyDefaults(std::int32_t beams, std::int32_t family, double frequency);

  // --- Configuration import (configuration_import.cpp) ----------------------
  void ImportConfiguration(InstrumentConfig& config, std::int32_t words_flag);

  // --- Update driver (model_update.cpp) -------------------------------------
  // Reconciles words and physical values, recomputes what hangs on them,
  // checks and estimates; returns the verdict of the checks.
  std::int32_t Update();

  // What the last Update found: its verdict, and the settings its checks
  // corrected, in the order of the field list (before and after the checks).
  std::int32_t LastVerdict() const { return last_verdict_; }
  const std::vector<FieldChange>& LastCorrections() const { return last_corrections_; }

  // The message of the checks: the text of the last finding, and the pieces
  // it was composed of (ids and arguments). Each judging pass empties it and
  // each finding replaces it; a check that judges nothing leaves it as an
  // earlier check, or the construction, left it.
  const std::string& LastMessage() const { return last_message_; }
  std::span<const MessagePiece> LastMessagePieces() const { return last_message_pieces_; }
  // Where the checks (consistency_checks.cpp) record a finding; no pieces
  // empty the message.
  void SetLastMessage(std::vector<MessagePiece> pieces);

 private:
  // Pointers, not references: models are assigned.
  const Clock* clock_;
  Prompt* prompt_;
  std::int32_t last_verdict_ = 0;
  std::vector<FieldChange> last_corrections_;
  std::string last_message_;
  std::vector<MessagePiece> last_message_pieces_;
};

}  // namespace velmora
