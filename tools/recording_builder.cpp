/*
 * Builds the blocks and records of a synthetic recording as byte vectors. Each builder starts from
 * a zeroed frame with sync byte, id and size, fills in its fields and seals the result last,
 * because the checksum covers all words before it. Damage is done to a finished record afterwards.
 * Contents come from a small generator whose state the caller holds, so equal seeds give equal
 * bytes on every platform.
 */
#include "recording_builder.h"

#include <algorithm>

#include "platform/bytes.h"
#include "platform/ole_date.h"

namespace velmora::rec {

std::uint32_t NextRandom(std::uint32_t& state) {
  // xorshift32: deterministic across platforms, never 0 from a non-zero seed.
  if (state == 0) state = 0x9E3779B9u;
  // From state 1 the three steps give 8193, 8193 and 270369. Other shift counts would change the
  // contents of every recording made from a given seed.
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

// The length is in bytes, but the size field counts 16-bit words, so 512 bytes are stored as 256.
// Lengths below 4 get only the fields that fit.
Bytes Frame(std::uint8_t id, std::size_t length) {
  Bytes bytes(length, 0);
  if (length > 0) bytes[0] = kSyncByte;
  if (length > 1) bytes[1] = id;
  if (length >= 4) PutU16(bytes.data() + 2, static_cast<std::uint16_t>(length / 2));
  return bytes;
}

void Seal(Bytes& bytes) {
  if (bytes.size() < 2) return;
  const std::size_t words = bytes.size() / 2;
  // A 10-byte record has 5 words: the first 4 are summed and the result goes to offset 8.
  PutU16(bytes.data() + 2 * (words - 1), InputChecksum(bytes.data(), words - 1));
}

// The offset counts bytes, and both bytes of the word must lie inside the buffer. The checksum is
// not updated, so a sealed block needs sealing again.
void PutWord(Bytes& bytes, std::size_t offset, std::uint16_t value) {
  PutU16(bytes.data() + offset, value);
}

FamilyIdentity IdentityFor(int family) {
  switch (family) {
    case 1:
      return {"KTA", "AQ1"};
    case 2:
      return {"KTD", "AQ2"};
    case 3:
      return {"KTF", "AQ3"};
    case 4:
      return {"KTE", "SQ4"};
    case 5:
      return {"KTH", "AQ5"};
    case 6:
      return {"KTB", "AQ6"};
    default:
      return {"ZZZ", "AQ0"};
  }
}

Bytes HardwareBlock(const HardwareSpec& wanted) {
  Bytes block = Frame(kHardwareBlockId, kHardwareBlockSize);
  // A longer serial is cut at 10 characters; a shorter one leaves the zeros of the frame behind
  // it.
  std::copy_n(wanted.serial.begin(), std::min<std::size_t>(wanted.serial.size(), 10),
              block.begin() + 4);
  PutWord(block, 18, wanted.word18);
  PutWord(block, 30, wanted.variant);
  Seal(block);
  return block;
}

Bytes HeadBlock(const HeadSpec& wanted) {
  Bytes block = Frame(kHeadBlockId, kHeadBlockSize);
  PutWord(block, 4, wanted.flags);
  PutWord(block, 6, wanted.frequency_khz);
  // The limit of 20 characters ends the text at byte 29, just before the matrix at 30.
  std::copy_n(wanted.ident.begin(), std::min<std::size_t>(wanted.ident.size(), 20),
              block.begin() + 10);
  for (std::size_t i = 0; i < wanted.matrix.size(); ++i) {
    // The cast keeps the bit pattern of negative entries, so -1 is stored as 0xFFFF.
    PutWord(block, 30 + 2 * i, static_cast<std::uint16_t>(wanted.matrix[i]));
  }
  PutWord(block, 198, wanted.word198);
  PutWord(block, 220, wanted.beams);
  Seal(block);
  return block;
}

Bytes SetupBlock(const SetupSpec& wanted) {
  Bytes block = Frame(kSetupBlockId, kSetupBlockSize);
  PutWord(block, kSetupBeamCountOffset, wanted.beams);
  PutWord(block, kSetupCellCountOffset, wanted.cells);
  std::copy(wanted.start.begin(), wanted.start.end(), block.begin() + kSetupStartTimeOffset);
  // Applied after the named fields, so an entry here can replace them, and before sealing, so the
  // checksum still matches.
  for (const auto& [offset, value] : wanted.words) PutWord(block, offset, value);
  Seal(block);
  return block;
}

BcdDateTime ToBcd(int year, int month, int day, int hour, int minute, int second) {
  // Puts one decimal digit in each half of the byte, so 45 becomes 0x45; the value must lie in 0
  // to 99.
  auto bcd = [](int v) { return static_cast<std::uint8_t>(((v / 10) << 4) | (v % 10)); };
  // The stamp does not run from large to small units: 24 December 2089, 13:30:15 becomes 30 15 24
  // 13 89 12 in hexadecimal.
  return {bcd(minute), bcd(second), bcd(day), bcd(hour), bcd(year % 100), bcd(month)};
}

// The date must be one that SplitOleDate accepts, which also rounds it to whole seconds.
BcdDateTime ToBcd(double ole_date) {
  DateParts p;
  SplitOleDate(ole_date, p);
  return ToBcd(p.year, p.month, p.day, p.hour, p.minute, p.second);
}

Bytes ProfileRecord(const ProfileSpec& wanted) {
  const std::int32_t length = RecordSize(wanted.id, wanted.beams, wanted.cells);
  Bytes record = Frame(wanted.id, length < 4 ? 4 : static_cast<std::size_t>(length));
  std::copy(wanted.time.begin(), wanted.time.end(), record.begin() + 4);
  // Filling starts at byte 10, behind 4 bytes of framing and 6 of time stamp, and stops before the
  // last two bytes, which belong to the checksum.
  std::uint32_t state = wanted.seed;
  // Header words and arrays: arbitrary but reproducible content.
  for (std::size_t i = 10; i + 2 < record.size(); ++i) {
    record[i] = static_cast<std::uint8_t>(NextRandom(state) >> 24);
  }
  Seal(record);
  return record;
}

Bytes FixedRecord(std::uint8_t id, std::uint32_t seed) {
  const std::int32_t length = RecordSize(id, 0, 0);
  Bytes record = Frame(id, static_cast<std::size_t>(length < 4 ? 4 : length));
  std::uint32_t state = seed;
  // These records get no time stamp, so the random content begins right after the framing.
  for (std::size_t i = 4; i + 2 < record.size(); ++i) {
    record[i] = static_cast<std::uint8_t>(NextRandom(state) >> 24);
  }
  Seal(record);
  return record;
}

// Flips one bit of the stored checksum and leaves the content alone, so a second call restores the
// record.
void BreakChecksum(Bytes& record) {
  if (record.size() >= 2) record[record.size() - 2] ^= 0x01;
}

// Leaves the checksum as it was; seal the record again if only the size is meant to be wrong.
void SetSizeField(Bytes& record, std::uint16_t words) {
  if (record.size() >= 4) PutWord(record, 2, words);
}

Bytes Garbage(std::size_t length, std::uint32_t seed, bool avoid_sync) {
  Bytes bytes(length);
  std::uint32_t state = seed;
  for (auto& b : bytes) {
    // A sync byte is drawn again and not skipped, so the length stays as requested.
    do {
      b = static_cast<std::uint8_t>(NextRandom(state) >> 24);
    } while (avoid_sync && b == kSyncByte);
  }
  return bytes;
}

Bytes Recording::Assemble() const {
  Bytes out;
  // The blocks come in this fixed order, and an empty one adds no bytes, so the next part moves up
  // into its place.
  for (const Bytes* part : {&hardware, &head, &setup})
    out.insert(out.end(), part->begin(), part->end());
  for (const Bytes& r : records) out.insert(out.end(), r.begin(), r.end());
  return out;
}

Recording MakeRecording(int family, std::int32_t beams, std::int32_t cells, std::uint8_t profile_id,
                        int profiles) {
  const FamilyIdentity identity = IdentityFor(family);
  Recording recording;
  recording.hardware = HardwareBlock({identity.model_code + "0001234", 0, 0});
  HeadSpec head;
  head.ident = identity.head_text;
  head.beams = static_cast<std::uint16_t>(beams);
  recording.head = HeadBlock(head);
  SetupSpec setup;
  setup.beams = static_cast<std::uint16_t>(beams);
  setup.cells = static_cast<std::uint16_t>(cells);
  recording.setup = SetupBlock(setup);
  double start = 0.0;
  MakeOleDate(2026, 1, 1, 0, 0, 0, start);
  for (int i = 0; i < profiles; ++i) {
    ProfileSpec profile;
    profile.id = profile_id;
    profile.beams = beams;
    profile.cells = cells;
    profile.time = ToBcd(start + i * 60.0 / 86400.0);
    // Seeds count from 1, so each profile has its own content, and they match those of the command
    // line tool at its default seed.
    profile.seed = static_cast<std::uint32_t>(i + 1);
    recording.records.push_back(ProfileRecord(profile));
  }
  return recording;
}

}  // namespace velmora::rec
