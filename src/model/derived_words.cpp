// Raw setup words from the physical settings of a deployment, as a planning
// model derives them after the family defaults. Every word is kept as the low
// 16 bits of the 32-bit count that its conversion returns.
#include "model/derived_words.h"

#include <cstdint>

#include "model/count_limits.h"
#include "model/deployment_model.h"
#include "model/frequency_bands.h"
#include "model/model_rules.h"
#include "model/settings_tables.h"
#include "model/unit_conversions.h"
#include "platform/numeric.h"

namespace velmora {
// One case per family fills in the words, and the lambdas hold the steps that several cases share.
// Order matters in every case: distances are set before the words counted from them, and where a
// ping count is calculated, TimingDistanceE and the beam count passed to it must already be final.
// Families 1 and 6 partly run the other way: they fix some words first and then read the physical
// values back from them.
void DeriveWords(DeploymentModel& model) {
  // The five timing words from their distances, in this order: word C counts
  // blanking plus distance A, so it needs distance A as it stands here.
  auto words_from_distances = [&model] {
    // Low16 wraps and does not clamp: a count of 65540 is stored as 4.
    model.TimingWordA = Low16(DistanceToWordA(model, model.TimingDistanceA));
    model.TimingWordC = Low16(SpanToWordC(model, model.BlankingDistance, model.TimingDistanceA));
    model.TimingWordD = Low16(DistanceToWordD(model, model.TimingDistanceD));
    model.TimingWordE = Low16(DistanceToWordE(model, model.TimingDistanceE));
    model.TimingWordF = Low16(ValueToWordF(model, model.TimingValueF));
  };
  // Pings from the averaging interval or from the duty percentage.
  auto ping_count_step = [&model](double a, std::int16_t beams) {
    // PingsFromIntervalFlag selects the source: non-zero uses AveragingInterval, zero uses
    // DutyPercent. TimingDistanceE is read from the model, so it must be set before this step
    // runs. The argument a is TimingDistanceA for coarse family 2 and for families 3 and 5, and
    // 0.0 for family 4 and the default case.
    model.PingCount =
        Low16Signed(model.PingsFromIntervalFlag != 0
                        ? PingCountLimitA(model, model.AveragingInterval, a, model.TimingDistanceE,
                                          beams, model.ValueF128Flag)
                        : PingCountLimitB(model, model.DutyPercent, a, model.TimingDistanceE, beams,
                                          model.ValueF128Flag));
  };
  // Families 1 and 6 keep the physical values that their fixed words stand for.
  auto values_from_fixed_words = [&model] {
    // Reads words A, C, E and F, so it may run only once all four are stored. It overwrites the
    // blanking distance that was set before, which keeps the physical value in agreement with the
    // fixed word C.
    model.BlankingDistance =
        WordCToBlanking(model, Signed(model.TimingWordA), Signed(model.TimingWordC));
    model.TimingDistanceE = WordEToDistance(model, Signed(model.TimingWordE));
    model.TimingValueF = WordFToValue(model, Signed(model.TimingWordF));
  };
  // Secondary bursts stay off in families 1 and 6, with their usual settings.
  auto fixed_secondary_settings = [&model] {
    model.OptionFlag3Clear = 1;
    model.SecondaryBurstEnabled = 0;
    model.SecondaryBurstIntervalMinutes = 720;
    model.SecondaryBurstDuration = 20;
    model.AuxWord64 = 1;
    model.SecondaryPingCount = 20;
  };

  switch (model.Family) {
    case 1:
      model.BeamCount = model.HeadBeamCount;
      model.RateWord = Low16(RateWordFor(model, model.PulseCode));
      model.RateWordAlt = Low16(RateWordAltFor(model, model.PulseCode));
      // The interval follows from the rate setting here, replacing the one the model held. It must
      // be stored before SampleRateValue is computed, which divides by it.
      model.AveragingInterval = Low16(AveragingIntervalFor(model, model.RateSetting));
      // The count is fixed, so DutyPercent does not act through pings in this family. It sets word
      // E below instead.
      model.PingCount = 1;
      model.TimingWordA = Low16(DistanceToWordA(model, model.TimingDistanceA));
      model.TimingWordB = 2;
      model.TimingWordC = 16;
      model.TimingWordD = Low16(DistanceToWordD(model, model.TimingDistanceD));
      // The percentage formula is its own inverse: a duty gives the word.
      model.TimingWordE = Low16(DutyPercentForWordE(model, model.DutyPercent, model.PulseCode));
      model.TimingWordF = 512;
      values_from_fixed_words();
      // An interval of 64 gives a rate of 8.0. The division is done in double, so an interval of 0
      // gives infinity and does not trap.
      model.SampleRateValue = 512.0 / static_cast<double>(model.AveragingInterval);
      fixed_secondary_settings();
      break;

    case 6: {
      model.BeamCount = model.HeadBeamCount;
      model.RateWord = Low16(RateWordFor(model, model.PulseCode));
      model.RateWordAlt = Low16(RateWordAltFor(model, model.PulseCode));
      model.Fam6Word506 = Low16(Fam6Word506For(model, model.PulseCode));
      model.Fam6Word508 = Low16(Fam6Word508For(model, model.PulseCode));
      // The rate is taken directly from the setting, and the interval below is 50000 divided by it
      // with the fraction cut off: a setting of 8 gives 6250, a setting of 3 gives 16666.
      model.SampleRateValue = static_cast<double>(model.RateSetting);
      // A rate of 0 divides to infinity, which truncates to the indefinite
      // value; its low 16 bits are 0.
      model.AveragingInterval = Low16(ToInt32(50000.0 / static_cast<double>(model.RateSetting)));
      model.PingCount = 1;
      model.TimingWordA = Low16(DistanceToWordA(model, model.TimingDistanceA));
      model.TimingWordB = model.TimingWordA;
      model.TimingWordC = 50;
      model.TimingWordD = Low16(DistanceToWordD(model, model.TimingDistanceD));
      // Word E must outlast the longest of the four pulse words.
      std::uint32_t longest = model.RateWord;
      // Worked through: pulse words of 300, 200, 400 and 100 leave 400 as the longest. Adding 125
      // gives 525, and a non-zero Fam6HeadFlag brings it to 585.
      if (model.RateWordAlt > longest) longest = model.RateWordAlt;
      if (model.Fam6Word506 > longest) longest = model.Fam6Word506;
      if (model.Fam6Word508 > longest) longest = model.Fam6Word508;
      longest += 125;
      if (model.Fam6HeadFlag != 0) longest += 60;
      // The sum is held in 32 bits, so only this store can wrap: a longest word of 65500 with both
      // additions makes 65685, which is kept as 149.
      model.TimingWordE = Low16(longest);
      model.TimingWordF = 512;
      // Runs after words A, C, E and F have their final values, since TimingDistanceE and
      // TimingValueF are recomputed from what was just stored.
      values_from_fixed_words();
      fixed_secondary_settings();
      break;
    }

    case 2: {
      const bool fine = IsFine(model);
      // The local count is what the limits below receive. The fine variant keeps the model's own
      // BeamCount, while a coarse profile replaces it from the head: a head count of 2 becomes 3,
      // a head count of 4 stays 4.
      std::int16_t beams = model.BeamCount;
      if (!fine) {
        // A coarse profile is formed from at least three beams.
        beams = model.HeadBeamCount <= 3 ? std::int16_t{3} : model.HeadBeamCount;
        model.BeamCount = beams;
      }
      model.ExtraBeamFlag = 0;
      // A cell size of 0.5 gives 50 for both distances. They are set before TimingDistanceE
      // because the coarse formula takes distance A as an argument.
      model.TimingDistanceA = model.CellSize * 100.0;
      model.TimingDistanceD = model.CellSize * 100.0;
      model.TimingDistanceE =
          fine ? FineTimingDistanceE(model, model.ProfileRange, model.ProfileRange) + 57.0
               : DefaultTimingDistanceE(model, model.TimingDistanceA, model.BlankingDistance,
                                        model.CellCount, model.CellSize, beams);
      model.TimingValueF = 512.0;
      // For a fine profile only words A, C and E from this step remain. Words D and F are replaced
      // further down, together with TimingDistanceD and TimingValueF.
      words_from_distances();
      model.OptionFlag3Clear = 1;

      if (fine) {
        model.SecondaryInterval = model.AveragingInterval;
        // Word F counts 512ths of a second. With burst sampling, a PowerOfIndex result of 4 gives
        // 128, a quarter of a second for each sample; without it the word is the full 512.
        model.TimingWordF =
            model.BurstSampling != 0
                ? Low16(DivOrZero(std::int32_t{512}, PowerOfIndex(model, model.RateSetting)))
                : std::uint16_t{512};
        // Must follow the new word F, because the fine ping limit below takes TimingValueF as an
        // argument.
        model.TimingValueF = WordFToValue(model, Signed(model.TimingWordF));
        // The interval path is the same as for coarse profiles, but the duty path has its own
        // limit, which also weighs the cell count and the number of ranges: 2 when RateLimitFlag
        // is set, otherwise 1.
        model.PingCount =
            Low16Signed(model.PingsFromIntervalFlag != 0
                            ? PingCountLimitA(model, model.AveragingInterval, model.TimingDistanceA,
                                              model.TimingDistanceE, beams, model.ValueF128Flag)
                            : PingCountLimitFine(model, model.DutyPercent, model.TimingDistanceE,
                                                 model.TimingValueF, beams, model.CellCount,
                                                 model.RateLimitFlag != 0 ? 2 : 1));
        if (model.BurstSampling == 0) {
          // Short averaging intervals need a few pings at least.
          const std::uint32_t floor_count =
              DivOrZero(std::uint32_t{5}, static_cast<std::uint32_t>(model.AveragingInterval));
          // The integer quotient is 5 for an interval of 1, 2 for an interval of 2, 1 for 3 to 5,
          // and 0 for longer ones. The comparison is signed, so a negative count is raised too;
          // with a quotient of 0 it becomes 0.
          if (static_cast<std::int32_t>(model.PingCount) <=
              static_cast<std::int32_t>(floor_count)) {
            model.PingCount = static_cast<std::int16_t>(floor_count);
          }
        } else if (model.PingCount <= 3) {
          // This minimum applies before the count is shared between two ranges, so a count of 3
          // becomes 1 when RateWordAlt is non-zero.
          model.PingCount = 3;
        }
        // The fine cell-size word keeps its high byte in word D.
        model.TimingWordD = static_cast<std::uint16_t>(
            (static_cast<std::uint32_t>(CellSizeToWord(model, model.CellSize)) >> 8) & 0xFFu);
        // A cell-size word of 0x1234 leaves 0x12, that is 18, in word D. The distance is then read
        // back from that byte, so it no longer equals the cell size times 100.
        model.TimingDistanceD = WordDToDistance(model, Signed(model.TimingWordD));
        // In the fine variant the two rate words hold ranges: the whole profile range and, with
        // RateLimitFlag, a third of it. A range of 3.0 is counted as 3.0 and 1.0.
        model.RateWord = Low16(MetresToFineCount(model, model.ProfileRange));
        model.RateWordAlt = model.RateLimitFlag != 0
                                ? Low16(MetresToFineCount(model, model.ProfileRange * (1.0 / 3.0)))
                                : std::uint16_t{0};
        // A second range shares the interval with the first.
        if (model.RateWordAlt != 0)
          model.PingCount = static_cast<std::int16_t>(model.PingCount / 2);
        if (model.RateLimitFlag != 0) {
          const double k = model.CellSize * 100.0;
          double s = 0.0;
          double g = 0.0;
          // The band sets three things: the cap on the distance for word B, the margin added to
          // the cell and the gap. With k at 4, the highest band uses 3, 6 and 10, and the lower
          // ones use 4, 8 and 20.
          if (BandOf(model.Frequency) >= FrequencyBand::From1010kHz) {
            model.TimingWordB = Low16(DistanceToWordA(model, 3.0 < k ? 3.0 : k));
            s = k + 2.0;
            g = 10.0;
          } else {
            model.TimingWordB = Low16(DistanceToWordA(model, 5.0 < k ? 5.0 : k));
            s = k + 4.0;
            g = 20.0;
          }
          // 16-bit arithmetic: computed wide, the low 16 bits kept.
          model.FineTimingWordC2 = Low16(static_cast<std::int64_t>(model.RateWordAlt) -
                                         static_cast<std::int64_t>(model.TimingWordA) -
                                         static_cast<std::int64_t>(DistanceToWordA(model, s)));
          const std::int32_t sixth = static_cast<std::int32_t>(model.RateWord / 6u);
          const std::int32_t gap = DistanceToWordA(model, g);
          // The smaller of the two wins. A RateWord of 1000 gives a sixth of 166, so a gap of 200
          // is cut to 166 and a gap of 100 is kept.
          model.FineTimingWordD2 = Low16(gap < sixth ? gap : sixth);
        } else {
          // Without a second range its words repeat the first set. This has to come after word D
          // was replaced by the high byte of the cell-size word, or the copy would hold the
          // earlier count.
          model.TimingWordB = model.TimingWordA;
          model.FineTimingWordC2 = model.TimingWordC;
          model.FineTimingWordD2 = model.TimingWordD;
        }
      } else {
        ping_count_step(model.TimingDistanceA, beams);
        model.ExtraBeamWordA = 1;
        model.SecondaryPingCount = Low16(SecondaryPingCountLimit(
            model, model.SeriesRateCode, model.TimingDistanceE, model.BeamCount));
        const double t = model.SeriesBinSize * 100.0;
        const FrequencyBand band = BandOf(model.Frequency);
        // Tested from the highest band down, so the first match decides; higher bands get a
        // shorter blanking. The two lowest bands share 200. SeriesBlanking must be settled before
        // the series word C below is counted from it.
        if (band >= FrequencyBand::From1010kHz) {
          model.SeriesBlanking = 20.0;
        } else if (band >= FrequencyBand::From610kHz) {
          model.SeriesBlanking = 50.0;
        } else if (band >= FrequencyBand::From410kHz) {
          model.SeriesBlanking = 100.0;
        } else {
          model.SeriesBlanking = 200.0;
        }
        model.SeriesTableIndex = 3;
        model.SeriesTimingWordA = Low16(DistanceToWordA(model, t));
        model.SeriesTimingWordC = Low16(SpanToWordC(model, model.SeriesBlanking, t));
        model.SeriesTimingWordD = Low16(DistanceToWordD(model, t * 256.0));
        // The fine variant uses these two words as range counts, so a coarse profile clears them
        // and leaves no earlier range behind.
        model.RateWord = 0;
        model.RateWordAlt = 0;
        model.AuxWord64 = 1;
      }
      break;
    }

    case 3: {
      model.BeamCount = model.HeadBeamCount;
      model.TimingDistanceA = model.CellSize * 100.0;
      model.TimingDistanceD = model.TimingDistanceA;
      model.TimingDistanceE =
          DefaultTimingDistanceE(model, model.TimingDistanceA, model.BlankingDistance,
                                 model.CellCount, model.CellSize, model.BeamCount);
      model.TimingValueF = 512.0;
      // The steps of words_from_distances are written out because word E may be a fixed count here
      // instead of one converted from its distance.
      model.TimingWordA = Low16(DistanceToWordA(model, model.TimingDistanceA));
      model.TimingWordC = Low16(SpanToWordC(model, model.BlankingDistance, model.TimingDistanceA));
      model.TimingWordD = Low16(DistanceToWordD(model, model.TimingDistanceD));
      if (model.VariantFlag4321 != 0 && model.SeriesMode != 0) {
        // This variant with series bursts listens as long as its band allows.
        model.TimingWordE = BandOf(model.Frequency) >= FrequencyBand::From610kHz
                                ? std::uint16_t{2047}
                                : std::uint16_t{4095};
        // The distance is read back from the fixed word so that the ping limits below work with
        // the time actually listened.
        model.TimingDistanceE = WordEToDistance(model, Signed(model.TimingWordE));
      } else {
        model.TimingWordE = Low16(DistanceToWordE(model, model.TimingDistanceE));
      }
      model.TimingWordF = Low16(ValueToWordF(model, model.TimingValueF));
      ping_count_step(model.TimingDistanceA, model.BeamCount);
      model.OptionFlag3Clear = 1;
      // The variant below 610 kHz gets a fixed 2. Otherwise the limit is always worked out for
      // four beams, whatever BeamCount holds.
      model.SecondaryPingCount =
          model.VariantFlag4321 != 0 && BandOf(model.Frequency) < FrequencyBand::From610kHz
              ? std::uint16_t{2}
              : Low16(
                    SecondaryPingCountLimit(model, model.SeriesRateCode, model.TimingDistanceE, 4));
      model.SeriesTableIndex = 0;
      const double t = model.SeriesBinSize * 100.0;
      model.SeriesTimingWordA = Low16(DistanceToWordA(model, t));
      // A cell position of 2.0 with a size of 0.5 gives a blanking of 150. When SeriesAutoCell is
      // non-zero, the blanking already in the model is kept and goes into series word C.
      if (model.SeriesAutoCell == 0)
        model.SeriesBlanking = (model.SeriesBinPosition - model.SeriesBinSize) * 100.0;
      model.SeriesTimingWordC = Low16(SpanToWordC(model, model.SeriesBlanking, t));
      model.SeriesTimingWordD = Low16(DistanceToWordD(model, t * 256.0));
      model.Fam3Word450 = CeilRatio(model, model.Fam3ValueA, model.SeriesBinSize);
      model.RateWord = 0;
      model.RateWordAlt = 0;
      model.AuxWord64 = 0;
      break;
    }

    case 4: {
      model.BeamCount = model.HeadBeamCount;
      // Distance A is half of distance D in this family, and the cap below keeps that ratio.
      model.TimingDistanceA = model.CellSize * 50.0;
      model.TimingDistanceD = model.CellSize * 100.0;
      // The largest cell that the cell-size word can express.
      const double m = WordToCellSize(model, 65535) * 100.0;
      // A cell size of 2.0 asks for 200 and 100. If m is 150, the distances become 150 and 75,
      // while CellSize itself is left alone.
      if (m < model.TimingDistanceD) {
        model.TimingDistanceD = m;
        model.TimingDistanceA = m * 0.5;
      }
      // The cell size is passed as TimingDistanceD times 0.01 so that the cap carries through: a
      // capped 150 counts as 1.5.
      model.TimingDistanceE =
          DefaultTimingDistanceE(model, model.TimingDistanceA, model.BlankingDistance,
                                 model.CellCount, model.TimingDistanceD * 0.01, model.BeamCount);
      model.TimingValueF = 512.0;
      words_from_distances();
      ping_count_step(0.0, model.BeamCount);
      model.OptionFlag3Clear = 1;
      model.AuxWord64 = 4;
      // Secondary bursts use all four beams at full duty.
      const double e = DefaultTimingDistanceE(model, model.TimingDistanceA, model.BlankingDistance,
                                              model.CellCount, model.TimingDistanceD * 0.01, 4);
      // Uses the local distance e, leaving TimingDistanceE to the main profile, and goes by duty
      // even when PingsFromIntervalFlag is set.
      model.SecondaryPingCount = Low16(PingCountLimitB(model, 100, 0.0, e, 4, model.ValueF128Flag));
      model.SecondTimingWordA = 12;
      model.SecondTimingWordC = 5;
      model.SecondTimingWordD = 416;
      model.SecondTimingWordF = 512;
      model.Fam4Word444 = 40;
      model.RateWord = 0;
      model.RateWordAlt = 0;
      break;
    }

    case 5:
      model.BeamCount = model.HeadBeamCount;
      model.TimingDistanceA = model.CellSize * 100.0;
      model.TimingDistanceD = model.TimingDistanceA;
      model.TimingDistanceE =
          DefaultTimingDistanceE(model, model.TimingDistanceA, model.BlankingDistance,
                                 model.CellCount, model.CellSize, model.BeamCount);
      // Chosen before words_from_distances, which converts this value into word F.
      model.TimingValueF = model.VariantFlag5678 != 0 ? 256.0 : 512.0;
      words_from_distances();
      if (model.VariantFlag5678 != 0) {
        // The variant has a fixed count, so neither the averaging interval nor the duty percentage
        // affects its pings.
        model.PingCount = 1;
      } else {
        ping_count_step(model.TimingDistanceA, model.BeamCount);
      }
      model.OptionFlag3Clear = 1;
      model.AuxWord64 = 1;
      model.SecondaryPingCount = 2;
      break;

    default:  // family 0 and any value outside 1 to 6
      // These distances are constants, so the cell size has no part in them. BlankingDistance
      // still counts, through word C.
      model.TimingDistanceA = 75.0;
      model.TimingDistanceD = 75.0;
      model.TimingDistanceE = 1000.0;
      model.TimingValueF = model.ValueF128Flag != 0 ? 128.0 : 512.0;
      words_from_distances();
      model.BeamCount = model.HeadBeamCount;
      ping_count_step(0.0, model.BeamCount);
      model.OptionFlag3Clear = 1;
      model.AuxWord64 = 1;
      model.SecondaryPingCount = 20;
      model.RateWord = 0;
      model.RateWordAlt = 0;
      break;
  }
}

}  // namespace velmora
