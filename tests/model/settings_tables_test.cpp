/*
 * Pins the lookup functions that turn a family, a frequency band or a small code into a default
 * setting. Most rows sit in pairs around a limit, such as 610000 and 609999 Hz or the words 40 and
 * 41, so moving a limit or changing its side makes a row fail. The tests pass their inputs through
 * one model held by the fixture, which is rewritten before each lookup that depends on family or
 * frequency. Forward tables and their inverses are tested separately, but their values have to
 * agree.
 */
#include "model/settings_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "model/deployment_model.h"
#include "model/model_test_context.h"
#include "model/rounding.h"
#include "test_support.h"

namespace velmora {
namespace {

// A blank model with the two fields the tables read.
class SettingsTables : public testing::Test {
 protected:
  // Changes the shared model and returns a reference to it, not a copy, so the result is only good
  // until the next call. Tests that use model_ directly see family 0 and frequency 0, because
  // googletest builds a fresh fixture for every test.
  const DeploymentModel& With(std::int32_t family, double frequency) {
    model_.Family = family;
    model_.Frequency = frequency;
    return model_;
  }
  DeploymentModel model_{DeploymentModel::Zeroed{}, test::AnyContext()};
};

struct BandCase {
  std::int32_t family;
  double frequency;
  double expected;
};

TEST_F(SettingsTables, DefaultBlankingPerFamilyAndBand) {
  // The lower edge of a band belongs to it, as the pair 610000 and 609999 shows. Values are
  // rounded to two digits before the factor 100: VerticalToBeam(2.0) is 2.21 and gives 221, not
  // 220.676. Products such as 1.1 * 100.0 are kept as written because they do not land exactly on
  // the whole number.
  const BandCase cases[] = {
      {2, 1000000.0, 44.0},  // VerticalToBeam(0.4) x 100
      {2, 1010000.0, 22.0},  // the threshold belongs to the band above
      {3, 610000.0, 44.0},          {3, 609999.0, 0.55 * 100.0},  // 55.00000000000001
      {2, 410000.0, 0.55 * 100.0},  {2, 409999.0, 1.1 * 100.0},  {2, 0.0, 1.1 * 100.0},
      {4, 1010000.0, 0.55 * 100.0}, {4, 610000.0, 1.1 * 100.0},  {4, 410000.0, 221.0},
      {4, 409999.0, 221.0},         {5, 210000.0, 1.1 * 100.0},  {5, 209999.0, 221.0},
      {0, 1000000.0, 35.0},  // not passed through the beam conversion
      {1, 1000000.0, 35.0},         {6, 1000000.0, 35.0},        {7, 1000000.0, 35.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "family " << c.family << ", " << c.frequency << " Hz");
    EXPECT_SAME_DOUBLE(DefaultBlanking(With(c.family, c.frequency)), c.expected);
  }
}

TEST_F(SettingsTables, DefaultCellSizePerFamilyAndBand) {
  // Families 2 and 3 keep five digits of the projected size, families 4 and 5 only two. The same
  // length of 1.0 therefore gives 1.10338 in one group and 1.1 in the other. The remaining
  // families get 1.0 without projection.
  const BandCase cases[] = {
      {3, 400000.0, 2.75844},  // five decimals
      {2, 1010000.0, 0.55169},   {2, 610000.0, 1.10338},
      {2, 410000.0, 2.20676},    {4, 1500000.0, 1.1},
      {4, 700000.0, 1.1},        {4, 610000.0, 1.1},
      {4, 609999.0, 2.21},       {5, 210000.0, 2.21},
      {5, 209999.0, 552 * 0.01},  // 5.5200000000000005
      {0, 1000000.0, 1.0},       {6, 1000000.0, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "family " << c.family << ", " << c.frequency << " Hz");
    EXPECT_SAME_DOUBLE(DefaultCellSize(With(c.family, c.frequency)), c.expected);
  }
}

TEST_F(SettingsTables, DefaultTimingDistanceEKeepsTheBandMinimum) {
  // The result is the largest of the length L plus an addend, the quotient R, and a band minimum.
  // Family 5 from 210000 Hz up follows another sum and ignores the beams: 200 cells x 1.0 x 100 +
  // 1000 + 100 + 50 is 21150, finite even with 0 beams. Families 0 and 6 stay at 1000 although a
  // alone is 5000.
  const struct {
    std::int32_t family;
    double frequency, a, b;
    std::int32_t cells;
    double size;
    std::int32_t beams;
    double expected;
  } cases[] = {
      // L = 71.71875 + 1000 + 50 + 44 + 350 = 1515.71875, plus 40 is below 3100.
      {2, 1000000.0, 50.0, 44.0, 10, 1.0, 3, 3100.0},
      {3, 1000000.0, 50.0, 44.0, 50, 1.0, 3, 5555.71875},  // L plus the addend 40
      {4, 1000000.0, 5000.0, 0.0, 0, 0.0, 1, 75075.0},     // R = (5005 x 15) / 1 wins
      {2, 1010000.0, 0.0, 0.0, 0, 0.0, 1, 1000.0},
      {2, 1010000.0, 569.0, 0.0, 0, 0.0, 10, 1010.0086633663366},  // L = 990.0086..., plus 20
      {2, 410000.0, 0.0, 0.0, 0, 0.0, 1, 6000.0},
      {4, 409999.0, 0.0, 0.0, 0, 0.0, 1, 8000.0},
      {2, 1000000.0, 0.0, 0.0, 0, 0.0, 0, std::numeric_limits<double>::infinity()},
      {2, 1000000.0, -5.0, 0.0, 0, 0.0, 0, 3100.0},  // R = 0 / 0 is NaN and loses
      {5, 209999.0, 0.0, 0.0, 500, 1.0, 3, 37000.0},
      {5, 210000.0, 0.0, 0.0, 100, 1.0, 3, 12000.0},  // 11000 raised
      {5, 210000.0, 100.0, 50.0, 200, 1.0, 0, 21150.0},
      {0, 1000000.0, 5000.0, 0.0, 100, 1.0, 3, 1000.0},
      {6, 1000000.0, 5000.0, 0.0, 100, 1.0, 3, 1000.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "family " << c.family << ", " << c.frequency << " Hz, a "
                                    << c.a << ", cells " << c.cells << ", beams " << c.beams);
    EXPECT_SAME_DOUBLE(
        DefaultTimingDistanceE(With(c.family, c.frequency), c.a, c.b, c.cells, c.size, c.beams),
        c.expected);
  }
  // A zero frequency makes the step, and so the result, infinite.
  EXPECT_SAME_DOUBLE(DefaultTimingDistanceE(With(2, 0.0), 0.0, 0.0, 0, 0.0, 1),
                     std::numeric_limits<double>::infinity());
}

TEST_F(SettingsTables, FineTimingDistanceETakesTheLargerLength) {
  // The swapped pair shows that the order of the two lengths does not matter.
  EXPECT_SAME_DOUBLE(FineTimingDistanceE(With(2, 1010000.0), 1.0, 2.0), 700.0);
  EXPECT_SAME_DOUBLE(FineTimingDistanceE(With(2, 1010000.0), 2.0, 1.0), 700.0);
  // Below the band edge the longer length 2.0 gives (2.0 + 10) x 100 = 1200.
  EXPECT_SAME_DOUBLE(FineTimingDistanceE(With(2, 1009999.0), 1.0, 2.0), 1200.0);
  EXPECT_SAME_DOUBLE(FineTimingDistanceE(With(2, 1009999.0), 0.1, 0.0),
                     1010.0);  // (0.1 + 10) x 100
}

TEST_F(SettingsTables, CodeTablesFallBackOutsideTheirRange) {
  // Codes -1 to 7, then the extremes of the argument.
  const std::int32_t codes[] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, INT32_MIN, INT32_MAX};
  const struct {
    const char* name;
    std::int32_t family;
    std::int16_t (*table)(const DeploymentModel&, std::int32_t);
    std::int16_t expected[11];
  } tables[] = {
      {"RateWordFor", 6, &RateWordFor, {140, 25, 40, 70, 140, 300, 500, 140, 140, 140, 140}},
      {"RateWordFor", 0, &RateWordFor, {130, 12, 20, 30, 50, 130, 300, 2000, 130, 130, 130}},
      {"RateWordFor", 7, &RateWordFor, {130, 12, 20, 30, 50, 130, 300, 2000, 130, 130, 130}},
      {"RateWordAltFor",
       6,
       &RateWordAltFor,
       {140, 70, 140, 160, 300, 600, 1000, 140, 140, 140, 140}},
      {"RateWordAltFor", 2, &RateWordAltFor, {0, 24, 40, 60, 130, 0, 0, 0, 0, 0, 0}},
      {"Fam6Word506For", 0, &Fam6Word506For, {150, 35, 55, 55, 155, 325, 550, 150, 150, 150, 150}},
      {"Fam6Word508For",
       6,
       &Fam6Word508For,
       {320, 60, 150, 140, 320, 625, 1050, 320, 320, 320, 320}},
      {"MinimumWordE", 6, &MinimumWordE, {110, 44, 44, 44, 44, 44, 44, 200, 110, 110, 110}},
      {"AveragingIntervalFor",
       0,
       &AveragingIntervalFor,
       {512, 512, 256, 128, 64, 32, 16, 8, 512, 512, 512}},
      {"PowerOfIndex", 0, &PowerOfIndex, {1, 1, 2, 4, 8, 16, 32, 64, 1, 1, 1}},
  };
  for (const auto& t : tables) {
    for (int i = 0; i < 11; ++i) {
      SCOPED_TRACE(testing::Message()
                   << t.name << ", family " << t.family << ", code " << codes[i]);
      EXPECT_EQ(t.table(With(t.family, 1000000.0), codes[i]), t.expected[i]);
    }
  }
}

struct InverseCase {
  std::int16_t in;
  std::int16_t out;
};

// The answer is the smallest code whose rate word is at least the input: in family 6, 40 is still
// code 1 and 41 is already code 2. Above the largest word the code of the table's fallback is
// returned, so 501 gives 3 (word 140) and 2001 gives 4 (word 130) in the other families.
TEST_F(SettingsTables, PulseCodeForIsTheInverseOfTheRateWord) {
  const InverseCase family6[] = {{-1, 0},  {25, 0},  {26, 1},  {40, 1},   {41, 2},
                                 {70, 2},  {71, 3},  {140, 3}, {141, 4},  {300, 4},
                                 {301, 5}, {500, 5}, {501, 3}, {32767, 3}};
  for (const auto& c : family6) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(PulseCodeFor(With(6, 1000000.0), c.in), c.out);
  }
  const InverseCase others[] = {{12, 0},
                                {13, 1},
                                {20, 1},
                                {21, 2},
                                {30, 2},
                                {31, 3},
                                {50, 3},
                                {51, 4},
                                {130, 4},
                                {131, 5},
                                {300, 5},
                                {301, 6},
                                {2000, 6},
                                {2001, 4},
                                {-32768, 0},
                                // 0xFFFF read signed is -1, the smallest code.
                                {static_cast<std::int16_t>(0xFFFF), 0}};
  for (const std::int32_t family : {0, 2, 7}) {
    for (const auto& c : others) {
      SCOPED_TRACE(testing::Message() << "family " << family << ", word " << c.in);
      EXPECT_EQ(PulseCodeFor(With(family, 1000000.0), c.in), c.out);
    }
  }
}

TEST_F(SettingsTables, RateCodeAndIndexOfPowerCompareSigned) {
  // Going down from 512, each halving raises the code by one until 8 or less gives 6. 0x8000 must
  // compare as -32768 and give 6; read unsigned it would be 32768 and give 0.
  const InverseCase rate[] = {{0, 6},   {-1, 6},  {8, 6},   {9, 5},
                              {16, 5},  {17, 4},  {32, 4},  {33, 3},
                              {64, 3},  {65, 2},  {128, 2}, {129, 1},
                              {256, 1}, {257, 0}, {512, 0}, {static_cast<std::int16_t>(0x8000), 6}};
  for (const auto& c : rate) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(RateCodeFor(model_, c.in), c.out);
  }
  // Picks the smallest exponent whose power of two reaches the input, so 3 gives 2 because 4 is
  // the first power that covers it. Above 64 it falls back to 0.
  const InverseCase index[] = {{-1, 0}, {0, 0},  {1, 0},  {2, 1},  {3, 2},  {4, 2},  {5, 3},
                               {8, 3},  {16, 4}, {17, 5}, {32, 5}, {33, 6}, {64, 6}, {65, 0}};
  for (const auto& c : index) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(IndexOfPower(model_, c.in), c.out);
  }
}

TEST_F(SettingsTables, DutyPercentForWordE) {
  // The code selects a factor, and the duty is factor x 100 / word, rounded: 26 x 100 / 50 is 52.
  // For the zero word, rounding an infinite quotient gives INT32_MIN + 1, whose low 16 bits are 1.
  const struct {
    std::int16_t word;
    std::int32_t code;
    std::int16_t duty;
  } cases[] = {
      {50, 9, 52},  // any other code uses 26
      {50, -1, 52},
      {50, 0, 32},  // 16
      {50, 2, 32},
      {50, 3, 52},  // 26
      {50, 4, 52},
      {50, 5, 72},   // 36
      {44, 6, 318},  // 140: 318.18...
      {3200, 0, 1},  // 0.5 rounds away from zero
      {-50, 5, -72},
      {1, 6, 14000},
      // 1600 / 0 is infinite; its rounding through the indefinite value ends on 1.
      {0, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "word " << c.word << ", code " << c.code);
    EXPECT_EQ(DutyPercentForWordE(model_, c.word, c.code), c.duty);
  }
}

TEST_F(SettingsTables, DutyPercentForPings) {
  // The duty grows with the pings and is not limited to 100 (150, 167 and 500 occur) or to
  // positive values. The flag matters in family 0, where the same pings and beams give 17 with it
  // and 4 without. Row two depends on the order of the multiplications, so rearranging the formula
  // can shift a result across a tie.
  const struct {
    std::int32_t family;
    double frequency;
    std::int16_t pings, beams;
    std::int32_t flag;
    std::int32_t duty;
  } cases[] = {
      {2, 1010000.0, 10, 3, 0, 43},  // 43.478...
      // (33.33333333333333 x 3) x 0.125 is 12.499999999999998; 100/3 would give 13.
      {3, 610000.0, 3, 1, 0, 12},
      {3, 609999.0, 3, 1, 0, 25},
      {2, 410000.0, 3, 1, 0, 25},
      {2, 409999.0, 3, 1, 0, 33},
      {4, 1010000.0, 3, 4, 0, 25},
      {4, 610000.0, 3, 4, 0, 75},
      {4, 609999.0, 3, 4, 0, 150},
      {4, 0.0, 3, 4, 0, 150},
      {5, 210000.0, 10, 0, 0, 167},  // beams not used
      {5, 209999.0, 10, 9, 0, 500},
      {0, 1000000.0, 1, 3, 1, 17},  // 16.666666666666664
      {0, 1000000.0, 1, 3, 0, 4},
      {1, 1000000.0, 3, 1, 0, 4},
      {7, 1000000.0, 1, 3, 1, 17},
      {0, 1000000.0, -3, 3, 1, -50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "family " << c.family << ", " << c.frequency << " Hz, pings "
                                    << c.pings << ", beams " << c.beams);
    EXPECT_EQ(DutyPercentForPings(With(c.family, c.frequency), c.pings, c.beams, c.flag), c.duty);
  }
}

TEST_F(SettingsTables, ModeCodeIsTwoOnlyForModeOne) {
  EXPECT_EQ(ModeCode(model_, 0), 1);
  EXPECT_EQ(ModeCode(model_, 1), 2);
  // Together with -1, this shows that the result is not mode + 1: other modes fall back to 1.
  EXPECT_EQ(ModeCode(model_, 2), 1);
  EXPECT_EQ(ModeCode(model_, -1), 1);
}

}  // namespace
}  // namespace velmora
