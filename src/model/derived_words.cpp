// Raw setup words from the physical settings of a deployment, as a planning
// model derives them after the family defaults. Every word is kept as the low
// 16 bits of the 32-bit count that its conversion returns.
#include <cstdint>

#include "model/count_limits.h"
#include "model/deployment_model.h"
#include "model/frequency_bands.h"
#include "model/model_rules.h"
#include "model/settings_tables.h"
#include "model/unit_conversions.h"
#include "platform/numeric.h"

namespace velmora {
void DeploymentModel::DeriveWords() {
  // The five timing words from their distances, in this order: word C counts
  // blanking plus distance A, so it needs distance A as it stands here.
  auto words_from_distances = [this] {
    TimingWordA = Low16(DistanceToWordA(*this, TimingDistanceA));
    TimingWordC = Low16(SpanToWordC(*this, BlankingDistance, TimingDistanceA));
    TimingWordD = Low16(DistanceToWordD(*this, TimingDistanceD));
    TimingWordE = Low16(DistanceToWordE(*this, TimingDistanceE));
    TimingWordF = Low16(ValueToWordF(*this, TimingValueF));
  };
  // Pings from the averaging interval or from the duty percentage.
  auto ping_count_step = [this](double a, std::int16_t beams) {
    PingCount = Low16Signed(
        PingsFromIntervalFlag != 0
            ? PingCountLimitA(*this, AveragingInterval, a, TimingDistanceE, beams, ValueF128Flag)
            : PingCountLimitB(*this, DutyPercent, a, TimingDistanceE, beams, ValueF128Flag));
  };
  // Families 1 and 6 keep the physical values that their fixed words stand for.
  auto values_from_fixed_words = [this] {
    BlankingDistance = WordCToBlanking(*this, Signed(TimingWordA), Signed(TimingWordC));
    TimingDistanceE = WordEToDistance(*this, Signed(TimingWordE));
    TimingValueF = WordFToValue(*this, Signed(TimingWordF));
  };
  // Secondary bursts stay off in families 1 and 6, with their usual settings.
  auto fixed_secondary_settings = [this] {
    OptionFlag3Clear = 1;
    SecondaryBurstEnabled = 0;
    SecondaryBurstIntervalMinutes = 720;
    SecondaryBurstDuration = 20;
    AuxWord64 = 1;
    SecondaryPingCount = 20;
  };

  switch (Family) {
    case 1:
      BeamCount = HeadBeamCount;
      RateWord = Low16(RateWordFor(*this, PulseCode));
      RateWordAlt = Low16(RateWordAltFor(*this, PulseCode));
      AveragingInterval = Low16(AveragingIntervalFor(*this, RateSetting));
      PingCount = 1;
      TimingWordA = Low16(DistanceToWordA(*this, TimingDistanceA));
      TimingWordB = 2;
      TimingWordC = 16;
      TimingWordD = Low16(DistanceToWordD(*this, TimingDistanceD));
      // The percentage formula is its own inverse: a duty gives the word.
      TimingWordE = Low16(DutyPercentForWordE(*this, DutyPercent, PulseCode));
      TimingWordF = 512;
      values_from_fixed_words();
      SampleRateValue = 512.0 / static_cast<double>(AveragingInterval);
      fixed_secondary_settings();
      break;

    case 6: {
      BeamCount = HeadBeamCount;
      RateWord = Low16(RateWordFor(*this, PulseCode));
      RateWordAlt = Low16(RateWordAltFor(*this, PulseCode));
      Fam6Word506 = Low16(Fam6Word506For(*this, PulseCode));
      Fam6Word508 = Low16(Fam6Word508For(*this, PulseCode));
      SampleRateValue = static_cast<double>(RateSetting);
      // A rate of 0 divides to infinity, which truncates to the indefinite
      // value; its low 16 bits are 0.
      AveragingInterval = Low16(ToInt32(50000.0 / static_cast<double>(RateSetting)));
      PingCount = 1;
      TimingWordA = Low16(DistanceToWordA(*this, TimingDistanceA));
      TimingWordB = TimingWordA;
      TimingWordC = 50;
      TimingWordD = Low16(DistanceToWordD(*this, TimingDistanceD));
      // Word E must outlast the longest of the four pulse words.
      std::uint32_t longest = RateWord;
      if (RateWordAlt > longest) longest = RateWordAlt;
      if (Fam6Word506 > longest) longest = Fam6Word506;
      if (Fam6Word508 > longest) longest = Fam6Word508;
      longest += 125;
      if (Fam6HeadFlag != 0) longest += 60;
      TimingWordE = Low16(longest);
      TimingWordF = 512;
      values_from_fixed_words();
      fixed_secondary_settings();
      break;
    }

    case 2: {
      const bool fine = IsFine(*this);
      std::int16_t beams = BeamCount;
      if (!fine) {
        // A coarse profile is formed from at least three beams.
        beams = HeadBeamCount <= 3 ? std::int16_t{3} : HeadBeamCount;
        BeamCount = beams;
      }
      ExtraBeamFlag = 0;
      TimingDistanceA = CellSize * 100.0;
      TimingDistanceD = CellSize * 100.0;
      TimingDistanceE = fine ? FineTimingDistanceE(*this, ProfileRange, ProfileRange) + 57.0
                             : DefaultTimingDistanceE(*this, TimingDistanceA, BlankingDistance,
                                                      CellCount, CellSize, beams);
      TimingValueF = 512.0;
      words_from_distances();
      OptionFlag3Clear = 1;

      if (fine) {
        SecondaryInterval = AveragingInterval;
        TimingWordF = BurstSampling != 0
                          ? Low16(DivOrZero(std::int32_t{512}, PowerOfIndex(*this, RateSetting)))
                          : std::uint16_t{512};
        TimingValueF = WordFToValue(*this, Signed(TimingWordF));
        PingCount =
            Low16Signed(PingsFromIntervalFlag != 0
                            ? PingCountLimitA(*this, AveragingInterval, TimingDistanceA,
                                              TimingDistanceE, beams, ValueF128Flag)
                            : PingCountLimitFine(*this, DutyPercent, TimingDistanceE, TimingValueF,
                                                 beams, CellCount, RateLimitFlag != 0 ? 2 : 1));
        if (BurstSampling == 0) {
          // Short averaging intervals need a few pings at least.
          const std::uint32_t floor_count =
              DivOrZero(std::uint32_t{5}, static_cast<std::uint32_t>(AveragingInterval));
          if (static_cast<std::int32_t>(PingCount) <= static_cast<std::int32_t>(floor_count)) {
            PingCount = static_cast<std::int16_t>(floor_count);
          }
        } else if (PingCount <= 3) {
          PingCount = 3;
        }
        // The fine cell-size word keeps its high byte in word D.
        TimingWordD = static_cast<std::uint16_t>(
            (static_cast<std::uint32_t>(CellSizeToWord(*this, CellSize)) >> 8) & 0xFFu);
        TimingDistanceD = WordDToDistance(*this, Signed(TimingWordD));
        RateWord = Low16(MetresToFineCount(*this, ProfileRange));
        RateWordAlt = RateLimitFlag != 0
                          ? Low16(MetresToFineCount(*this, ProfileRange * 0.3333333333333333))
                          : std::uint16_t{0};
        // A second range shares the interval with the first.
        if (RateWordAlt != 0) PingCount = static_cast<std::int16_t>(PingCount / 2);
        if (RateLimitFlag != 0) {
          const double k = CellSize * 100.0;
          double s = 0.0;
          double g = 0.0;
          if (BandOf(Frequency) >= FrequencyBand::From1010kHz) {
            TimingWordB = Low16(DistanceToWordA(*this, 3.0 < k ? 3.0 : k));
            s = k + 2.0;
            g = 10.0;
          } else {
            TimingWordB = Low16(DistanceToWordA(*this, 5.0 < k ? 5.0 : k));
            s = k + 4.0;
            g = 20.0;
          }
          // 16-bit arithmetic: computed wide, the low 16 bits kept.
          FineTimingWordC2 = Low16(static_cast<std::int64_t>(RateWordAlt) -
                                   static_cast<std::int64_t>(TimingWordA) -
                                   static_cast<std::int64_t>(DistanceToWordA(*this, s)));
          const std::int32_t sixth = static_cast<std::int32_t>(RateWord / 6u);
          const std::int32_t gap = DistanceToWordA(*this, g);
          FineTimingWordD2 = Low16(gap < sixth ? gap : sixth);
        } else {
          TimingWordB = TimingWordA;
          FineTimingWordC2 = TimingWordC;
          FineTimingWordD2 = TimingWordD;
        }
      } else {
        ping_count_step(TimingDistanceA, beams);
        ExtraBeamWordA = 1;
        SecondaryPingCount =
            Low16(SecondaryPingCountLimit(*this, SeriesRateCode, TimingDistanceE, BeamCount));
        const double t = SeriesBinSize * 100.0;
        const FrequencyBand band = BandOf(Frequency);
        if (band >= FrequencyBand::From1010kHz) {
          SeriesBlanking = 20.0;
        } else if (band >= FrequencyBand::From610kHz) {
          SeriesBlanking = 50.0;
        } else if (band >= FrequencyBand::From410kHz) {
          SeriesBlanking = 100.0;
        } else {
          SeriesBlanking = 200.0;
        }
        SeriesTableIndex = 3;
        SeriesTimingWordA = Low16(DistanceToWordA(*this, t));
        SeriesTimingWordC = Low16(SpanToWordC(*this, SeriesBlanking, t));
        SeriesTimingWordD = Low16(DistanceToWordD(*this, t * 256.0));
        RateWord = 0;
        RateWordAlt = 0;
        AuxWord64 = 1;
      }
      break;
    }

    case 3: {
      BeamCount = HeadBeamCount;
      TimingDistanceA = CellSize * 100.0;
      TimingDistanceD = TimingDistanceA;
      TimingDistanceE = DefaultTimingDistanceE(*this, TimingDistanceA, BlankingDistance, CellCount,
                                               CellSize, BeamCount);
      TimingValueF = 512.0;
      TimingWordA = Low16(DistanceToWordA(*this, TimingDistanceA));
      TimingWordC = Low16(SpanToWordC(*this, BlankingDistance, TimingDistanceA));
      TimingWordD = Low16(DistanceToWordD(*this, TimingDistanceD));
      if (VariantFlag4321 != 0 && SeriesMode != 0) {
        // This variant with series bursts listens as long as its band allows.
        TimingWordE = BandOf(Frequency) >= FrequencyBand::From610kHz ? std::uint16_t{2047}
                                                                     : std::uint16_t{4095};
        TimingDistanceE = WordEToDistance(*this, Signed(TimingWordE));
      } else {
        TimingWordE = Low16(DistanceToWordE(*this, TimingDistanceE));
      }
      TimingWordF = Low16(ValueToWordF(*this, TimingValueF));
      ping_count_step(TimingDistanceA, BeamCount);
      OptionFlag3Clear = 1;
      SecondaryPingCount =
          VariantFlag4321 != 0 && BandOf(Frequency) < FrequencyBand::From610kHz
              ? std::uint16_t{2}
              : Low16(SecondaryPingCountLimit(*this, SeriesRateCode, TimingDistanceE, 4));
      SeriesTableIndex = 0;
      const double t = SeriesBinSize * 100.0;
      SeriesTimingWordA = Low16(DistanceToWordA(*this, t));
      if (SeriesAutoCell == 0) SeriesBlanking = (SeriesBinPosition - SeriesBinSize) * 100.0;
      SeriesTimingWordC = Low16(SpanToWordC(*this, SeriesBlanking, t));
      SeriesTimingWordD = Low16(DistanceToWordD(*this, t * 256.0));
      Fam3Word450 = CeilRatio(*this, Fam3ValueA, SeriesBinSize);
      RateWord = 0;
      RateWordAlt = 0;
      AuxWord64 = 0;
      break;
    }

    case 4: {
      BeamCount = HeadBeamCount;
      TimingDistanceA = CellSize * 50.0;
      TimingDistanceD = CellSize * 100.0;
      // The largest cell that the cell-size word can express.
      const double m = WordToCellSize(*this, 65535) * 100.0;
      if (m < TimingDistanceD) {
        TimingDistanceD = m;
        TimingDistanceA = m * 0.5;
      }
      TimingDistanceE = DefaultTimingDistanceE(*this, TimingDistanceA, BlankingDistance, CellCount,
                                               TimingDistanceD * 0.01, BeamCount);
      TimingValueF = 512.0;
      words_from_distances();
      ping_count_step(0.0, BeamCount);
      OptionFlag3Clear = 1;
      AuxWord64 = 4;
      // Secondary bursts use all four beams at full duty.
      const double e = DefaultTimingDistanceE(*this, TimingDistanceA, BlankingDistance, CellCount,
                                              TimingDistanceD * 0.01, 4);
      SecondaryPingCount = Low16(PingCountLimitB(*this, 100, 0.0, e, 4, ValueF128Flag));
      SecondTimingWordA = 12;
      SecondTimingWordC = 5;
      SecondTimingWordD = 416;
      SecondTimingWordF = 512;
      Fam4Word444 = 40;
      RateWord = 0;
      RateWordAlt = 0;
      break;
    }

    case 5:
      BeamCount = HeadBeamCount;
      TimingDistanceA = CellSize * 100.0;
      TimingDistanceD = TimingDistanceA;
      TimingDistanceE = DefaultTimingDistanceE(*this, TimingDistanceA, BlankingDistance, CellCount,
                                               CellSize, BeamCount);
      TimingValueF = VariantFlag5678 != 0 ? 256.0 : 512.0;
      words_from_distances();
      if (VariantFlag5678 != 0) {
        PingCount = 1;
      } else {
        ping_count_step(TimingDistanceA, BeamCount);
      }
      OptionFlag3Clear = 1;
      AuxWord64 = 1;
      SecondaryPingCount = 2;
      break;

    default:  // family 0 and any value outside 1 to 6
      TimingDistanceA = 75.0;
      TimingDistanceD = 75.0;
      TimingDistanceE = 1000.0;
      TimingValueF = ValueF128Flag != 0 ? 128.0 : 512.0;
      words_from_distances();
      BeamCount = HeadBeamCount;
      ping_count_step(0.0, BeamCount);
      OptionFlag3Clear = 1;
      AuxWord64 = 1;
      SecondaryPingCount = 20;
      RateWord = 0;
      RateWordAlt = 0;
      break;
  }
}

}  // namespace velmora
