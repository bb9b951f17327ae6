/*
 * Pins down the rules for recorded data with literal inputs: record lengths by id, the input
 * checksum, BCD digits and BCD date-times. The cases share no state, and wrapping or out-of-range
 * input has a defined result throughout.
 */
#include "format/recording_format.h"

#include <gtest/gtest.h>

#include "platform/ole_date.h"
#include "test_support.h"

namespace velmora {
namespace {

// An id outside the catalogue, such as 0x99, gives 0. Rounding shows with 0x21 at 3 beams and 21
// cells: 3 x 63 + 32 = 221 becomes 222.
TEST(RecordSize, CatalogueLengthsRoundedUpToEven) {
  const struct {
    std::uint8_t id;
    std::int32_t beams, cells, length;
  } cases[] = {
      {0x20, 3, 20, 300}, {0x21, 3, 21, 222}, {0x2A, 3, 20, 296}, {0x07, 1, 1, 12},
      {0x99, 3, 20, 0},   {0x36, 0, 0, 24},   {0x31, 9, 9, 60},   {0x24, 3, 170, 1650},
      {0x28, 1, 1, 36},   {0x22, 0, 3, 50},   {0x42, 0, 1, 36},   {0x10, 3, 0, 24},
      {0x01, 1, 0, 36},   {0x51, 2, 2, 22},   {0x00, 9, 9, 512},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int{c.id});
    EXPECT_EQ(RecordSize(c.id, c.beams, c.cells), c.length);
  }
}

TEST(RecordSize, WideCountsWrapIn32Bits) {
  // 3 x 65535 x 65535 + 120 wraps past 2^32 without undefined behaviour.
  const auto expected = static_cast<std::int32_t>(3u * 4294836225u + 120u + 1u);  // odd
  EXPECT_EQ(RecordSize(0x20, 65535, 65535), expected);
  EXPECT_EQ(RecordSize(0x2A, 65535, 65535), static_cast<std::int32_t>(4u * 4294836225u + 56u));
  EXPECT_EQ(RecordSize(0x01, INT32_MAX, 0), static_cast<std::int32_t>(3u * 2147483647u + 32u + 1u));
}

TEST(InputChecksum, StartsAt0xB58CAndWraps) {
  EXPECT_EQ(InputChecksum(nullptr, 0), 0xB58C);
  const std::uint8_t word[] = {0x74, 0x4A};
  EXPECT_EQ(InputChecksum(word, 1), 0x0000);
  // Read low byte first, the words are 1 and 0xFFFF, whose sum wraps to 0 and leaves the start
  // value.
  const std::uint8_t two[] = {0x01, 0x00, 0xFF, 0xFF};
  EXPECT_EQ(InputChecksum(two, 2), 0xB58C);
}

// The high nibble times ten is added to the low one: 0x3F is 30 + 15 = 45, and 0x9A is 90 + 10 =
// 100, capped to 99.
TEST(DecodeBcd, NibblesUncheckedAndCappedAt99) {
  const struct {
    std::uint8_t in;
    int out;
  } cases[] = {{0x59, 59}, {0x99, 99}, {0xFF, 99}, {0x3F, 45}, {0x00, 0}, {0x9A, 99}, {0x98, 98}};
  for (const auto& c : cases) EXPECT_EQ(DecodeBcd(c.in), c.out) << int{c.in};
}

TEST(BcdDateTime, FieldsAndValue) {
  // The bytes are minute, second, day, hour, year, month.
  const BcdDateTime christmas = {0x30, 0x15, 0x24, 0x13, 0x89, 0x12};
  EXPECT_EQ(DateTimeFields(christmas), (CalendarFields{2089, 12, 24, 13, 30, 15}));
  double expected = 0.0;
  ASSERT_TRUE(MakeOleDate(2089, 12, 24, 13, 30, 15, expected));
  EXPECT_SAME_DOUBLE(BcdDateTimeValue(christmas), expected);

  BcdDateTime nineties = christmas;
  // Two-digit years split between 89 and 90: 0x89 gives 2089 and 0x90 gives 1990.
  nineties[4] = 0x90;
  EXPECT_EQ(DateTimeFields(nineties).year, 1990);

  // Out-of-range fields are kept by the decoder, but give the zero time.
  BcdDateTime month13 = christmas;
  month13[5] = 0x13;
  EXPECT_EQ(DateTimeFields(month13).month, 13);
  EXPECT_SAME_DOUBLE(BcdDateTimeValue(month13), 0.0);
  BcdDateTime hour24 = christmas;
  hour24[3] = 0x24;
  EXPECT_EQ(DateTimeFields(hour24).hour, 24);
  EXPECT_SAME_DOUBLE(BcdDateTimeValue(hour24), 0.0);
  const BcdDateTime leap = {0x00, 0x00, 0x29, 0x00, 0x00, 0x02};  // 29 Feb 2000
  EXPECT_GT(BcdDateTimeValue(leap), 0.0);
  const BcdDateTime no_leap = {0x00, 0x00, 0x29, 0x00, 0x99, 0x02};  // 29 Feb 1999
  EXPECT_SAME_DOUBLE(BcdDateTimeValue(no_leap), 0.0);
}

}  // namespace
}  // namespace velmora
