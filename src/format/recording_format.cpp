/*
 * Gives the framing and verification rules for records, and turns packed time stamps into dates
 * and text. RecordSize derives a record's length from its id and the two setup counts, and
 * HasValidChecksum then tests a stretch of that length by running InputChecksum over all its words
 * but the last. Time stamps are copied raw and decoded only when a date is asked for. The
 * functions share no state.
 */
#include "format/recording_format.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "platform/bytes.h"
#include "platform/numeric.h"
#include "platform/ole_date.h"

namespace velmora {

std::int32_t RecordSize(std::uint8_t id, std::int32_t beams, std::int32_t cells) {
  const std::int32_t a = beams;
  const std::int32_t b = cells;
  // Wrapped, not checked: damaged counts can give a negative or far too small length, so a caller
  // must not take the result as proof that the fields fit. With 3 beams and 15 cells the product
  // is 45, and a kProfileLong record comes to 3 * 45 + 120 = 255 before rounding.
  const std::int32_t ab = MulWrap32(a, b);
  auto lin = [](std::int32_t factor, std::int32_t x, std::int32_t add) {
    return AddWrap32(MulWrap32(factor, x), add);
  };
  std::int32_t length = 0;
  switch (id) {
    case kSetupBlockId:
      length = kSetupBlockSize;
      break;
    case kFam0Profile:
    case kSecondaryBurstSample:
      length = lin(3, a, 32);
      break;
    case 0x02:
      length = 32;
      break;
    case 0x03:
      length = 6148;
      break;
    case kHeadBlockId:
      length = kHeadBlockSize;
      break;
    case kHardwareBlockId:
    case 0xFD:
      length = kHardwareBlockSize;
      break;
    case 0x06:
      length = 36;
      break;
    case 0x07:
      length = lin(1, ab, 10);
      break;
    case 0x08:
      length = 16;
      break;
    case 0x09:
      length = 20;
      break;
    case 0x0F:
      length = 14;
      break;
    case kFam1Sample:
      length = lin(4, a, 12);
      break;
    case 0x11:
      length = 28;
      break;
    case 0x12:
    case 0x50:
      length = 42;
      break;
    case kProfileLong:
    case kProfileLongAlt:
      length = lin(3, ab, 120);
      break;
    case kProfileShort:
    case kProfileShortAlt:
      length = lin(3, ab, 32);
      break;
    case 0x22:
      length = lin(6, b, 32);
      break;
    case 0x23:
      length = lin(3, b, 32);
      break;
    case 0x25:
      length = lin(6, b, 120);
      break;
    case 0x26:
      length = lin(3, b, 120);
      break;
    case kProfileTwoArrays:
      length = lin(4, ab, 56);
      break;
    case kShortRecord:
    case kShortRecordAlt:
      length = 24;
      break;
    case kRecord60:
      length = 60;
      break;
    case 0x35:
      length = 206;
      break;
    case kFam4Profile:
      length = lin(3, ab, 30);
      break;
    case 0x41:
      length = lin(1, ab, 34);
      break;
    case 0x42:
      length = lin(1, b, 34);
      break;
    case kFam6Sample:
      length = lin(4, ab, 6);
      break;
    default:
      length = 0;
      break;
  }
  // Checksums work on whole 16-bit words, so an odd 255 becomes 256; an unknown id's 0 is even and
  // stays 0.
  if ((static_cast<std::uint32_t>(length) & 1u) != 0) length = AddWrap32(length, 1);
  return length;
}

std::uint16_t InputChecksum(const std::uint8_t* words, std::size_t count) {
  // A 16-bit accumulator wraps exactly as the checksum does; on a
  // little-endian machine the words load as they lie, so the compiler can
  // add many at once.
  std::uint16_t sum = 0xB58C;
  if constexpr (std::endian::native == std::endian::little) {
    for (std::size_t i = 0; i < count; ++i) {
      std::uint16_t word;
      // A record may start at an odd address, so the word is copied rather than read through a
      // cast pointer.
      std::memcpy(&word, words + 2 * i, 2);
      sum = static_cast<std::uint16_t>(sum + word);
    }
  } else {
    for (std::size_t i = 0; i < count; ++i)
      sum = static_cast<std::uint16_t>(sum + GetU16(words + 2 * i));
  }
  return sum;
}

bool HasValidChecksum(const std::uint8_t* bytes, std::size_t length) {
  // Without this, zero words would make words - 1 wrap to a huge count.
  if (length < 2) return false;
  const std::size_t words = length / 2;
  // For 42 bytes, words 0 to 19 are summed and compared with the word at byte 40. An odd last byte
  // is ignored.
  return InputChecksum(bytes, words - 1) == GetU16(bytes + 2 * (words - 1));
}

BcdDateTime ReadBcdDateTime(const std::uint8_t* bytes) {
  BcdDateTime stamp{};
  for (std::size_t i = 0; i < stamp.size(); ++i) stamp[i] = bytes[i];
  return stamp;
}

double BcdDateTimeValue(const BcdDateTime& stamp) {
  const CalendarFields f = DateTimeFields(stamp);
  double value = 0.0;
  // The decoded fields are unchecked, so a month byte of 0x13 arrives as 13 and is turned down
  // here.
  if (!MakeOleDate(f.year, f.month, f.day, f.hour, f.minute, f.second, value)) return 0.0;
  return value;
}

std::string CalendarText(const CalendarFields& t, char separator) {
  // Six 16-bit fields of at most five digits, five separators and the terminator need 36 bytes, so
  // even invalid fields fit.
  char text[48];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u%c%02u:%02u:%02u", unsigned{t.year},
                unsigned{t.month}, unsigned{t.day}, separator, unsigned{t.hour}, unsigned{t.minute},
                unsigned{t.second});
  return text;
}

}  // namespace velmora
