/*
 * Fills the deployment model from the decoded configuration of a recording. Detection of the
 * family comes first, then the values common to all families, then a switch that reads the words
 * in the meaning the detected family gives them. Small lambdas hold the groups of reads that
 * several families share. At the end the model is updated with its flags set to mark the words as
 * authoritative, and only then does the caller's own flag take effect.
 */
#include "config/instrument_config.h"
#include "model/deployment_model.h"
#include "model/model_rules.h"
#include "model/settings_tables.h"
#include "model/unit_conversions.h"
#include "platform/clock.h"
#include "platform/numeric.h"
#include "platform/ole_date.h"

namespace velmora {
// The configuration is not const because detection can rewrite its cell count. Members that belong
// to other families are not reset here. Several helpers receive the whole model, so whatever they
// may read has to be assigned before they are called; keep this in mind when moving lines.
void DeploymentModel::ImportConfiguration(InstrumentConfig& config, std::int32_t words_flag) {
  // Each family's branch decodes into these two locals. The model's own mode codes keep their
  // former values until after the switch.
  std::int32_t mode_a = 0;
  std::int32_t mode_b = 0;

  // Detection first: in family 4 it rewrites the stored cell count, and every
  // read of that count below sees the rewritten value.
  Family = config.DetectFamily();
  VariantFlag4321 = config.IsVariant4321();
  VariantFlag6767 = config.IsVariant6767();
  VariantFlag5678 = config.IsVariant5678();
  // Kilohertz to hertz: 1000 kHz is stored as 1000000.0.
  Frequency = static_cast<double>(config.GetHeadFrequencyKHz()) * 1000.0;

  TimingWordA = config.TimingWordA();
  TimingWordB = config.TimingWordB();
  TimingWordC = config.TimingWordC();
  TimingWordD = config.TimingWordD();
  TimingWordE = config.TimingWordE();
  TimingWordF = config.TimingWordF();
  PingCount = Signed(config.PingCount());

  // The smaller of the head's beams and the configured beams.
  const std::uint16_t configured_beams = config.ConfiguredBeamCount();
  HeadBeamCount = config.GetHeadBeamCount();
  BeamCount =
      static_cast<std::int32_t>(HeadBeamCount) >= static_cast<std::int32_t>(configured_beams)
          ? Signed(configured_beams)
          : HeadBeamCount;
  // Four usable beams in family 2 are stored as three plus a flag. Head 4 and configured 4 give
  // count 3 with the flag set; head 4 and configured 3 also give count 3, but with the flag clear.
  if (Family == 2 && BeamCount == 4) {
    ExtraBeamFlag = 1;
    BeamCount = 3;
  } else {
    ExtraBeamFlag = 0;
  }
  OptionFlag3Clear = config.OptionFlag3Clear();
  AuxWord64 = config.AuxWord64();
  SecondaryPingCount = config.SecondaryPingCount();
  ValueF128Flag = TimingWordF == 128 && Family == 0 ? 1 : 0;

  // Works with the configured beams, not BeamCount, so neither the limit set by the head nor the
  // split of the fourth beam changes the duty cycle. It needs ValueF128Flag, which is set just
  // above.
  auto duty_from_setup = [&] {
    DutyPercent = Low16Signed(DutyPercentForPings(*this, Signed(config.PingCount()),
                                                  Signed(configured_beams), ValueF128Flag));
    PingsFromIntervalFlag = 0;
  };
  // One word serves as both switch and count: 1024 turns bursts on with 1024 samples, while 0
  // turns them off and leaves the old sample count in place.
  auto burst_from_setup = [&] {
    if (config.AuxWord452() != 0) {
      BurstSampling = 1;
      BurstSampleCount = config.AuxWord452();
    } else {
      BurstSampling = 0;
    }
  };
  auto cells_from_setup = [&] {
    CellCount = Signed(config.CellCount());
    CellSize = WordToCellSize(*this, config.CellSizeWord());
  };
  // Mode flag 1 enables secondary bursts in families 0, 4 and 5. Family 3 stores the same flag as
  // SeriesMode, and family 2 stores it in both members.
  auto secondary_bursts = [&] {
    SecondaryBurstEnabled = static_cast<std::uint16_t>(config.ModeFlag1());
    SecondaryBurstIntervalMinutes = Low16(config.SecondaryBurstIntervalMinutes());
    SecondaryBurstDuration = config.SecondaryBurstDuration();
  };
  auto common_modes = [&] {
    SecondaryInterval = config.SecondaryInterval();
    ModeWord = static_cast<std::int32_t>(config.ModeWord());
    PowerLevelCode = config.PowerLevelCode();
    ModeFlag0 = config.ModeFlag0();
  };

  // The same setup word changes meaning with the family. Word 448, for example, is RateWord in
  // families 1 and 6, SecondTimingWordD in family 4 and SeriesOptionValue in variant 4321 of
  // family 3, so a read must not be moved out of its branch without checking the others.
  switch (Family) {
    case 1:
      RateWord = config.AuxWord448();
      RateWordAlt = config.AuxWord450();
      MeasurementInterval = config.MeasurementInterval();
      AveragingInterval = config.AveragingInterval();
      RateSetting = RateCodeFor(*this, Signed(config.AveragingInterval()));
      PulseCode = PulseCodeFor(*this, Signed(config.AuxWord448()));
      burst_from_setup();
      ModeWord = static_cast<std::int32_t>(config.ModeWord());
      ModeFlag0 = config.ModeFlag0();
      PowerLevelCode = config.PowerLevelCode();
      BurstOptionFlag = config.BurstOptionFlag();
      config.DecodeModeCodes(mode_a, mode_b);
      SecondaryInterval = config.SecondaryInterval();
      cells_from_setup();
      break;

    case 6:
      RateWord = config.AuxWord448();
      RateWordAlt = config.AuxWord450();
      Fam6Word506 = config.AuxWord506();
      Fam6Word508 = config.AuxWord508();
      Fam6OptionB = config.Fam6OptionB();
      AveragingInterval = config.AveragingInterval();
      // An averaging interval of 5000 gives a rate of 10. CheckFamily6 limits the rate to 1 to 25
      // and recomputes the interval with the inverse formula.
      RateSetting = ToInt32(50000.0 / static_cast<double>(config.AveragingInterval()));
      PulseCode = PulseCodeFor(*this, Signed(config.AuxWord448()));
      PowerLevelCode = config.PowerLevelCode();
      ModeWord = static_cast<std::int32_t>(config.ModeWord());
      ModeFlag0 = config.ModeFlag0();
      Fam6OptionA = config.Fam6OptionA();
      BurstOptionFlag = config.BurstOptionFlag();
      burst_from_setup();
      MeasurementInterval = config.MeasurementInterval();
      config.DecodeModeCodes(mode_a, mode_b);
      SecondaryInterval = config.SecondaryInterval();
      cells_from_setup();
      Fam6HeadFlag = config.HasLargeHeadValue();
      break;

    case 2: {
      const bool fine = IsFine(*this);
      if (fine) {
        FineTimingWordC2 = config.FineTimingWordC2();
        FineTimingWordD2 = config.FineTimingWordD2();
        RateWord = config.FineRateWord();
        RateWordAlt = config.FineRateWordAlt();
      } else {
        SeriesTimingWordA = config.AuxWord440();
        SeriesTimingWordC = config.AuxWord442();
        SeriesTimingWordD = config.AuxWord444();
        // Depends on the beam split made above; without an extra beam this word is not read.
        if (ExtraBeamFlag != 0) ExtraBeamWordA = config.AuxWord450();
      }
      AveragingInterval = config.AveragingInterval();
      // The fine variant leaves DutyPercent alone, but the interval flag is cleared on both paths.
      if (fine) {
        PingsFromIntervalFlag = 0;
      } else {
        duty_from_setup();
      }
      common_modes();
      SecondaryBurstEnabled = static_cast<std::uint16_t>(config.ModeFlag1());
      SeriesMode = config.ModeFlag1();
      // Outside the fine variant the same word is also kept unconverted in SeriesTimingWordD.
      SeriesBinSize = WordToCellSize(*this, config.AuxWord444());
      SeriesRateCode = config.SeriesRateCode();
      SeriesSampleCount = config.AuxWord446();
      SeriesInterval = static_cast<std::int32_t>(config.SeriesIntervalSeconds());
      SeriesTableIndex = config.SeriesTableIndex();
      config.DecodeModeCodes(mode_a, mode_b);
      MeasurementInterval = config.MeasurementInterval();
      cells_from_setup();
      if (fine) {
        // Both targets start out equal; a word of 150 gives 1.5.
        RangeTargetA = RangeTargetB = static_cast<double>(config.RangeTargetWord()) * 0.01;
        RangeModeSelector = config.RangeModeSelector();
        if (config.AuxWord452() != 0) {
          BurstSampling = 1;
          BurstSampleCount = config.AuxWord452();
          // The rate follows from the timing word only when bursts are on: a TimingWordF of 64
          // passes 512 / 64 = 8 to IndexOfPower.
          RateSetting = IndexOfPower(
              *this,
              Low16Signed(DivOrZero(std::int32_t{512}, static_cast<std::int32_t>(TimingWordF))));
        } else {
          BurstSampling = 0;
        }
      }
      break;
    }

    case 3:
      SeriesTimingWordA = config.AuxWord440();
      SeriesTimingWordC = config.AuxWord442();
      SeriesTimingWordD = config.AuxWord444();
      duty_from_setup();
      common_modes();
      SeriesBinSize = WordToCellSize(*this, config.AuxWord444());
      SeriesAutoCell = config.DecodeAutoCell();
      SeriesTableIndex = config.SeriesTableIndex();
      config.DecodeModeCodes(mode_a, mode_b);
      SeriesOptionFlag = config.SeriesOptionFlag();
      // When this is set, CorrectFamilies23 zeroes ModeWord and turns mode codes 2 and 3 into 0.
      ModeResetFlag = config.ModeResetFlag();
      MeasurementInterval = config.MeasurementInterval();
      cells_from_setup();
      AveragingInterval = config.AveragingInterval();
      SeriesMode = config.ModeFlag1();
      SeriesRateCode = config.SeriesRateCode();
      SeriesSampleCount = config.AuxWord446();
      SeriesInterval = static_cast<std::int32_t>(config.SeriesIntervalSeconds());
      if (VariantFlag4321 != 0) {
        SeriesOptionValue = config.AuxWord448();
        Fam3Word450 = config.AuxWord450();
      }
      // A word of 256 gives a span of 6.12.
      SeriesBinSpan = static_cast<double>(config.AuxWord452()) * 0.02390625;
      break;

    case 4: {
      SecondTimingWordC = config.AuxWord446();
      SecondTimingWordD = config.AuxWord448();
      Fam4Word444 = config.AuxWord444();
      duty_from_setup();
      common_modes();
      secondary_bursts();
      Fam4SeriesTableIndex = config.Fam4SeriesTableIndex();
      config.DecodeModeCodes(mode_a, mode_b);
      MeasurementInterval = config.MeasurementInterval();
      AveragingInterval = config.AveragingInterval();
      CellCount = Signed(config.CellCount());
      const double cell = WordToCellSize(*this, config.CellSizeWord());
      // The size is also needed in hundredths, so this family does not use cells_from_setup.
      // Multiplying by 100 and then by 0.01 can differ from the plain value in the last bit, so
      // shortening the next line could change results.
      TimingDistanceD = cell * 100.0;
      CellSize = (cell * 100.0) * 0.01;
      // Flag 1 already stands for secondary bursts in this family, so the series has a flag of its
      // own. Both can be on together, and CheckFamily4 adds their durations.
      SeriesMode = config.ModeFlag7();
      SeriesBurstDuration = config.AuxWord440();
      break;
    }

    case 5: {
      AveragingInterval = config.AveragingInterval();
      duty_from_setup();
      common_modes();
      secondary_bursts();
      config.DecodeModeCodes(mode_a, mode_b);
      ScheduleMode = config.ScheduleMode();
      // Both dates in the current year; a day and month that form no date
      // leave the working date as it was, and without a valid start there is
      // no year to form the end date with.
      double working = clock_->Now();
      DateParts now;
      // Only the year of the split date is used, because the configuration supplies just day and
      // month.
      bool valid = SplitOleDate(working, now);
      int day = 0;
      int month = 0;
      config.DecodeStartDate(day, month);
      double date = 0.0;
      if (valid && MakeOleDate(now.year, month, day, 0, 0, 0, date)) {
        working = date;
      } else {
        valid = false;
      }
      ScheduleStartDate = working;
      config.DecodeEndDate(day, month);
      // A start of 12 March with an impossible end date makes both dates 12 March. An impossible
      // start leaves both at the current time.
      if (valid && MakeOleDate(now.year, month, day, 0, 0, 0, date)) working = date;
      ScheduleEndDate = working;
      ScheduleIntervalA = config.ScheduleIntervalA();
      ScheduleIntervalB = config.ScheduleIntervalB();
      MeasurementInterval = config.MeasurementInterval();
      cells_from_setup();
      break;
    }

    default:  // family 0; detection gives no value outside 0 to 6
      MeasurementInterval = config.MeasurementInterval();
      AveragingInterval = config.AveragingInterval();
      duty_from_setup();
      common_modes();
      secondary_bursts();
      config.DecodeModeCodes(mode_a, mode_b);
      // At 1, this makes CheckFamily0 raise an averaging interval below 15 to 15 and show a
      // message.
      ShortAverageFlag = config.ShortAverageFlag();
      cells_from_setup();
      break;
  }

  ModeCodeA = mode_a;
  ModeCodeB = mode_b;
  // In CheckSettings these flags make family 1 warn and raise a duty cycle that is too low instead
  // of failing, and make the other families except 6 skip their profile limits. They must be set
  // before the update so that it runs with them.
  SettingsImported = 1;
  WordsAuthoritative = 1;
  Update();
  // The fine variant keeps the recording's own cell count whatever the
  // update made of it.
  if (VariantFlag6767 != 0 &&
      static_cast<std::int32_t>(CellCount) != static_cast<std::int32_t>(config.CellCount())) {
    // Update is not run again, so values it derived from its own count stay as they are.
    CellCount = Signed(config.CellCount());
  }
  // Stored last so that the update above sees 1 whatever the caller passed; SettingsImported stays
  // 1.
  WordsAuthoritative = words_flag;
}

}  // namespace velmora
