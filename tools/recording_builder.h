// Builds synthetic instrument recordings: blocks and records with correct
// checksums, and damage on request. Used by the tests, the samples, the fuzz
// seeds and the benchmarks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "format/recording_format.h"

namespace velmora::rec {

using Bytes = std::vector<std::uint8_t>;

// A zeroed block or record of `length` bytes with sync, id and size field.
Bytes Frame(std::uint8_t id, std::size_t length);
// Writes the checksum of the preceding words into the last word.
void Seal(Bytes& bytes);
void PutWord(Bytes& bytes, std::size_t offset, std::uint16_t value);

// The serial model code and head text that identify a family.
struct FamilyIdentity {
  std::string model_code;
  std::string head_text;
};
FamilyIdentity IdentityFor(int family);

struct HardwareSpec {
  std::string serial = "KTD0001234";  // up to 10 characters at offset 4
  std::uint16_t word18 = 0;
  std::uint16_t variant = 0;  // offset 30
};
Bytes HardwareBlock(const HardwareSpec& wanted);

struct HeadSpec {
  std::string ident = "SP3";  // at offset 10
  std::uint16_t flags = 0;    // offset 4
  std::uint16_t frequency_khz = 2000;
  std::array<std::int16_t, 9> matrix = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  std::uint16_t word198 = 0;
  std::uint16_t beams = 3;  // offset 220
};
Bytes HeadBlock(const HeadSpec& wanted);

struct SetupSpec {
  std::uint16_t beams = 3;
  std::uint16_t cells = 20;
  BcdDateTime start = {0x00, 0x00, 0x01, 0x00, 0x26, 0x01};
  // Further words: offset and value.
  std::vector<std::pair<std::size_t, std::uint16_t>> words;
};
Bytes SetupBlock(const SetupSpec& wanted);

// Packs a calendar time; the year must lie in 1990 to 2089.
BcdDateTime ToBcd(int year, int month, int day, int hour, int minute, int second);
// The BCD stamp of an OLE Automation date.
BcdDateTime ToBcd(double ole_date);

struct ProfileSpec {
  std::uint8_t id = kProfileShort;
  std::int32_t beams = 3;
  std::int32_t cells = 20;
  BcdDateTime time = {0x00, 0x00, 0x01, 0x00, 0x26, 0x01};
  std::uint32_t seed = 1;  // content of words and arrays
};
// A sealed profile record, RecordSize(id, beams, cells) bytes long.
Bytes ProfileRecord(const ProfileSpec& wanted);

// A sealed record of a fixed-length id (0x30, 0x31, 0x36).
Bytes FixedRecord(std::uint8_t id, std::uint32_t seed = 1);

// Damage.
void BreakChecksum(Bytes& record);
void SetSizeField(Bytes& record, std::uint16_t words);
// Random bytes; with `avoid_sync`, never 0xA5.
Bytes Garbage(std::size_t length, std::uint32_t seed, bool avoid_sync = false);

// A whole recording assembled in memory.
struct Recording {
  Bytes hardware, head, setup;  // empty: the block is missing
  std::vector<Bytes> records;
  Bytes Assemble() const;
};

// A recording of the given family with `profiles` consecutive profiles,
// one minute apart from 1 January 2026.
Recording MakeRecording(int family, std::int32_t beams, std::int32_t cells, std::uint8_t profile_id,
                        int profiles);

std::uint32_t NextRandom(std::uint32_t& state);

}  // namespace velmora::rec
