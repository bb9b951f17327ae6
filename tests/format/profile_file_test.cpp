// The bytes of converted profile files. The expected files are built here,
// field by field, from the layout of the format, and compared with what the
// conversion writes; only the nine deployment values come from a model
// loaded the way the conversion loads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "config/instrument_config.h"
#include "convert/converter.h"
#include "format/profile_file_format.h"
#include "model/deployment_model.h"
#include "model/rounding.h"
#include "platform/byte_stream.h"
#include "platform/clock.h"
#include "platform/ole_date.h"
#include "platform/prompt.h"
#include "recording_builder.h"
#include "test_support.h"

namespace velmora {
namespace {

using rec::Bytes;
using RecordingPrompt = test::ScriptedPrompt;

// --- Reading input bytes; a short record reads 0 past its end -------------

std::uint8_t At(const Bytes& b, std::size_t i) {
  return i < b.size() ? b[i] : 0;
}
std::uint16_t WordAt(const Bytes& b, std::size_t i) {
  return static_cast<std::uint16_t>(At(b, i) | (At(b, i + 1) << 8));
}

void Put16(Bytes& out, std::size_t offset, std::uint16_t v) {
  out[offset] = static_cast<std::uint8_t>(v & 0xFF);
  out[offset + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(Bytes& out, std::size_t offset, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) out[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t Get32(const Bytes& b, std::size_t offset) {
  return static_cast<std::uint32_t>(WordAt(b, offset)) |
         (static_cast<std::uint32_t>(WordAt(b, offset + 2)) << 16);
}

std::uint8_t Bcd(std::uint8_t v) {
  return static_cast<std::uint8_t>(v >= 0x99 ? 99 : (v >> 4) * 10 + (v & 0x0F));
}

// The eight date bytes: year, day, month, minute, hour, 0, second.
void PutDateTime(Bytes& out, std::size_t offset, const Bytes& from, std::size_t stamp) {
  const int year = Bcd(At(from, stamp + 4));
  Put16(out, offset, static_cast<std::uint16_t>(year < 90 ? 2000 + year : 1900 + year));
  out[offset + 2] = Bcd(At(from, stamp + 2));
  out[offset + 3] = Bcd(At(from, stamp + 5));
  out[offset + 4] = Bcd(At(from, stamp + 0));
  out[offset + 5] = Bcd(At(from, stamp + 3));
  out[offset + 6] = 0;
  out[offset + 7] = Bcd(At(from, stamp + 1));
}

std::uint16_t Checksum(const Bytes& b, std::size_t n) {
  std::uint32_t sum = 0xA596;
  for (std::size_t i = 0; i < n; ++i) sum += b[i];
  return static_cast<std::uint16_t>(sum & 0xFFFF);
}

std::uint16_t VerticalCentimetres(double along_beam_m) {
  return static_cast<std::uint16_t>(
      static_cast<std::uint32_t>(RoundHalfAwayToInt(BeamToVertical(along_beam_m) * 100.0)) &
      0xFFFF);
}

// --- The expected file -----------------------------------------------------

// The three configuration blocks as the conversion reads them from the
// start of the file (a missing block leaves the next one's bytes in its place).
struct RawBlocks {
  Bytes hardware, head, setup;
};

// The model fields that the headers carry.
struct ModelValues {
  std::uint16_t cells = 0;
  double cell_size = 0.0;
  double blanking = 0.0;
  std::int32_t mode_flag0 = 0;
  std::uint16_t averaging = 0;
  std::uint16_t measurement = 0;
  std::int32_t option_flag3_clear = 0;
  std::int16_t pings = 0;
  std::int32_t mode_word = 0;
};

ModelValues ModelFor(const RawBlocks& raw) {
  InstrumentConfig config;
  Bytes hardware = raw.hardware, head = raw.head, setup = raw.setup;
  hardware.resize(kHardwareBlockSize);
  head.resize(kHeadBlockSize);
  setup.resize(kSetupBlockSize);
  config.StoreHardwareBlock(hardware.data());
  config.StoreHeadBlock(head.data());
  config.StoreSetupBlock(setup.data());
  DeploymentModel model;
  model.ImportConfiguration(config, 1);
  return {static_cast<std::uint16_t>(model.CellCount),
          model.CellSize,
          model.BlankingDistance,
          model.ModeFlag0,
          model.AveragingInterval,
          model.MeasurementInterval,
          model.OptionFlag3Clear,
          model.PingCount,
          model.ModeWord};
}

class ExpectedFile {
 public:
  ExpectedFile(RawBlocks raw, int file_type, bool down)
      : raw_(std::move(raw)), model_(ModelFor(raw_)), file_type_(file_type), down_(down) {
    braw_ = WordAt(raw_.setup, 18);
    cs_ = WordAt(raw_.setup, 34);
    beams_ = static_cast<std::uint8_t>(std::min<std::uint16_t>(braw_, 3));
  }

  const ModelValues& model() const { return model_; }
  std::size_t RecordLength() const { return 80 + 4 * std::size_t{beams_} * model_.cells + 2; }

  Bytes Headers() const {
    Bytes out = HeaderA();
    const Bytes b = HeaderB(), c = HeaderC();
    out.insert(out.end(), b.begin(), b.end());
    out.insert(out.end(), c.begin(), c.end());
    return out;
  }

  Bytes HeaderA() const {
    Bytes a(64, 0);
    a[0] = 0x10;
    a[1] = 1;
    Put16(a, 2, 64);
    PutDateTime(a, 4, raw_.setup, 48);
    for (std::size_t i = 0; i < 10; ++i) a[13 + i] = At(raw_.hardware, 4 + i);
    a[23] = 1;
    a[24] = beams_;
    a[25] = 1;
    a[27] = down_ ? 0 : 1;
    a[28] = (At(raw_.head, 4) >> 1) & 1;
    a[29] = At(raw_.hardware, 18) & 1;
    a[30] = 1;
    a[31] = (file_type_ == 2 && braw_ == 4) ? 1 : (At(raw_.head, 4) & 1);
    for (std::size_t i = 0; i < 9; ++i) {
      std::uint16_t v = WordAt(raw_.head, 30 + 2 * i);
      if (down_ && i >= 3) v = static_cast<std::uint16_t>(0x10000u - v);
      Put16(a, 34 + 2 * i, v);
    }
    return a;
  }

  Bytes HeaderB() const {
    Bytes b(64, 0);
    b[0] = 0x11;
    b[1] = 1;
    Put16(b, 2, 64);
    PutDateTime(b, 4, raw_.setup, 48);
    return b;
  }

  Bytes HeaderC() const {
    Bytes c(256, 0);
    c[0] = 0x12;
    c[1] = 1;
    Put16(c, 2, 256);
    PutDateTime(c, 4, raw_.setup, 48);
    Put16(c, 18, model_.cells);
    Put16(c, 20, VerticalCentimetres(model_.cell_size));
    Put16(c, 22, VerticalCentimetres(model_.blanking * 0.01));
    c[28] = model_.mode_flag0 != 1 ? 1 : 0;
    Put16(c, 29, model_.averaging);
    Put16(c, 31, model_.measurement);
    Put16(c, 35, static_cast<std::uint16_t>(model_.option_flag3_clear & 0xFFFF));
    Put16(c, 39, static_cast<std::uint16_t>(model_.pings));
    c[41] = model_.mode_word == 0 ? 2 : model_.mode_word == 1 ? 1 : 0;
    c[44] = 1;
    c[46] = 1;
    for (std::size_t i = 0; i < 6; ++i) c[47 + i] = At(raw_.setup, 40 + i);
    PutDateTime(c, 56, raw_.setup, 48);
    for (std::size_t i = 0; i < 180; ++i) c[64 + i] = At(raw_.setup, 256 + i);
    return c;
  }

  Bytes Record(const Bytes& in, std::uint32_t number) const {
    const Bytes c = HeaderC();
    const std::size_t beams = beams_, cells = model_.cells, n = beams * cells;
    Bytes r(RecordLength(), 0);
    r[0] = 0xA5;
    r[1] = 0x10;
    Put16(r, 2, 80);
    for (std::size_t i = 0; i < 10; ++i) r[4 + i] = At(raw_.hardware, 4 + i);
    Put32(r, 14, number);
    PutDateTime(r, 18, in, 4);
    r[26] = beams_;
    r[27] = 1;
    r[28] = down_ ? 0 : 1;
    r[29] = c[28];
    r[30] = c[41];
    const std::pair<std::size_t, std::size_t> copied[] = {
        {31, 18}, {33, 20}, {35, 22}, {37, 29}, {39, 39}};  // record offset, header C offset
    for (const auto& [to, from] : copied) {
      r[to] = c[from];
      r[to + 1] = c[from + 1];
    }
    Put16(r, 41, WordAt(in, 18));
    Put16(r, 43, WordAt(in, 20));
    Put16(r, 45, WordAt(in, 22));
    Put16(r, 47, WordAt(in, 28));
    const std::uint8_t id = At(in, 1);
    const std::uint32_t v = id == 0x28 ? WordAt(in, 26) : At(in, 24) * 65536u + WordAt(in, 26);
    Put32(r, 49, static_cast<std::uint32_t>(static_cast<std::int32_t>(v * 0.1)));
    Put16(r, 58, WordAt(in, 16));

    const std::size_t first = id == 0x2A ? 54 : (id == 0x20 || id == 0x24) ? 118 : 30;
    const std::size_t braw = braw_, cs = cs_;
    const int divisor = (id == 0x2A && (At(raw_.setup, 58) & 0x10) != 0) ? 10 : 1;
    for (std::size_t b = 0; b < beams; ++b) {
      for (std::size_t cell = 0; cell < std::min(cells, cs); ++cell) {
        const std::size_t i = cell * beams + b;
        const auto velocity = static_cast<std::int16_t>(WordAt(in, first + 2 * cs * b + 2 * cell));
        Put16(r, 80 + 2 * i, static_cast<std::uint16_t>(velocity / divisor));
        if (id == 0x2A) r[80 + 2 * n + i] = At(in, first + 3 * braw * cs + cs * b + cell);
        r[80 + 3 * n + i] = At(in, first + 2 * braw * cs + cs * b + cell);
      }
    }
    Put16(r, 80 + 4 * n, Checksum(r, 80 + 4 * n));
    return r;
  }

  // Headers, then the given profile records with their profile numbers.
  Bytes File(const std::vector<std::pair<Bytes, std::uint32_t>>& profiles) const {
    if (profiles.empty()) return {};
    Bytes out = Headers();
    for (const auto& [record, number] : profiles) {
      const Bytes r = Record(record, number);
      out.insert(out.end(), r.begin(), r.end());
    }
    return out;
  }

 private:
  RawBlocks raw_;
  ModelValues model_;
  int file_type_;
  bool down_;
  std::uint16_t braw_ = 0, cs_ = 0;
  std::uint8_t beams_ = 0;
};

// Names the first differing byte by its block or record.
::testing::AssertionResult SameBytes(const Bytes& actual, const Bytes& expected,
                                     std::size_t record_length, bool headers = true) {
  if (actual == expected) return ::testing::AssertionSuccess();
  std::size_t i = 0;
  while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) ++i;
  auto failure = ::testing::AssertionFailure();
  failure << "sizes " << actual.size() << " and " << expected.size()
          << " (actual, expected); first difference at byte " << i;
  const std::size_t records_from = headers ? 384 : 0;
  if (headers && i < 64)
    failure << " (header block A byte " << i << ")";
  else if (headers && i < 128)
    failure << " (header block B byte " << i - 64 << ")";
  else if (headers && i < 384)
    failure << " (header block C byte " << i - 128 << ")";
  else if (record_length > 0)
    failure << " (record " << (i - records_from) / record_length << " byte "
            << (i - records_from) % record_length << ")";
  if (i < actual.size() && i < expected.size())
    failure << ": " << int{actual[i]} << " instead of " << int{expected[i]};
  return failure;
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

RawBlocks RawOf(const rec::Recording& r) {
  return {r.hardware, r.head, r.setup};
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
    clock_ = std::make_unique<ScopedClock>(now);
  }

  // A fresh converter for each case of a table: counters start over.
  Converter& Fresh() {
    prompt.messages.clear();
    converter_ = std::make_unique<Converter>(prompt);
    return *converter_;
  }

  Bytes Convert(const Bytes& recording, int file_type = 3) {
    MemorySource in(recording);
    MemorySink out;
    converter_->ConvertFile(in, out, file_type);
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
  ScopedPrompt scoped_{prompt};
  std::unique_ptr<ScopedClock> clock_;
  std::unique_ptr<Converter> converter_;
};

TEST(OutputChecksum, StartsAt0xA596AndAddsBytes) {
  EXPECT_EQ(OutputChecksum(nullptr, 0), 0xA596);
  const std::uint8_t abc[] = {0x61, 0x62, 0x63};
  EXPECT_EQ(OutputChecksum(abc, 3), 0xA6BC);
  // The sum wraps at 65536.
  const Bytes ff(0x5A6A, 0xFF);
  EXPECT_EQ(OutputChecksum(ff.data(), ff.size()),
            static_cast<std::uint16_t>(0xA596 + 0x5A6A * 0xFF));
}

struct FamilyCase {
  const char* name;
  RecordingSpec recording;
  int checksum;
  int down;
  int file_type;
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
    cases.push_back({"family 2, short header", s, 1, 0, 3});
  }
  {
    RecordingSpec s = make(1, 3, 10, 0x20);
    s.head_flags = 0x0003;
    s.hardware_word18 = 0x0001;
    s.matrix = {-32768, 32767, -1, -32768, 32767, -1, 0, 1, -2};
    s.setup_words = SettingWords(1, 1, 8);
    cases.push_back({"family 1, long header, down", s, 1, 1, 5});
  }
  {
    RecordingSpec s = make(6, 2, 8, 0x24);
    s.head_flags = 0x0002;
    s.setup_words = SettingWords(2, 0, 8);
    cases.push_back({"family 6, long header alt, no checksum control", s, 0, 0, 2});
  }
  {
    RecordingSpec s = make(3, 3, 5, 0x28);
    s.head_flags = 0x0001;
    s.setup_words = SettingWords(1, 0, 0);
    cases.push_back({"family 3, short header alt, down", s, 1, 1, 3});
  }
  {
    RecordingSpec s = make(5, 3, 4, 0x2A);
    s.setup_words = SettingWords(0, 1, 0);
    cases.push_back({"family 5, two byte arrays", s, 1, 0, 3});
  }
  {
    // Time stamp bytes are decoded without any range check.
    RecordingSpec s = make(0, 1, 6, 0x21);
    s.start = {0x3F, 0x99, 0xA0, 0x24, 0x89, 0x13};
    s.setup_words = SettingWords(3, 0, 0);
    cases.push_back({"family 0, odd start time", s, 1, 1, 2});
  }
  {
    RecordingSpec s = make(2, 3, 200, 0x20);
    s.profiles = 2;
    s.start = rec::ToBcd(1995, 12, 31, 23, 59, 58);
    cases.push_back({"records longer than 2 KiB", s, 1, 0, 3});
  }

  for (const FamilyCase& c : cases) {
    SCOPED_TRACE(c.name);
    Converter& converter = Fresh();
    converter.ChecksumControl = c.checksum;
    converter.DownOrientation = c.down;
    converter.MeasurementCount = 41;  // profile numbers run on from earlier recordings
    const rec::Recording r = Build(c.recording);
    const ExpectedFile expected(RawOf(r), c.file_type, c.down != 0);
    std::vector<std::pair<Bytes, std::uint32_t>> profiles;
    for (std::size_t i = 0; i < r.records.size(); ++i)
      profiles.emplace_back(r.records[i], static_cast<std::uint32_t>(41 + i));

    const Bytes out = Convert(r.Assemble(), c.file_type);

    EXPECT_TRUE(SameBytes(out, expected.File(profiles), expected.RecordLength()));
    EXPECT_EQ(converter.MeasurementCount, 41u + r.records.size());
    EXPECT_EQ(converter.ChecksumErrorCount, 0);
    EXPECT_EQ(converter.LastBeams, std::min<int>(c.recording.beams, 3));
    EXPECT_EQ(converter.LastCells, c.recording.cells);
    EXPECT_EQ(BlockMessages(), std::vector<std::string>{});
  }
}

TEST_F(ProfileFileTest, HeaderFieldsThatComeStraightFromTheBlocks) {
  Converter& converter = Fresh();
  RecordingSpec s;
  s.head_flags = 0x0002;
  s.hardware_word18 = 0x0003;
  s.matrix = {1, 2, 3, 4, -5, -32768, 7, 8, 9};
  s.start = rec::ToBcd(2031, 7, 15, 13, 45, 59);
  s.profiles = 1;
  converter.DownOrientation = 1;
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
    const ExpectedFile expected(RawOf(r), 3, false);
    ASSERT_EQ(expected.model().cells, 3);

    const Bytes out = Convert(r.Assemble());

    EXPECT_TRUE(SameBytes(out, expected.File({{record, 0}}), expected.RecordLength()));
    ASSERT_EQ(out.size(), 384u + 80 + 12 + 2);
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
        Converter& converter = Fresh();
        RecordingSpec s;
        s.family = 3;
        s.beams = s.head_beams = beams;
        s.cells = 5;
        s.id = id;
        s.profiles = 2;
        const rec::Recording r = Build(s);
        const ExpectedFile expected(RawOf(r), file_type, false);

        const Bytes out = Convert(r.Assemble(), file_type);

        EXPECT_TRUE(SameBytes(out, expected.File({{r.records[0], 0}, {r.records[1], 1}}),
                              expected.RecordLength()));
        ASSERT_EQ(out.size(), 384u + 2 * (80 + 60 + 2));
        EXPECT_EQ(out[24], 3);
        // Forced to 1 for file type 2 with exactly four beams; head bit 0 is 0.
        EXPECT_EQ(out[31], file_type == 2 && beams == 4 ? 1 : 0);
        EXPECT_EQ(out[384 + 26], 3);
        const std::size_t a = (id == 0x2A ? 54 : 30) + 2 * std::size_t{beams} * 5;
        EXPECT_EQ(out[384 + 80 + 45], r.records[0][a]);          // beam 1, cell 1
        EXPECT_EQ(out[384 + 80 + 45 + 1], r.records[0][a + 5]);  // beam 2, cell 1
        EXPECT_EQ(out[384 + 80 + 45 + 3], r.records[0][a + 1]);  // beam 1, cell 2
        EXPECT_EQ(converter.LastBeams, 3);
      }
    }
  }
}

TEST_F(ProfileFileTest, NoBeamsGiveRecordsOfHeaderAndChecksumOnly) {
  // The profile number is 32 bits unsigned and wraps.
  Fresh().MeasurementCount = 0xFFFFFFFF;
  RecordingSpec s;
  s.beams = s.head_beams = 0;
  s.cells = 7;
  s.profiles = 3;
  const rec::Recording r = Build(s);
  const ExpectedFile expected(RawOf(r), 3, false);

  const Bytes out = Convert(r.Assemble());

  EXPECT_TRUE(SameBytes(
      out, expected.File({{r.records[0], 0xFFFFFFFF}, {r.records[1], 0}, {r.records[2], 1}}), 82));
  EXPECT_EQ(out.size(), 384u + 3 * 82);
  if (out.size() > 24) {
    EXPECT_EQ(out[24], 0);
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
    const ExpectedFile expected(RawOf(r), 3, false);

    const Bytes out = Convert(r.Assemble());

    EXPECT_TRUE(SameBytes(out, expected.File({{record, 0}}), expected.RecordLength()));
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
  };
  const Case cases[] = {
      {"SQ4", 5, 0x21, 3},
      {"AQV", 5, 0x20, 1},
      {"SQ4", 2, 0x2A, 3},
      {"AAQ", 7, 0x28, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.head_text) + ", " + std::to_string(c.cells) + " cells");
    Converter& converter = Fresh();
    RecordingSpec s;
    s.family = 4;
    s.head_text = c.head_text;
    s.cells = c.cells;
    s.id = c.id;
    s.profiles = 2;
    const rec::Recording r = Build(s);
    const ExpectedFile expected(RawOf(r), 3, false);
    ASSERT_EQ(expected.model().cells, c.model_cells);

    const Bytes out = Convert(r.Assemble());

    EXPECT_TRUE(SameBytes(out, expected.File({{r.records[0], 0}, {r.records[1], 1}}),
                          expected.RecordLength()));
    EXPECT_EQ(out.size(), 384u + 2 * (80 + 4 * 3 * std::size_t{c.model_cells} + 2));
    if (out.size() > 384 + 33) {
      EXPECT_EQ(WordAt(out, 128 + 18), c.model_cells);
      EXPECT_EQ(WordAt(out, 384 + 31), c.model_cells);
    }
    EXPECT_EQ(converter.LastCells, c.cells);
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
    Converter& converter = Fresh();
    converter.ChecksumControl = checksum;
    const ExpectedFile expected(RawOf(r), 3, false);
    std::vector<std::pair<Bytes, std::uint32_t>> want;
    if (checksum) {
      want = {{p[0], 0}, {p[1], 1}, {p[3], 3}, {p[4], 4}, {p[6], 5}};
    } else {
      want = {{p[0], 0}, {p[1], 1}, {broken_profile, 2}, {p[3], 3}, {p[4], 4}, {p[6], 5}};
    }

    const Bytes out = Convert(recording);

    EXPECT_TRUE(SameBytes(out, expected.File(want), expected.RecordLength()));
    EXPECT_EQ(converter.MeasurementCount, 6u);
    EXPECT_EQ(converter.ChecksumErrorCount, checksum ? 4 : 0);
    EXPECT_EQ(converter.LastCells, 4);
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
  auto first = [](const Bytes& b, std::size_t n) {
    return Bytes(b.begin(), b.begin() + static_cast<long>(n));
  };
  struct Case {
    const char* name;
    bool has_hardware, has_head;
    RawBlocks raw;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"no hardware block", false, true, {first(full.head, 48), full.head, full.setup}, {hardware}},
      {"no head block", true, false, {full.hardware, first(full.setup, 224), full.setup}, {head}},
      {"neither",
       false,
       false,
       {first(full.setup, 48), first(full.setup, 224), full.setup},
       {hardware, head}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Converter& converter = Fresh();
    converter.CurrentPath = path;
    rec::Recording r = full;
    if (!c.has_hardware) r.hardware.clear();
    if (!c.has_head) r.head.clear();
    const ExpectedFile expected(c.raw, 3, false);

    const Bytes out = Convert(r.Assemble());

    EXPECT_EQ(BlockMessages(), c.messages);
    EXPECT_TRUE(SameBytes(out, expected.File({{r.records[0], 0}, {r.records[1], 1}}),
                          expected.RecordLength()));
  }
  // Bit 0 of head byte 18 (the '9') stands in for the hardware bit.
  Fresh();
  rec::Recording r = full;
  r.hardware.clear();
  const Bytes out = Convert(r.Assemble());
  ASSERT_GT(out.size(), 30u);
  EXPECT_EQ(out[29], 1);
}

// A block with the right framing but a wrong checksum draws no message; the
// model then loads zeros in its place while the copied header bytes are the
// ones read. A rejected setup block leaves the model without cells.
TEST_F(ProfileFileTest, BlocksTheStoreRejects) {
  for (const int broken : {0, 1, 2}) {
    SCOPED_TRACE("broken block " + std::to_string(broken));
    Converter& converter = Fresh();
    RecordingSpec s;
    s.head_flags = 0x0003;
    s.hardware_word18 = 1;
    s.setup_words = SettingWords(1, 1, 0);
    s.profiles = 2;
    rec::Recording r = Build(s);
    rec::BreakChecksum(broken == 0 ? r.hardware : broken == 1 ? r.head : r.setup);
    const ExpectedFile expected(RawOf(r), 3, false);
    if (broken == 2) {
      EXPECT_EQ(expected.model().cells, 0);
    }

    const Bytes out = Convert(r.Assemble());

    EXPECT_EQ(BlockMessages(), std::vector<std::string>{});
    EXPECT_TRUE(SameBytes(out, expected.File({{r.records[0], 0}, {r.records[1], 1}}),
                          expected.RecordLength()));
    EXPECT_EQ(converter.LastCells, 20);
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
    Converter& converter = Fresh();
    converter.CurrentPath = path;

    EXPECT_EQ(Convert(c.recording), Bytes{});
    EXPECT_EQ(BlockMessages(), c.messages);
    EXPECT_EQ(converter.MeasurementCount, 0u);
    EXPECT_EQ(converter.ChecksumErrorCount, 0);
  }
}

// Takes bytes up to a capacity, then fewer than asked.
class LimitedSink final : public ByteSink {
 public:
  explicit LimitedSink(std::size_t capacity) : capacity_(capacity) {}
  std::size_t Write(const std::uint8_t* src, std::size_t n) override {
    const std::size_t take = std::min(n, capacity_ - bytes.size());
    bytes.insert(bytes.end(), src, src + take);
    return take;
  }
  Bytes bytes;

 private:
  std::size_t capacity_;
};

// A short write ends the conversion of the recording where it happened and
// is reported; the record being written still counts as a measurement.
TEST_F(ProfileFileTest, ShortWriteEndsTheRecording) {
  RecordingSpec s;
  s.profiles = 4;
  const rec::Recording r = Build(s);
  const Bytes recording = r.Assemble();
  struct Case {
    std::size_t capacity;
    std::uint32_t measurements;
  };
  const Case cases[] = {{0, 0}, {74, 0}, {384, 1}, {384 + 322 + 100, 2}, {384 + 322 + 320, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE("capacity " + std::to_string(c.capacity));
    Converter& converter = Fresh();
    converter.OutputPath = "/out/run.adp";
    converter.LastBeams = 9;
    converter.LastCells = 99;
    const ExpectedFile expected(RawOf(r), 3, false);
    Bytes full =
        expected.File({{r.records[0], 0}, {r.records[1], 1}, {r.records[2], 2}, {r.records[3], 3}});
    full.resize(c.capacity);
    MemorySource in(recording);
    LimitedSink out(c.capacity);

    converter.ConvertFile(in, out, 3);

    EXPECT_TRUE(SameBytes(out.bytes, full, expected.RecordLength()));
    EXPECT_EQ(converter.MeasurementCount, c.measurements);
    EXPECT_EQ(BlockMessages(), std::vector<std::string>{"Unable to write:\r/out/run.adp"});
    EXPECT_EQ(converter.LastBeams, 9);
    EXPECT_EQ(converter.LastCells, 99);
  }
}

// A wrapped length can admit a record shorter than the fields the
// conversion reads: they read as 0 past the record, its checksum included.
TEST_F(ProfileFileTest, RecordShorterThanItsFields) {
  Converter& converter = Fresh();
  RecordingSpec s;
  s.beams = 65534;
  s.cells = 21846;
  s.profiles = 2;
  const rec::Recording r = Build(s);
  ASSERT_EQ(r.records[0].size(), 28u);
  const ExpectedFile expected(RawOf(r), 3, false);

  const Bytes out = Convert(r.Assemble());

  EXPECT_TRUE(SameBytes(out, expected.File({{r.records[0], 0}, {r.records[1], 1}}),
                        expected.RecordLength()));
  EXPECT_EQ(converter.MeasurementCount, 2u);
}

}  // namespace
}  // namespace velmora
