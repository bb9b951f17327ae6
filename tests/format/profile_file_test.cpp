// The bytes of converted profile files. Small recordings built field by
// field are checked against literal output bytes; the larger cases pin
// their whole output by hash and check literal values at named offsets.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "convert/converter.h"
#include "format/profile_file_format.h"
#include "platform/byte_stream.h"
#include "platform/clock.h"
#include "platform/ole_date.h"
#include "platform/prompt.h"
#include "recording_builder.h"
#include "test_support.h"

namespace velmora {
namespace {

using rec::Bytes;

std::uint16_t WordAt(const Bytes& b, std::size_t i) {
  return static_cast<std::uint16_t>(b.at(i) | (b.at(i + 1) << 8));
}
std::uint32_t Get32(const Bytes& b, std::size_t offset) {
  return static_cast<std::uint32_t>(WordAt(b, offset)) |
         (static_cast<std::uint32_t>(WordAt(b, offset + 2)) << 16);
}

#define EXPECT_HASH(bytes, pinned) \
  EXPECT_EQ(test::Fnv1a64(bytes), std::uint64_t{pinned}) << std::hex << "0x" << test::Fnv1a64(bytes)

// A block or record given by its non-zero fields: the bytes of `length`
// from `from` must be these, and zero everywhere else.
struct Field {
  std::size_t offset;
  Bytes bytes;
};

::testing::AssertionResult HasLayout(const Bytes& actual, std::size_t from, std::size_t length,
                                     std::initializer_list<Field> fields) {
  if (actual.size() < from + length) {
    return ::testing::AssertionFailure() << "only " << actual.size() << " bytes";
  }
  Bytes expected(length, 0);
  for (const Field& f : fields)
    std::copy(f.bytes.begin(), f.bytes.end(), expected.begin() + f.offset);
  std::ostringstream differences;
  int count = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (actual[from + i] != expected[i] && count++ < 8) {
      differences << " byte " << i << ": " << int{actual[from + i]} << " instead of "
                  << int{expected[i]} << ";";
    }
  }
  if (count == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << count << " bytes differ:" << differences.str();
}

Bytes Text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// --- Recordings --------------------------------------------------------------

struct RecordingSpec {
  int family = 2;
  std::uint16_t beams = 3;
  std::uint16_t head_beams = 3;
  std::uint16_t cells = 20;
  std::uint8_t id = 0x21;
  int profiles = 3;
  std::string head_text;  // empty: the family's own
  std::uint16_t head_flags = 0;
  std::uint16_t hardware_word18 = 0;
  std::array<std::int16_t, 9> matrix = {101, -202, 303, -404, 505, -606, 707, -808, 909};
  BcdDateTime start = rec::ToBcd(2031, 7, 15, 13, 45, 59);
  std::vector<std::pair<std::size_t, std::uint16_t>> setup_words;
};

rec::Recording Build(const RecordingSpec& s) {
  const rec::FamilyIdentity identity = rec::IdentityFor(s.family);
  rec::Recording r;
  r.hardware = rec::HardwareBlock({identity.model_code + "9876543", s.hardware_word18, 0});
  rec::HeadSpec head;
  head.ident = s.head_text.empty() ? identity.head_text : s.head_text;
  head.flags = s.head_flags;
  head.matrix = s.matrix;
  head.beams = s.head_beams;
  r.head = rec::HeadBlock(head);
  r.setup = rec::SetupBlock({s.beams, s.cells, s.start, s.setup_words});
  for (int i = 0; i < s.profiles; ++i) {
    rec::ProfileSpec p;
    p.id = s.id;
    p.beams = s.beams;
    p.cells = s.cells;
    p.time = rec::ToBcd(2031, 7, 15, 14, i, 30);
    p.seed = static_cast<std::uint32_t>(100 + i);
    r.records.push_back(rec::ProfileRecord(p));
  }
  return r;
}

// Writes a 16-bit value into a record and seals it again.
void Patch(Bytes& record, std::size_t offset, std::uint16_t value) {
  rec::PutWord(record, offset, value);
  rec::Seal(record);
}

// Settings words that make the header values differ from their defaults.
std::vector<std::pair<std::size_t, std::uint16_t>> SettingWords(std::uint16_t mode_word,
                                                                std::uint16_t mode_flags,
                                                                std::uint16_t option_word) {
  return {{4, 40},       {6, 120},     {8, 64},           {10, 30},         {36, 300},
          {14, 30},      {16, 60},     {20, option_word}, {32, mode_word},  {38, 600},
          {40, 0x3412},  {42, 0x7856}, {44, 0xBC9A},      {58, mode_flags}, {256, 0x1111},
          {300, 0xBEEF}, {434, 0xCAFE}};
}

class ProfileFileTest : public ::testing::Test {
 protected:
  ProfileFileTest() {
    double now = 0.0;
    MakeOleDate(2031, 7, 20, 12, 0, 0, now);
    clock_.Set(now);
  }

  // A fresh converter for each case of a table: options, job and counters
  // start over.
  void Fresh() {
    prompt.messages.clear();
    converter_ = std::make_unique<Converter>(prompt);
    converter_->SetClock(clock_);
    options = {};
    job = {};
    result = {};
  }

  // Converts with `options` and `job`, keeping what it gave in `result`.
  void ConvertInto(ByteSource& in, ByteSink& out, int file_type) {
    converter_->SetOptions(options);
    job.file_type = file_type;
    result = converter_->ConvertFile(job, in, out);
  }
  Bytes Convert(const Bytes& recording, int file_type = 3) {
    MemorySource in(recording);
    MemorySink out;
    ConvertInto(in, out, file_type);
    return out.Bytes();
  }

  // Messages of the conversion itself, leaving out the model's findings.
  std::vector<std::string> BlockMessages() const {
    std::vector<std::string> found;
    for (const std::string& m : prompt.messages)
      if (m.rfind("Invalid or missing", 0) == 0 || m.rfind("Unable", 0) == 0) found.push_back(m);
    return found;
  }

  RecordingPrompt prompt;
  Clock clock_;
  std::unique_ptr<Converter> converter_;
  ConversionOptions options;
  RecordingJob job;
  RecordingResult result;
};

TEST(OutputChecksum, StartsAt0xA596AndAddsBytes) {
  EXPECT_EQ(OutputChecksum(nullptr, 0), 0xA596);
  const std::uint8_t abc[] = {0x61, 0x62, 0x63};
  EXPECT_EQ(OutputChecksum(abc, 3), 0xA6BC);
  // The sum wraps at 65536.
  const Bytes ff(0x5A6A, 0xFF);
  EXPECT_EQ(OutputChecksum(ff.data(), ff.size()),
            static_cast<std::uint16_t>(0xA596 + 0x5A6A * 0xFF));
  // Every length and start, against adding byte by byte: the bytes before
  // and after whole words of eight.
  Bytes mixed(1100);
  for (std::size_t i = 0; i < mixed.size(); ++i) {
    mixed[i] = static_cast<std::uint8_t>(i % 7 == 0 ? 0xFF : i * 37 + 11);
  }
  for (std::size_t start = 0; start < 9; ++start) {
    for (std::size_t n = 0; start + n <= mixed.size(); n += n < 40 ? 1 : 97) {
      std::uint16_t expected = 0xA596;
      for (std::size_t i = start; i < start + n; ++i) {
        expected = static_cast<std::uint16_t>(expected + mixed[i]);
      }
      ASSERT_EQ(OutputChecksum(mixed.data() + start, n), expected) << start << " " << n;
    }
  }
}

struct FamilyCase {
  const char* name;
  RecordingSpec recording;
  int checksum;
  int down;
  int file_type;
  std::uint64_t fnv = 0;  // of the whole output
};

TEST_F(ProfileFileTest, ConvertsEveryFamilyAndProfileId) {
  auto make = [](int family, std::uint16_t beams, std::uint16_t cells, std::uint8_t id) {
    RecordingSpec s;
    s.family = family;
    s.beams = s.head_beams = beams;
    s.cells = cells;
    s.id = id;
    return s;
  };
  std::vector<FamilyCase> cases;
  {
    RecordingSpec s = make(2, 3, 20, 0x21);
    s.setup_words = SettingWords(0, 0, 0);
    cases.push_back({"family 2, short header", s, 1, 0, 3, 0x25B8F81F0776077Cu});
  }
  {
    RecordingSpec s = make(1, 3, 10, 0x20);
    s.head_flags = 0x0003;
    s.hardware_word18 = 0x0001;
    s.matrix = {-32768, 32767, -1, -32768, 32767, -1, 0, 1, -2};
    s.setup_words = SettingWords(1, 1, 8);
    cases.push_back({"family 1, long header, down", s, 1, 1, 5, 0x7CE858F4748D4E21u});
  }
  {
    RecordingSpec s = make(6, 2, 8, 0x24);
    s.head_flags = 0x0002;
    s.setup_words = SettingWords(2, 0, 8);
    cases.push_back(
        {"family 6, long header alt, no checksum control", s, 0, 0, 2, 0xE8FE776994273BE0u});
  }
  {
    RecordingSpec s = make(3, 3, 5, 0x28);
    s.head_flags = 0x0001;
    s.setup_words = SettingWords(1, 0, 0);
    cases.push_back({"family 3, short header alt, down", s, 1, 1, 3, 0xF081732CD8550A39u});
  }
  {
    RecordingSpec s = make(5, 3, 4, 0x2A);
    s.setup_words = SettingWords(0, 1, 0);
    cases.push_back({"family 5, two byte arrays", s, 1, 0, 3, 0xF83AC4695FBACA80u});
  }
  {
    // Time stamp bytes are decoded without any range check.
    RecordingSpec s = make(0, 1, 6, 0x21);
    s.start = {0x3F, 0x99, 0xA0, 0x24, 0x89, 0x13};
    s.setup_words = SettingWords(3, 0, 0);
    cases.push_back({"family 0, odd start time", s, 1, 1, 2, 0x90AB7F8D61E37B19u});
  }
  {
    RecordingSpec s = make(2, 3, 200, 0x20);
    s.profiles = 2;
    s.start = rec::ToBcd(1995, 12, 31, 23, 59, 58);
    cases.push_back({"records longer than 2 KiB", s, 1, 0, 3, 0x52297B9E3AFE5E0Fu});
  }

  for (const FamilyCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    options.ChecksumControl = c.checksum != 0;
    options.DownOrientation = c.down != 0;
    job.MeasurementCount = 41;  // profile numbers run on from earlier recordings
    const rec::Recording r = Build(c.recording);

    const Bytes out = Convert(r.Assemble(), c.file_type);

    EXPECT_HASH(out, c.fnv);
    // Three header blocks, then 80 + 4BC + 2 bytes per profile.
    const std::size_t beams = std::min<std::size_t>(c.recording.beams, 3);
    const std::size_t length = 80 + 4 * beams * c.recording.cells + 2;
    ASSERT_EQ(out.size(), 384 + r.records.size() * length);
    for (std::size_t i = 0; i < r.records.size(); ++i) {
      const std::size_t at = 384 + i * length;
      EXPECT_EQ(Get32(out, at + 14), 41 + i) << "profile number of record " << i;
      EXPECT_EQ(out[at + 26], beams);
      EXPECT_EQ(WordAt(out, at + 31), c.recording.cells);
      EXPECT_EQ(out[at + 28], c.down ? 0 : 1);
    }
    EXPECT_EQ(result.MeasurementCount, 41u + r.records.size());
    EXPECT_EQ(result.checksum_errors, 0);
    EXPECT_EQ(result.LastBeams, std::min<int>(c.recording.beams, 3));
    EXPECT_EQ(result.LastCells, c.recording.cells);
    EXPECT_EQ(BlockMessages(), std::vector<std::string>{});
  }
}

TEST_F(ProfileFileTest, HeaderFieldsThatComeStraightFromTheBlocks) {
  Fresh();
  RecordingSpec s;
  s.head_flags = 0x0002;
  s.hardware_word18 = 0x0003;
  s.matrix = {1, 2, 3, 4, -5, -32768, 7, 8, 9};
  s.start = rec::ToBcd(2031, 7, 15, 13, 45, 59);
  s.profiles = 1;
  options.DownOrientation = true;
  const rec::Recording r = Build(s);
  const Bytes out = Convert(r.Assemble());
  ASSERT_GE(out.size(), 384u + 322u);

  const Bytes date = {0xEF, 0x07, 15, 7, 45, 13, 0, 59};
  for (std::size_t block : {0u, 64u, 128u, 128u + 52u}) {
    EXPECT_EQ(Bytes(out.begin() + static_cast<long>(block + 4),
                    out.begin() + static_cast<long>(block + 12)),
              date)
        << "block at " << block;
  }
  EXPECT_EQ(std::string(out.begin() + 13, out.begin() + 23), "KTD9876543");
  EXPECT_EQ(out[27], 0);  // down
  EXPECT_EQ(out[28], 1);  // head bit 1
  EXPECT_EQ(out[29], 1);  // hardware bit 0
  EXPECT_EQ(out[31], 0);  // head bit 0
  const std::int16_t matrix[] = {1, 2, 3, -4, 5, -32768, -7, -8, -9};
  for (std::size_t i = 0; i < 9; ++i)
    EXPECT_EQ(static_cast<std::int16_t>(WordAt(out, 34 + 2 * i)), matrix[i]) << "value " << i;
  EXPECT_EQ(Bytes(out.begin() + 384 + 4, out.begin() + 384 + 14),
            Bytes(out.begin() + 13, out.begin() + 23));
  EXPECT_EQ(out[384 + 28], 0);
  // Record time 14:00:30 on 15 July 2031.
  EXPECT_EQ(Bytes(out.begin() + 384 + 18, out.begin() + 384 + 26),
            (Bytes{0xEF, 0x07, 15, 7, 0, 14, 0, 30}));
}

// A profile record given byte by byte: every header word its own value, so
// that a field copied from the wrong place shows.
Bytes HandMadeProfile(std::uint8_t id, const BcdDateTime& time, const Bytes& arrays) {
  const std::size_t v = id == 0x2A ? 54 : (id == 0x20 || id == 0x24) ? 118 : 30;
  Bytes r = rec::Frame(id, v + arrays.size() + 2);
  std::copy(time.begin(), time.end(), r.begin() + 4);
  std::fill(r.begin() + 10, r.begin() + 14, 0xEE);  // not read
  rec::PutWord(r, 14, 0x0102);                      // not carried into the output
  for (const auto& [offset, word] : {std::pair<std::size_t, std::uint16_t>{16, 0x1716},
                                     {18, 0x1918},
                                     {20, 0x2B2A},
                                     {22, 0x3D3C},
                                     {28, 0x2F2E}})
    rec::PutWord(r, offset, word);
  r[24] = 0x01;  // 0x01 86A0 = 100000
  r[25] = 0x77;  // not read
  rec::PutWord(r, 26, 0x86A0);
  std::fill(r.begin() + 30, r.begin() + static_cast<long>(v), 0xDD);  // not read
  std::copy(arrays.begin(), arrays.end(), r.begin() + static_cast<long>(v));
  rec::Seal(r);
  return r;
}

// One beam of three cells, pointing down, two profiles: the whole file byte
// for byte. The header words the model supplies (cell size, blanking,
// intervals, pings) are its corrected values for these settings, which its
// own tests derive; everything else follows from the bytes below.
TEST_F(ProfileFileTest, SmallRecordingByteForByte) {
  Fresh();
  options.DownOrientation = true;
  job.MeasurementCount = 41;
  RecordingSpec s;
  s.beams = s.head_beams = 1;
  s.cells = 3;
  s.head_flags = 0x0002;
  s.hardware_word18 = 0x0003;
  s.matrix = {1, 2, 3, 4, -5, -32768, 7, 8, 9};
  s.setup_words = {{14, 30},     {16, 60},      {32, 1},       {36, 300},
                   {38, 600},    {40, 0x3412},  {42, 0x7856},  {44, 0xBC9A},
                   {58, 0x0011}, {256, 0x1111}, {300, 0xBEEF}, {434, 0xCAFE}};
  s.profiles = 0;
  rec::Recording r = Build(s);
  // Velocities 123, -15, 9 (0x007B, 0xFFF1, 0x0009), then the byte arrays.
  const Bytes velocities = {0x7B, 0x00, 0xF1, 0xFF, 0x09, 0x00};
  Bytes two_arrays = velocities;
  two_arrays.insert(two_arrays.end(), {0x41, 0x42, 0x43, 0x61, 0x62, 0x63});
  Bytes one_array = velocities;
  one_array.insert(one_array.end(), {0x51, 0x52, 0x53, 0x00});  // and a pad byte
  r.records = {HandMadeProfile(0x2A, rec::ToBcd(2031, 7, 15, 14, 0, 30), two_arrays),
               HandMadeProfile(0x28, rec::ToBcd(1999, 12, 31, 23, 59, 58), one_array)};
  ASSERT_EQ(r.records[0].size(), 68u);  // 4BC + 56
  ASSERT_EQ(r.records[1].size(), 42u);  // 3BC + 32, rounded up to even

  const Bytes out = Convert(r.Assemble(), 2);

  ASSERT_EQ(out.size(), 384u + 2 * 94);
  // 2031-07-15 13:45:59: year 0x07EF, day, month, minute, hour, 0, second.
  const Bytes start = {0xEF, 0x07, 15, 7, 45, 13, 0, 59};
  EXPECT_TRUE(HasLayout(
      out, 0, 64,
      {{0, {0x10, 1, 64, 0}},
       {4, start},
       {13, Text("KTD9876543")},
       // 1, B, 1, 0, pointing down, head bit 1, hardware bit 0, 1, head bit 0
       {23, {1, 1, 1, 0, 0, 1, 1, 1, 0}},
       // 1, 2, 3, then -4, 5, -32768 (its own negation), -7, -8, -9
       {34, {1, 0, 2, 0, 3, 0, 0xFC, 0xFF, 5, 0, 0x00, 0x80, 0xF9, 0xFF, 0xF8, 0xFF, 0xF7, 0xFF}}}))
      << "header block A";
  EXPECT_TRUE(HasLayout(out, 64, 64, {{0, {0x11, 1, 64, 0}}, {4, start}})) << "header block B";
  EXPECT_TRUE(
      HasLayout(out, 128, 256,
                {{0, {0x12, 1, 0x00, 0x01}},
                 {4, start},
                 {18, {3, 0}},  // C
                 {20, {3, 0}},  // vertical cell size in cm; blanking 0
                 // byte 28 is 0: ModeFlag0 is 1
                 {29, {60, 0, 0x58, 0x02}},  // averaging 60, measurement 600
                 {35, {1, 0}},               // bit 3 of option word 20 is clear
                 {39, {30, 0, 1}},           // pings, ModeWord 1 gives 1
                 {44, {1, 0, 1}},
                 {47, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}},  // setup bytes 40 to 45
                 {56, start},
                 // setup bytes 256 to 435: words 0x1111 at 256, 0xBEEF at 300, 0xCAFE at 434
                 {64, {0x11, 0x11}},
                 {108, {0xEF, 0xBE}},
                 {242, {0xFE, 0xCA}}}))
      << "header block C";
  // The parts of a record that come from the headers: lead, serial, B, 1,
  // orientation, header C bytes 28 and 41, C, vertical cell and blanking,
  // averaging interval, pings.
  const Bytes serial = Text("KTD9876543");
  EXPECT_TRUE(HasLayout(
      out, 384, 94,
      {{0, {0xA5, 0x10, 80, 0}},
       {4, serial},
       {14, {41, 0, 0, 0}},
       {18, {0xEF, 0x07, 15, 7, 0, 14, 0, 30}},  // 2031-07-15 14:00:30
       {26, {1, 1, 0, 0, 1, 3, 0, 3, 0, 0, 0, 60, 0, 30, 0}},
       {41, {0x18, 0x19, 0x2A, 0x2B, 0x3C, 0x3D, 0x2E, 0x2F}},  // input words 18, 20, 22, 28
       {49, {0x10, 0x27, 0, 0}},                                // 100000 x 0.1 = 10000
       {58, {0x16, 0x17}},                                      // input word 16
       // Velocities divided by 10 (bit 4 of the mode flags): 12, -1, 0; then
       // the second array, the first array, and the checksum.
       {80, {12, 0, 0xFF, 0xFF, 0, 0, 0x61, 0x62, 0x63, 0x41, 0x42, 0x43}},
       {92, {0x72, 0xB0}}}))
      << "record 1";
  EXPECT_TRUE(HasLayout(out, 384 + 94, 94,
                        {{0, {0xA5, 0x10, 80, 0}},
                         {4, serial},
                         {14, {42, 0, 0, 0}},
                         {18, {0xCF, 0x07, 31, 12, 59, 23, 0, 58}},  // 1999-12-31 23:59:58
                         {26, {1, 1, 0, 0, 1, 3, 0, 3, 0, 0, 0, 60, 0, 30, 0}},
                         {41, {0x18, 0x19, 0x2A, 0x2B, 0x3C, 0x3D, 0x2E, 0x2F}},
                         {49, {0x76, 0x0D, 0, 0}},  // id 0x28: 0x86A0 = 34464 alone, x 0.1 = 3446
                         {58, {0x16, 0x17}},
                         // Velocities as they are, no second array, the first array.
                         {80, {0x7B, 0x00, 0xF1, 0xFF, 0x09, 0x00, 0, 0, 0, 0x51, 0x52, 0x53}},
                         {92, {0x88, 0xB0}}}))
      << "record 2";
  EXPECT_EQ(result.MeasurementCount, 43u);
}

// Four setup beams give three output beams, cell by cell: velocity v(b, c)
// of beam b in cell c lands at element c x 3 + b; the fourth beam's values
// are dropped, and the first byte array still follows all four beams.
TEST_F(ProfileFileTest, ArraysAreTransposedCellByCell) {
  Fresh();
  RecordingSpec s;
  s.family = 3;
  s.beams = s.head_beams = 4;
  s.cells = 2;
  s.profiles = 0;
  rec::Recording r = Build(s);
  // v(b, c) = 0x0B0C with B = b + 1 and C = c + 1; byte a(b, c) = 0xAB.
  const Bytes arrays = {0x01, 0x11, 0x02, 0x11, 0x01, 0x22, 0x02, 0x22,  // beams 1, 2
                        0x01, 0x33, 0x02, 0x33, 0x01, 0x44, 0x02, 0x44,  // beams 3, 4
                        0xA1, 0xA2, 0xB1, 0xB2, 0xC1, 0xC2, 0xD1, 0xD2};
  r.records = {HandMadeProfile(0x21, rec::ToBcd(2031, 7, 15, 14, 0, 30), arrays)};

  const Bytes out = Convert(r.Assemble());

  ASSERT_EQ(out.size(), 384u + 80 + 24 + 2);
  EXPECT_EQ(out[24], 3);
  EXPECT_EQ(out[384 + 26], 3);
  EXPECT_EQ(WordAt(out, 384 + 31), 2);
  const Bytes want = {0x01, 0x11, 0x01, 0x22, 0x01, 0x33,  // cell 1: beams 1, 2, 3
                      0x02, 0x11, 0x02, 0x22, 0x02, 0x33,  // cell 2
                      0,    0,    0,    0,    0,    0,     // no second array
                      0xA1, 0xB1, 0xC1, 0xA2, 0xB2, 0xC2};
  EXPECT_EQ(Bytes(out.begin() + 384 + 80, out.begin() + 384 + 104), want);
}

// Three beams are moved four cells at a time: every cell lands in its place
// whatever is left over after the groups of four, negative values included.
TEST_F(ProfileFileTest, ThreeBeamsTransposedInGroupsAndTheCellsLeftOver) {
  for (const int count : {2, 4, 6, 8, 10}) {
    const auto cells = static_cast<std::uint16_t>(count);
    SCOPED_TRACE(cells);
    Fresh();
    RecordingSpec s;
    s.family = 3;
    s.beams = s.head_beams = 3;
    s.cells = cells;
    s.profiles = 0;
    rec::Recording r = Build(s);
    auto velocity = [](std::size_t b, std::size_t c) {
      return static_cast<std::uint16_t>(0x8000 * (c % 2) + 0x100 * (b + 1) + c);
    };
    Bytes arrays;
    for (std::size_t b = 0; b < 3; ++b) {
      for (std::size_t c = 0; c < cells; ++c) {
        arrays.push_back(static_cast<std::uint8_t>(velocity(b, c)));
        arrays.push_back(static_cast<std::uint8_t>(velocity(b, c) >> 8));
      }
    }
    for (std::size_t b = 0; b < 3; ++b) {
      for (std::size_t c = 0; c < cells; ++c)
        arrays.push_back(static_cast<std::uint8_t>(16 * b + c));
    }
    r.records = {HandMadeProfile(0x21, rec::ToBcd(2031, 7, 15, 14, 0, 30), arrays)};

    const Bytes out = Convert(r.Assemble());
    const std::size_t n = 3u * cells;
    ASSERT_EQ(out.size(), 384u + 80 + 4 * n + 2);
    for (std::size_t c = 0; c < cells; ++c) {
      for (std::size_t b = 0; b < 3; ++b) {
        const std::size_t i = 3 * c + b;
        EXPECT_EQ(WordAt(out, 384 + 80 + 2 * i), velocity(b, c)) << b << " " << c;
        EXPECT_EQ(out[384 + 80 + 2 * n + i], 0);
        EXPECT_EQ(out[384 + 80 + 3 * n + i], 16 * b + c);
      }
    }
  }
}

// Only the velocities of the two-array profile are divided, truncating
// toward zero.
TEST_F(ProfileFileTest, VelocityDivisorOfTheSetup) {
  struct Case {
    std::uint8_t id;
    bool flag;
    std::int16_t want[3];
  };
  const Case cases[] = {
      {0x2A, true, {12, -1, 0}},
      {0x2A, false, {123, -15, 9}},
      {0x21, true, {123, -15, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("id " + std::to_string(c.id) + (c.flag ? ", divisor bit set" : ""));
    Fresh();
    RecordingSpec s;
    s.beams = s.head_beams = 1;
    s.cells = 3;
    s.id = c.id;
    s.profiles = 1;
    s.setup_words = {{58, c.flag ? 0x0011 : 0x0001}};
    rec::Recording r = Build(s);
    Bytes& record = r.records[0];
    const std::size_t v = c.id == 0x2A ? 54 : 30;
    Patch(record, v, 123);
    Patch(record, v + 2, static_cast<std::uint16_t>(-15));
    Patch(record, v + 4, 9);

    const Bytes out = Convert(r.Assemble());

    ASSERT_EQ(out.size(), 384u + 80 + 12 + 2);
    EXPECT_EQ(WordAt(out, 128 + 18), 3);
    for (std::size_t cell = 0; cell < 3; ++cell) {
      EXPECT_EQ(static_cast<std::int16_t>(WordAt(out, 384 + 80 + 2 * cell)), c.want[cell])
          << "cell " << cell;
      EXPECT_EQ(out[384 + 86 + cell], c.id == 0x2A ? record[v + 9 + cell] : 0)
          << "second array, cell " << cell;
      EXPECT_EQ(out[384 + 89 + cell], record[v + 6 + cell]) << "first array, cell " << cell;
    }
  }
}

// Four or more setup beams give three output beams; the first array still
// follows the velocities of all the recording's beams.
TEST_F(ProfileFileTest, MoreThanThreeSetupBeams) {
  for (const std::uint16_t beams : {std::uint16_t{4}, std::uint16_t{5}}) {
    for (const std::uint8_t id : {std::uint8_t{0x21}, std::uint8_t{0x2A}}) {
      for (const int file_type : {2, 3, 5}) {
        SCOPED_TRACE(std::to_string(beams) + " beams, id " + std::to_string(id) + ", file type " +
                     std::to_string(file_type));
        Fresh();
        RecordingSpec s;
        s.family = 3;
        s.beams = s.head_beams = beams;
        s.cells = 5;
        s.id = id;
        s.profiles = 2;
        const rec::Recording r = Build(s);

        const Bytes out = Convert(r.Assemble(), file_type);

        ASSERT_EQ(out.size(), 384u + 2 * (80 + 60 + 2));
        EXPECT_EQ(out[24], 3);
        // Forced to 1 for file type 2 with exactly four beams; head bit 0 is 0.
        EXPECT_EQ(out[31], file_type == 2 && beams == 4 ? 1 : 0);
        EXPECT_EQ(out[384 + 26], 3);
        const std::size_t a = (id == 0x2A ? 54 : 30) + 2 * std::size_t{beams} * 5;
        EXPECT_EQ(out[384 + 80 + 45], r.records[0][a]);          // beam 1, cell 1
        EXPECT_EQ(out[384 + 80 + 45 + 1], r.records[0][a + 5]);  // beam 2, cell 1
        EXPECT_EQ(out[384 + 80 + 45 + 3], r.records[0][a + 1]);  // beam 1, cell 2
        EXPECT_EQ(result.LastBeams, 3);
      }
    }
  }
}

TEST_F(ProfileFileTest, NoBeamsGiveRecordsOfHeaderAndChecksumOnly) {
  // The profile number is 32 bits unsigned and wraps.
  Fresh();
  job.MeasurementCount = 0xFFFFFFFF;
  RecordingSpec s;
  s.beams = s.head_beams = 0;
  s.cells = 7;
  s.profiles = 3;
  const rec::Recording r = Build(s);

  const Bytes out = Convert(r.Assemble());

  EXPECT_HASH(out, 0xD8F91C9BF94D4856u);
  ASSERT_EQ(out.size(), 384u + 3 * 82);
  EXPECT_EQ(out[24], 0);
  EXPECT_EQ(WordAt(out, 128 + 18), 7);
  const std::uint32_t numbers[] = {0xFFFFFFFF, 0, 1};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t at = 384 + 82 * i;
    EXPECT_EQ(out[at], 0xA5);
    EXPECT_EQ(out[at + 26], 0);
    EXPECT_EQ(WordAt(out, at + 31), 7);
    EXPECT_EQ(Get32(out, at + 14), numbers[i]);
  }
}

TEST_F(ProfileFileTest, ScaledValueAtOffset49) {
  struct Case {
    std::uint8_t id;
    std::uint8_t high;
    std::uint16_t low;
    std::int32_t want;
  };
  const Case cases[] = {
      {0x21, 0x01, 0x86A0, 10000}, {0x20, 0x01, 0x86A0, 10000}, {0x24, 0x01, 0x86A0, 10000},
      {0x2A, 0x01, 0x86A0, 10000}, {0x28, 0x01, 0x86A0, 3446},  {0x21, 0xFF, 0xFFFF, 1677721},
      {0x28, 0xFF, 0xFFFF, 6553},  {0x21, 0x00, 0x0009, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("id " + std::to_string(c.id) + " value " + std::to_string(c.high) + ":" +
                 std::to_string(c.low));
    Fresh();
    RecordingSpec s;
    s.cells = 4;
    s.id = c.id;
    s.profiles = 1;
    rec::Recording r = Build(s);
    Bytes& record = r.records[0];
    record[24] = c.high;
    record[25] = 0x77;  // not part of the value
    Patch(record, 26, c.low);

    const Bytes out = Convert(r.Assemble());

    ASSERT_GE(out.size(), 384u + 53);
    EXPECT_EQ(static_cast<std::int32_t>(Get32(out, 384 + 49)), c.want);
  }
}

// Family 4 forces the model's cell count to 1 or 3 while the recording keeps
// its own: the arrays are laid out by the model's count, filled where both
// counts have the cell, and zero elsewhere.
TEST_F(ProfileFileTest, Family4ArraysWhenTheModelCellCountDiffers) {
  struct Case {
    const char* head_text;
    std::uint16_t cells;
    std::uint8_t id;
    std::uint16_t model_cells;
    std::uint64_t fnv;
  };
  const Case cases[] = {
      {"SQ4", 5, 0x21, 3, 0x39865871DD85E248u},
      {"AQV", 5, 0x20, 1, 0x1F1ECE9355FC0D53u},
      {"SQ4", 2, 0x2A, 3, 0x880A24E2DD38D2AFu},
      {"AAQ", 7, 0x28, 3, 0x1D61BAF22F5D0432u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.head_text) + ", " + std::to_string(c.cells) + " cells");
    Fresh();
    RecordingSpec s;
    s.family = 4;
    s.head_text = c.head_text;
    s.cells = c.cells;
    s.id = c.id;
    s.profiles = 2;
    const rec::Recording r = Build(s);

    const Bytes out = Convert(r.Assemble());

    EXPECT_HASH(out, c.fnv);
    EXPECT_EQ(out.size(), 384u + 2 * (80 + 4 * 3 * std::size_t{c.model_cells} + 2));
    if (out.size() > 384 + 33) {
      EXPECT_EQ(WordAt(out, 128 + 18), c.model_cells);
      EXPECT_EQ(WordAt(out, 384 + 31), c.model_cells);
    }
    EXPECT_EQ(result.LastCells, c.cells);
  }
}

// Damage costs only the damaged records; each rejected candidate moves the
// reader on by one byte.
TEST_F(ProfileFileTest, DamagedRecordsAndGarbage) {
  RecordingSpec s;
  s.cells = 4;
  s.profiles = 7;
  rec::Recording r = Build(s);
  // No stray sync byte inside a record, so every resynchronisation below
  // has exactly one place to land.
  auto tame = [](Bytes& record) {
    for (std::uint32_t attempt = 0;; ++attempt) {
      for (std::size_t i = 4; i + 2 < record.size(); ++i)
        if (record[i] == 0xA5) record[i] = 0x5A;
      rec::Seal(record);
      if (record[record.size() - 2] != 0xA5 && record[record.size() - 1] != 0xA5) return;
      record[4 + attempt % (record.size() - 6)] ^= 0x01;
    }
  };
  for (Bytes& p : r.records) tame(p);
  const std::vector<Bytes> p = r.records;
  Bytes broken_profile = p[2];
  rec::BreakChecksum(broken_profile);
  Bytes broken_60 = rec::FixedRecord(0x31, 7);
  tame(broken_60);
  rec::BreakChecksum(broken_60);
  Bytes wrong_size = p[5];
  rec::SetSizeField(wrong_size, 33);
  rec::Seal(wrong_size);
  // An id the walk does not handle is stepped through byte by byte, not
  // skipped whole: the damaged short record inside it is found and counted.
  Bytes inner = rec::FixedRecord(0x30, 11);
  tame(inner);
  rec::BreakChecksum(inner);
  Bytes unknown = rec::Frame(0x12, 42);
  std::copy(inner.begin(), inner.end(), unknown.begin() + 8);
  for (std::uint8_t filler = 0; unknown[40] == 0xA5 || unknown[41] == 0xA5 || filler == 0;) {
    unknown[4] = ++filler;
    rec::Seal(unknown);
  }
  // The size field of this id is not checked: it is read as 24 bytes and
  // its checksum tested.
  Bytes short_36 = rec::FixedRecord(0x36, 3);
  rec::SetSizeField(short_36, 5);
  tame(short_36);
  rec::BreakChecksum(short_36);
  Bytes record_30 = rec::FixedRecord(0x30, 4);
  tame(record_30);
  Bytes cut = p[6];
  cut.resize(30);

  r.records = {p[0],      rec::Garbage(37, 9, true),
               p[1],      broken_profile,
               p[3],      broken_60,
               p[4],      wrong_size,
               unknown,   short_36,
               record_30, p[6],
               cut};
  const Bytes recording = r.Assemble();

  for (const int checksum : {1, 0}) {
    SCOPED_TRACE(checksum ? "checksum control" : "no checksum control");
    Fresh();
    options.ChecksumControl = checksum != 0;
    // The damaged profile keeps its number 2 either way: written without
    // checksum control, a gap with it.
    const std::vector<std::uint32_t> want = checksum ? std::vector<std::uint32_t>{0, 1, 3, 4, 5}
                                                     : std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5};

    const Bytes out = Convert(recording);

    EXPECT_HASH(out, checksum ? 0xCEB3DE1E4D50448Au : 0x26424673B55D2BA5u);
    constexpr std::size_t kLength = 80 + 4 * 3 * 4 + 2;
    ASSERT_EQ(out.size(), 384 + want.size() * kLength);
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(Get32(out, 384 + i * kLength + 14), want[i]) << "record " << i;
    }
    EXPECT_EQ(result.MeasurementCount, 6u);
    EXPECT_EQ(result.checksum_errors, checksum ? 4 : 0);
    EXPECT_EQ(result.LastCells, 4);
  }
}

// A missing block leaves the next block where it would have begun: the
// missing block's bytes in the header are those read in its place, and the
// next block is read again from there.
TEST_F(ProfileFileTest, RecordingsWithoutHardwareOrHeadBlock) {
  RecordingSpec s;
  s.head_text = "WQ3456789";  // "W" makes family 3 even without a serial
  s.head_flags = 0x0103;
  s.hardware_word18 = 0;
  s.profiles = 2;
  const rec::Recording full = Build(s);
  const std::string path = "/data/run.hbx";
  const std::string hardware = "Invalid or missing hardware configuration in\r" + path;
  const std::string head = "Invalid or missing head configuration in\r" + path;
  struct Case {
    const char* name;
    bool has_hardware, has_head;
    std::vector<std::string> messages;
    Bytes serial;             // header block A bytes 13 to 22: "hardware" bytes 4 to 13
    std::uint8_t hardware18;  // its byte 29: bit 0 of "hardware" byte 18
    std::uint8_t head4;       // its bytes 28 and 31: bits 1 and 0 of "head" byte 4
    std::uint64_t fnv;
  };
  const Case cases[] = {
      // The head block's flags 0x0103 and frequency 2000 (0x07D0), then its
      // text "WQ3456789" from byte 10: byte 18 is the '9'.
      {"no hardware block",
       false,
       true,
       {hardware},
       Bytes{0x03, 0x01, 0xD0, 0x07, 0, 0, 'W', 'Q', '3', '4'},
       '9',
       0x03,
       0x80A0E02F81FEEFFFu},
      {"no head block", true, false, {head}, Text("KTD9876543"), 0, 0, 0x682D561E5E2404C9u},
      // Both read from the setup block, whose byte 18 is its beam count, 3.
      {"neither", false, false, {hardware, head}, Bytes(10, 0), 3, 0, 0x41DDE2C1919AB607u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    job.CurrentPath = path;
    rec::Recording r = full;
    if (!c.has_hardware) r.hardware.clear();
    if (!c.has_head) r.head.clear();

    const Bytes out = Convert(r.Assemble());

    EXPECT_EQ(BlockMessages(), c.messages);
    EXPECT_HASH(out, c.fnv);
    ASSERT_EQ(out.size(), 384u + 2 * 322);
    EXPECT_EQ(Bytes(out.begin() + 13, out.begin() + 23), c.serial);
    EXPECT_EQ(Bytes(out.begin() + 384 + 4, out.begin() + 384 + 14), c.serial);
    EXPECT_EQ(out[28], (c.head4 >> 1) & 1);
    EXPECT_EQ(out[29], c.hardware18 & 1);
    EXPECT_EQ(out[31], c.head4 & 1);
  }
}

// A block with the right framing but a wrong checksum draws no message; the
// model then loads zeros in its place while the copied header bytes are the
// ones read. A rejected setup block leaves the model without cells.
TEST_F(ProfileFileTest, BlocksTheStoreRejects) {
  const std::uint64_t fnv[] = {0x3471710D86114C21u, 0x687DA662EF9553CEu, 0x42818D8B4B889844u};
  for (const int broken : {0, 1, 2}) {
    SCOPED_TRACE("broken block " + std::to_string(broken));
    Fresh();
    RecordingSpec s;
    s.head_flags = 0x0003;
    s.hardware_word18 = 1;
    s.setup_words = SettingWords(1, 1, 0);
    s.profiles = 2;
    rec::Recording r = Build(s);
    rec::BreakChecksum(broken == 0 ? r.hardware : broken == 1 ? r.head : r.setup);

    const Bytes out = Convert(r.Assemble());

    EXPECT_EQ(BlockMessages(), std::vector<std::string>{});
    EXPECT_HASH(out, fnv[broken]);
    // Copied straight from the blocks as read: serial, head bits 0 and 1,
    // hardware bit 0, the setup's first header bytes.
    ASSERT_GE(out.size(), 384u);
    EXPECT_EQ(Bytes(out.begin() + 13, out.begin() + 23), Text("KTD9876543"));
    EXPECT_EQ(out[28], 1);
    EXPECT_EQ(out[29], 1);
    EXPECT_EQ(out[31], 1);
    EXPECT_EQ(Bytes(out.begin() + 128 + 47, out.begin() + 128 + 53),
              (Bytes{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}));
    // A rejected setup block leaves the model, and so the layout, without cells.
    const std::uint16_t cells = broken == 2 ? 0 : 20;
    EXPECT_EQ(WordAt(out, 128 + 18), cells);
    EXPECT_EQ(out.size(), 384u + 2 * (82 + 12 * std::size_t{cells}));
    EXPECT_EQ(result.LastCells, 20);
  }
}

TEST_F(ProfileFileTest, NothingIsWrittenWithoutAConvertedProfile) {
  const rec::Recording full = Build(RecordingSpec{});
  const std::string path = "/data/run.hbx";
  const std::string hardware = "Invalid or missing hardware configuration in\r" + path;
  const std::string head = "Invalid or missing head configuration in\r" + path;
  const std::string setup = "Invalid or missing configuration header in\r" + path;
  rec::Recording only_fixed = full;
  only_fixed.records = {rec::FixedRecord(0x30, 1), rec::FixedRecord(0x31, 2),
                        rec::FixedRecord(0x36, 3), rec::FixedRecord(0x31, 4)};
  const Bytes whole = full.Assemble();
  struct Case {
    const char* name;
    Bytes recording;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"ends inside the setup block",
       Bytes(whole.begin(), whole.begin() + 48 + 224 + 300),
       {setup}},
      {"ends inside the head block",
       Bytes(whole.begin(), whole.begin() + 48 + 100),
       {head, setup, setup}},
      {"empty", {}, {hardware, hardware, head, head, setup, setup}},
      {"configuration only", Bytes(whole.begin(), whole.begin() + 784), {}},
      {"only short and 60-byte records", only_fixed.Assemble(), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    job.CurrentPath = path;

    EXPECT_EQ(Convert(c.recording), Bytes{});
    EXPECT_EQ(BlockMessages(), c.messages);
    EXPECT_EQ(result.MeasurementCount, 0u);
    EXPECT_EQ(result.checksum_errors, 0);
  }
}

// Takes bytes up to a capacity, then fewer than asked.

// A short write ends the conversion of the recording where it happened and
// is reported; the record being written still counts as a measurement.
TEST_F(ProfileFileTest, ShortWriteEndsTheRecording) {
  RecordingSpec s;
  s.profiles = 4;
  const rec::Recording r = Build(s);
  const Bytes recording = r.Assemble();
  Fresh();
  const Bytes whole = Convert(recording);
  EXPECT_HASH(whole, 0xD43E6896AFB8A97Fu);
  ASSERT_EQ(whole.size(), 384u + 4 * 322);
  struct Case {
    std::size_t capacity;
    std::uint32_t measurements;
  };
  const Case cases[] = {{0, 0}, {74, 0}, {384, 1}, {384 + 322 + 100, 2}, {384 + 322 + 320, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE("capacity " + std::to_string(c.capacity));
    Fresh();
    job.OutputPath = "/out/run.adp";
    job.LastBeams = 9;
    job.LastCells = 99;
    Bytes prefix = whole;
    prefix.resize(c.capacity);
    MemorySource in(recording);
    MemorySink out(c.capacity);

    ConvertInto(in, out, 3);

    EXPECT_EQ(out.Bytes(), prefix);
    EXPECT_EQ(result.MeasurementCount, c.measurements);
    EXPECT_EQ(BlockMessages(), std::vector<std::string>{"Unable to write:\r/out/run.adp"});
    EXPECT_EQ(result.LastBeams, 9);
    EXPECT_EQ(result.LastCells, 99);
  }
}

// A wrapped length can admit a record shorter than the fields the
// conversion reads: they read as 0 past the record, its checksum included.
TEST_F(ProfileFileTest, RecordShorterThanItsFields) {
  Fresh();
  RecordingSpec s;
  s.beams = 65534;
  s.cells = 21846;
  s.profiles = 2;
  const rec::Recording r = Build(s);
  ASSERT_EQ(r.records[0].size(), 28u);

  const Bytes out = Convert(r.Assemble());

  EXPECT_HASH(out, 0x6E7B8ECDA432F3F3u);
  EXPECT_EQ(result.MeasurementCount, 2u);
  // Three beams of 21846 cells: the record layout is as long as the
  // beams and cells make it, every array byte read past the record is 0.
  const std::size_t length = 80 + 4 * 3 * std::size_t{21846} + 2;
  ASSERT_EQ(out.size(), 384 + 2 * length);
  EXPECT_EQ(WordAt(out, 128 + 18), 21846);
  for (const std::size_t at : {std::size_t{384}, 384 + length}) {
    EXPECT_EQ(WordAt(out, at + 31), 21846);
    // Input bytes 26 and 27 are the checksum word; 28 and 29 lie past the record.
    EXPECT_EQ(WordAt(out, at + 47), 0);
    EXPECT_TRUE(std::all_of(out.begin() + static_cast<long>(at + 80),
                            out.begin() + static_cast<long>(at + length - 2),
                            [](std::uint8_t b) { return b == 0; }));
  }
}

}  // namespace
}  // namespace velmora
