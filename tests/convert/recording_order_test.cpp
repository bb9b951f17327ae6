// The chronological order of recordings by the time of their first record,
// and the stable sort that puts up with a comparison that is no strict order.
#include "convert/recording_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/prompt.h"
#include "recording_builder.h"
#include "test_support.h"

namespace velmora {
namespace {

using rec::Bytes;

// A recording whose first data record has the given id and time stamp.
Bytes RecordingAt(const BcdDateTime& time, std::uint8_t first_id = 0x21) {
  // Made without profiles, so the record pushed next is the first one and stands at byte 784,
  // right after the configuration blocks.
  rec::Recording r = rec::MakeRecording(2, 3, 20, 0x21, 0);
  if (first_id == 0x31) {
    Bytes record = rec::FixedRecord(0x31, 1);
    std::copy(time.begin(), time.end(), record.begin() + 4);
    // Sealed only after the time stamp is copied in, so the seal is made over the final bytes.
    rec::Seal(record);
    r.records.push_back(record);
  } else {
    rec::ProfileSpec p;
    p.id = first_id;
    p.time = time;
    r.records.push_back(rec::ProfileRecord(p));
  }
  // A later profile of another time must not matter.
  rec::ProfileSpec later;
  // This second record is the same in each recording. If its time were used instead of the first,
  // the pairs would tie and Compare would give 1 where the tests expect -1.
  later.time = rec::ToBcd(1990, 1, 1, 0, 0, 0);
  r.records.push_back(rec::ProfileRecord(later));
  return r.Assemble();
}

// Each test gets its own folder and prompt, so files and messages do not carry over from one test
// to the next. Within a test, adding a name again replaces the file.
class RecordingOrderTest : public ::testing::Test {
 protected:
  std::string Add(const std::string& name, const Bytes& bytes) { return dir.Write(name, bytes); }
  // Gives -1 when a goes before b, 1 when it goes after or the times are equal, and 0 when the two
  // cannot be compared.
  std::int32_t Compare(const std::string& a, const std::string& b) {
    return CompareRecordings(a, b, prompt);
  }

  test::TempDir dir;
  // Collects messages until a test clears it.
  RecordingPrompt prompt;
};

TEST_F(RecordingOrderTest, EarlierFirstProfileGoesFirst) {
  struct Case {
    const char* name;
    BcdDateTime earlier, later;
    std::uint8_t id;
  };
  // The raw stamps hold minute, second, day, hour, year and month in that order, two decimal
  // digits a byte. The year has no century: 0x95 counts as 1995 and 0x89 as 2089, so 89 goes after
  // 95 although its number is smaller.
  const Case cases[] = {
      {"one minute apart", rec::ToBcd(2026, 3, 4, 10, 15, 0), rec::ToBcd(2026, 3, 4, 10, 16, 0),
       0x21},
      {"one second apart", rec::ToBcd(2026, 3, 4, 10, 15, 0), rec::ToBcd(2026, 3, 4, 10, 15, 1),
       0x20},
      {"across a century", rec::ToBcd(1995, 12, 31, 23, 59, 59), rec::ToBcd(2089, 1, 1, 0, 0, 0),
       0x24},
      {"year 89 after year 95",
       {0x00, 0x00, 0x01, 0x00, 0x95, 0x01},
       {0x00, 0x00, 0x01, 0x00, 0x89, 0x01},
       0x28},
      {"leap day before March", rec::ToBcd(2028, 2, 29, 0, 0, 0), rec::ToBcd(2028, 3, 1, 0, 0, 0),
       0x2A},
      // An invalid stamp counts as time zero, before every valid one.
      {"month 0x13", {0x00, 0x00, 0x01, 0x00, 0x26, 0x13}, rec::ToBcd(1990, 1, 1, 0, 0, 0), 0x21},
      {"hour 0x24", {0x00, 0x00, 0x01, 0x24, 0x26, 0x01}, rec::ToBcd(1990, 1, 1, 0, 0, 0), 0x21},
      {"30 February", {0x00, 0x00, 0x30, 0x00, 0x26, 0x02}, rec::ToBcd(1990, 1, 1, 0, 0, 0), 0x21},
      {"non-decimal minute",
       {0x5A, 0x00, 0x01, 0x00, 0x26, 0x01},
       rec::ToBcd(1990, 1, 1, 0, 0, 0),
       0x21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string earlier = Add("earlier.hbx", RecordingAt(c.earlier, c.id));
    const std::string later = Add("later.hbx", RecordingAt(c.later, c.id));

    EXPECT_EQ(Compare(earlier, later), -1);
    EXPECT_EQ(Compare(later, earlier), 1);
    // Starts in the wrong order, so the sort has to move something to pass.
    std::vector<std::string> paths = {later, earlier};
    SortChronologically(paths, prompt);
    EXPECT_EQ(paths, (std::vector<std::string>{earlier, later}));
    // The prompt is not cleared between cases, so this covers the whole loop so far. An invalid
    // time stamp is put first without a word to the user.
    EXPECT_TRUE(prompt.messages.empty());
  }
}

// A tie answers 1 whichever file is named first, and even for a file against itself, so 1 does not
// mean strictly later. A sort may therefore rely only on -1 to move an entry forward.
TEST_F(RecordingOrderTest, EqualTimesGoAfterBothWays) {
  const BcdDateTime t = rec::ToBcd(2026, 3, 4, 10, 15, 0);
  const std::string a = Add("a.hbx", RecordingAt(t));
  // Another record id with the same time: the id does not break the tie.
  const std::string b = Add("b.hbx", RecordingAt(t, 0x2A));
  EXPECT_EQ(Compare(a, b), 1);
  EXPECT_EQ(Compare(b, a), 1);
  EXPECT_EQ(Compare(a, a), 1);
  // Two invalid stamps are equal zero times.
  const std::string x = Add("x.hbx", RecordingAt({0, 0, 0, 0, 0, 0}));
  const std::string y = Add("y.hbx", RecordingAt({0x00, 0x00, 0x01, 0x00, 0x26, 0x13}));
  EXPECT_EQ(Compare(x, y), 1);
  EXPECT_EQ(Compare(y, x), 1);
}

// Every failure makes the pair equal (0); only a file that cannot be opened
// or read in full is reported, and once the first file has failed, for
// whatever reason, the second is not even opened.
TEST_F(RecordingOrderTest, RecordingsThatCannotBeCompared) {
  const Bytes good = RecordingAt(rec::ToBcd(2026, 3, 4, 10, 15, 0));
  const std::string ok = Add("ok.hbx", good);
  // The first record starts at 784 and 20 bytes of it are needed, 804 in all. 790 bytes end early
  // in the record, and 803 are a single byte short.
  const std::string short_file = Add("short.hbx", Bytes(good.begin(), good.begin() + 790));
  const std::string just_short = Add("just_short.hbx", Bytes(good.begin(), good.begin() + 803));
  const std::string missing = (dir.path() / "missing.hbx").string();
  Bytes no_sync = good;
  // Byte 784 is the first record's sync byte and 785 its id. Changing either leaves a file that
  // can be read in full but whose first record is not taken as a profile.
  no_sync[784] = 0xA4;
  Bytes other_id = good;
  other_id[785] = 0x22;
  const std::string first_60 =
      Add("first_60.hbx", RecordingAt(rec::ToBcd(2026, 3, 4, 10, 15, 0), 0x31));
  const std::string bad_sync = Add("bad_sync.hbx", no_sync);
  const std::string bad_id = Add("bad_id.hbx", other_id);

  struct Case {
    std::string path;
    // What one comparison reports; empty when the file was read but its first record has no usable
    // time.
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {short_file, {"Data missing in:\r" + short_file}},
      {just_short, {"Data missing in:\r" + just_short}},
      {missing, {"Unable to open:\r" + missing}},
      {dir.path().string(), {"Unable to open:\r" + dir.path().string()}},
      {first_60, {}},
      {bad_sync, {}},
      {bad_id, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    prompt.messages.clear();
    EXPECT_EQ(Compare(c.path, ok), 0);
    EXPECT_EQ(Compare(ok, c.path), 0);
    // The pair is compared in both directions, and each comparison reports the failing file anew,
    // so its messages are expected twice.
    std::vector<std::string> twice = c.messages;
    twice.insert(twice.end(), c.messages.begin(), c.messages.end());
    EXPECT_EQ(prompt.messages, twice);

    // The second file is missing and would add its own message if it were opened, so a list with
    // only the first file's messages shows that it was left alone.
    prompt.messages.clear();
    EXPECT_EQ(Compare(c.path, missing), 0);
    EXPECT_EQ(prompt.messages, c.messages);
  }
}

// The 804 bytes are all that is read: the first record may end there, and
// nothing in the configuration blocks is checked.
TEST_F(RecordingOrderTest, ReadsOnlyTheFirst804Bytes) {
  const Bytes early = RecordingAt(rec::ToBcd(2026, 3, 4, 10, 15, 0));
  Bytes cut(early.begin(), early.begin() + 804);
  // With the blocks all zero, the time can come only from the 20 bytes that remain of the first
  // record.
  std::fill(cut.begin(), cut.begin() + 784, std::uint8_t{0});
  const std::string a = Add("a.hbx", cut);
  const std::string b = Add("b.hbx", RecordingAt(rec::ToBcd(2026, 3, 4, 10, 16, 0)));
  EXPECT_EQ(Compare(a, b), -1);
  EXPECT_EQ(Compare(b, a), 1);
  EXPECT_TRUE(prompt.messages.empty());
}

// The digit in a name tells its time. The list a2, b1, c2, zero, d1 must become zero, b1, d1, a2,
// c2: b1 stays ahead of d1 and a2 ahead of c2, as they were given.
TEST_F(RecordingOrderTest, SortKeepsEqualRecordingsInTheirOrder) {
  const BcdDateTime t1 = rec::ToBcd(2026, 3, 4, 10, 15, 0);
  const BcdDateTime t2 = rec::ToBcd(2026, 3, 4, 11, 0, 0);
  const std::string a2 = Add("a2.hbx", RecordingAt(t2));
  const std::string b1 = Add("b1.hbx", RecordingAt(t1));
  const std::string c2 = Add("c2.hbx", RecordingAt(t2));
  const std::string d1 = Add("d1.hbx", RecordingAt(t1));
  const std::string zero = Add("zero.hbx", RecordingAt({0x00, 0x00, 0x01, 0x00, 0x26, 0x13}));
  std::vector<std::string> paths = {a2, b1, c2, zero, d1};
  SortChronologically(paths, prompt);
  EXPECT_EQ(paths, (std::vector<std::string>{zero, b1, d1, a2, c2}));
}

// An unreadable file compares as 0 with its neighbours on both sides, even when those differ from
// each other, so no single sorted order is defined. The test asks only that no path is lost or
// doubled.
TEST_F(RecordingOrderTest, SortWithUncomparableEntriesStaysAPermutation) {
  std::vector<std::string> paths;
  for (int i = 0; i < 12; ++i) {
    const std::string name = "r" + std::to_string(i) + ".hbx";
    // Entries 1, 5 and 9 are unreadable. The others run from minute 59 down to 4, latest first, so
    // the sort has work to do between the gaps.
    if (i % 4 == 1) {
      paths.push_back(Add(name, Bytes(100, 0xA5)));  // too short
    } else {
      paths.push_back(Add(name, RecordingAt(rec::ToBcd(2026, 3, 4, 10, 59 - 5 * i, 0))));
    }
  }
  std::vector<std::string> sorted = paths;
  SortChronologically(sorted, prompt);
  std::vector<std::string> a = paths, b = sorted;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  EXPECT_EQ(a, b);
  EXPECT_FALSE(prompt.messages.empty());
  // Searching backwards from position 0 can match only at the start, so this is a test for the
  // prefix. How many messages come is left open.
  for (const std::string& m : prompt.messages) EXPECT_EQ(m.rfind("Data missing in:\r", 0), 0u) << m;
}

// Entries that compare equal keep their order, whatever the size of the
// list; a comparison that answers "before" in both directions, or never,
// must not break the sort either.
TEST(SortStable, StableForTiesAndSafeForAnyComparison) {
  std::vector<std::string> entries;
  std::uint32_t state = 7;
  for (int i = 0; i < 64; ++i) {
    // One of five letters and then the index. Letters repeat, which gives ties, while the index
    // keeps the strings distinct so that a swap within a tie shows.
    entries.push_back(std::string(1, static_cast<char>('a' + rec::NextRandom(state) % 5)) +
                      std::to_string(i));
  }
  const auto by_letter = [](const std::string& x, const std::string& y) { return x[0] < y[0]; };
  for (const std::size_t n : {0u, 1u, 2u, 3u, 7u, 33u, 64u}) {
    SCOPED_TRACE(n);
    std::vector<std::string> mine(entries.begin(), entries.begin() + static_cast<long>(n));
    std::vector<std::string> reference = mine;
    SortStable(mine, by_letter);
    // The standard sort may serve as reference only here, because by_letter is a proper ordering;
    // with the comparisons further down its behaviour would be undefined.
    std::stable_sort(reference.begin(), reference.end(), by_letter);
    EXPECT_EQ(mine, reference);
  }

  const auto always = [](const std::string&, const std::string&) { return true; };
  const auto never = [](const std::string&, const std::string&) { return false; };
  std::uint32_t coin = 3;
  // The coin is held by reference, so its sequence goes on when the lambda is copied into a
  // std::function.
  const auto random = [&coin](const std::string&, const std::string&) {
    return rec::NextRandom(coin) % 2 == 0;
  };
  // If nothing is ever before anything else, all entries are ties, and a stable sort must leave
  // the list as it was.
  std::vector<std::string> unchanged = entries;
  SortStable(unchanged, never);
  EXPECT_EQ(unchanged, entries);
  // The two lambdas have different types; wrapping them in std::function lets one loop run over
  // both.
  for (const auto& odd : {std::function<bool(const std::string&, const std::string&)>(always),
                          std::function<bool(const std::string&, const std::string&)>(random)}) {
    std::vector<std::string> sorted = entries;
    SortStable(sorted, odd);
    std::vector<std::string> a = entries, b = sorted;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
  }
}

}  // namespace
}  // namespace velmora
