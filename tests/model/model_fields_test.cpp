// The one list of the model's fields: every field once, in declared order.
#include "model/model_fields.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/model_test_context.h"
#include "platform/ole_date.h"
#include "test_support.h"

namespace velmora {
namespace {

// Where one field lies inside a given model object. Reducing every field to plain numbers lets
// neighbours of different types be compared with simple arithmetic.
struct Place {
  std::uintptr_t at;
  std::size_t size;
  std::size_t alignment;
};

// The field holds a pointer to member in a variant, so the visit runs the lambda with that field's
// real type. The addresses are meaningful only relative to others taken from the same model, which
// must outlive the comparison.
Place PlaceOf(const DeploymentModel& m, const ModelField& field) {
  return std::visit(
      [&](auto member) {
        const auto& value = m.*member;
        // decltype(value) is a reference here; alignof and sizeof both look through it to the
        // field's own type.
        return Place{reinterpret_cast<std::uintptr_t>(&value), sizeof value,
                     alignof(decltype(value))};
      },
      field.member);
}

// Fields follow each other with nothing but padding between them, so a
// field left out of the list (or listed out of order, or twice) shows.
TEST(ModelFields, EveryFieldOnceInDeclaredOrder) {
  const DeploymentModel m(test::AnyContext());
  std::set<std::string> names;
  // Null until the first field has been measured, so the first field is compared with nothing.
  const Place* previous = nullptr;
  Place last{};
  for (const ModelField& field : ModelFields()) {
    SCOPED_TRACE(field.name);
    EXPECT_TRUE(names.insert(field.name).second) << "listed twice";
    const Place here = PlaceOf(m, field);
    if (previous != nullptr) {
      // This has to stop the test before the next check: the addresses are unsigned, and a field
      // starting below the previous end would make the subtraction wrap to a huge gap.
      ASSERT_GE(here.at, previous->at + previous->size) << "out of declared order";
      // Padding is smaller than the alignment of the field after it. A double at offset 8
      // following a field that ends at 2 leaves a gap of 6, below 8; an unlisted double between
      // them would push the next one to 16 and the gap to 14.
      EXPECT_LT(here.at - (previous->at + previous->size), here.alignment)
          << "a field left out before";
    }
    // Replaced only after the comparison above, because previous points at this same object.
    last = here;
    previous = &last;
  }
  ASSERT_NE(FindModelField("VerticalRanges"), nullptr);
  EXPECT_STREQ(FindModelField("VerticalRanges")->name, "VerticalRanges");
  // Names match with their exact case, so a lookup in lower case finds nothing.
  EXPECT_EQ(FindModelField("verticalranges"), nullptr);
  for (const char* date : {"ScheduleStartDate", "ScheduleEndDate", "DefaultsTime"}) {
    ASSERT_NE(FindModelField(date), nullptr);
    EXPECT_TRUE(FindModelField(date)->date) << date;
  }
  EXPECT_FALSE(FindModelField("DeploymentDays")->date);
}

// One assignment from text: accepted with the value the field then holds, or
// refused with what the field accepts (and the model untouched).
struct AssignCase {
  const char* field;
  const char* text;
  // Integers are given as std::int64_t whatever the width of the field, since that is how they are
  // read back. Refused rows leave this as {} and it is not looked at.
  ModelFieldValue value;  // when accepted
  // Null marks the row as accepted; the loop chooses its branch by this alone.
  const char* error;      // when refused
};

TEST(ModelFields, AssignmentsReadTheTextInTheFieldsType) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const char* const int16 = "expected an integer -32768 to 32767";
  const char* const uint16 = "expected an integer 0 to 65535";
  const char* const int32 = "expected an integer -2147483648 to 2147483647";
  const char* const number = "expected a number";
  const char* const date = "expected a number or a date and time YYYY-MM-DDTHH:MM:SS";
  const char* const ranges = "expected three numbers separated by commas";
  // The integer rows sit on both sides of each limit. Hexadecimal is read as a value and not as a
  // bit pattern: 0x7FFF is 32767 and fits CellCount, while 0x8000 is 32768 and is refused instead
  // of becoming -32768. Dates count days from 1899-12-30, with noon as .5.
  const AssignCase cases[] = {
      {"CellCount", "-32768", std::int64_t{-32768}, nullptr},
      {"CellCount", "0x7FFF", std::int64_t{32767}, nullptr},
      {"CellCount", "32768", {}, int16},
      {"CellCount", "0x8000", {}, int16},
      {"CellCount", "1.0", {}, int16},
      {"MeasurementInterval", "65535", std::int64_t{65535}, nullptr},
      {"MeasurementInterval", "0xffff", std::int64_t{65535}, nullptr},
      {"MeasurementInterval", "+7", std::int64_t{7}, nullptr},
      {"MeasurementInterval", "-1", {}, uint16},
      {"MeasurementInterval", "65536", {}, uint16},
      {"MeasurementInterval", "", {}, uint16},
      {"Family", "-2147483648", std::int64_t{-2147483648LL}, nullptr},
      {"Family", "010", std::int64_t{10}, nullptr},  // decimal, not octal
      {"Family", "2147483648", {}, int32},
      {"Family", "0x80000000", {}, int32},
      {"Family", " 2", {}, int32},
      {"Frequency", "2e6", 2000000.0, nullptr},
      {"Frequency", "-0", -0.0, nullptr},
      {"Frequency", "nan", nan, nullptr},
      {"Frequency", "-inf", -inf, nullptr},
      {"Frequency", "1e999", {}, number},
      {"Frequency", "2 MHz", {}, number},
      {"DeploymentDays", "2026-03-10T12:00:00", {}, number},  // no date field
      {"ScheduleStartDate", "46091.5", 46091.5, nullptr},
      {"ScheduleStartDate", "2026-03-10T12:00:00", 46091.5, nullptr},
      {"ScheduleStartDate", "1899-12-30T00:00:00", 0.0, nullptr},
      {"ScheduleEndDate", "2026-02-30T00:00:00", {}, date},
      {"DefaultsTime", "2026-03-10", {}, date},
      {"VerticalRanges", "1,2.5,-inf", std::array<double, 3>{1.0, 2.5, -inf}, nullptr},
      {"VerticalRanges", "1,2", {}, ranges},
      {"VerticalRanges", "1,2,3,4", {}, ranges},
      {"VerticalRanges", "1,,3", {}, ranges},
      {"VerticalRanges", "1, 2, 3", {}, ranges},
  };
  for (const AssignCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.field << "=" << c.text);
    DeploymentModel m(DeploymentModel::Zeroed{}, test::AnyContext());
    // A value other than zero, so that a refused text for Frequency which still reset the field,
    // or stored the 2 of "2 MHz", would show as a change.
    m.Frequency = 7.0;
    const DeploymentModel before = m;
    const std::optional<std::string> error = AssignModelField(m, c.field, c.text);
    // Dereferenced unchecked, so each row must name a field that is in the list.
    const ModelField& field = *FindModelField(c.field);
    if (c.error == nullptr) {
      ASSERT_FALSE(error) << *error;
      // An ordinary == would fail the nan row, as NaN never equals itself, and would let 0.0 pass
      // for -0.0.
      EXPECT_TRUE(SameFieldValue(ReadModelField(m, field), c.value));
      // Exactly one field may change, or none when the row assigns what the field already held, as
      // a date that reads as 0.0 does to a field at 0.0.
      EXPECT_EQ(ChangedFields(before, m).size(),
                SameFieldValue(c.value, ReadModelField(before, field)) ? 0u : 1u);
    } else {
      // The fallback text turns a wrongly accepted row into a readable mismatch.
      EXPECT_EQ(error.value_or("accepted"), c.error);
      EXPECT_TRUE(ChangedFields(before, m).empty());
    }
  }
  DeploymentModel m(DeploymentModel::Zeroed{}, test::AnyContext());
  EXPECT_EQ(AssignModelField(m, "cellcount", "1").value_or(""), "no model field of that name");
}

// Values read back with the width and signedness of their field.
TEST(ModelFields, ValuesKeepWidthSignednessAndBits) {
  DeploymentModel m(DeploymentModel::Zeroed{}, test::AnyContext());
  m.PingCount = -5;
  m.TimingWordA = 0xFFFF;
  m.ScheduleStartDate = -0.0;
  EXPECT_TRUE(SameFieldValue(ReadModelField(m, *FindModelField("PingCount")), std::int64_t{-5}));
  EXPECT_TRUE(
      SameFieldValue(ReadModelField(m, *FindModelField("TimingWordA")), std::int64_t{65535}));

  // Doubles compare by bits: -0.0 is a change from 0.0, a NaN is none from itself.
  DeploymentModel n = m;
  n.ScheduleStartDate = 0.0;
  n.Frequency = std::numeric_limits<double>::quiet_NaN();
  // Both models get the same NaN, which leaves the sign of the zero as their only difference.
  m.Frequency = n.Frequency;
  const std::vector<FieldChange> changes = ChangedFields(m, n);
  ASSERT_EQ(changes.size(), 1u);
  // A change names its field by index into ModelFields(), so that list's order gives the index its
  // meaning.
  EXPECT_STREQ(ModelFields()[changes[0].field].name, "ScheduleStartDate");
}

// Update keeps its verdict and what its checks corrected: the clamp of the
// averaging interval, not the words the update derives before its checks.
TEST(ModelFields, UpdateKeepsItsVerdictAndCorrections) {
  test::TestContext context(test::OleDateAt(2026, 3, 10, 8));
  DeploymentModel m(context.context);
  m.ApplyFamilyDefaults(3, 2, 2000000.0);
  // A clean start: whatever is reported further down comes from the Update call and not from the
  // defaults.
  EXPECT_EQ(m.LastVerdict(), 0);
  EXPECT_TRUE(m.LastCorrections().empty());

  m.SettingsImported = 1;
  m.AveragingInterval = 700;
  m.CellCount = 30;  // 15 m vertical, above the recommended 10 m
  EXPECT_EQ(m.Update(), 1);
  EXPECT_EQ(m.LastVerdict(), 1);
  // One entry only: CellCount draws the warning but is not altered. The assertion also guards the
  // indexing below.
  ASSERT_EQ(m.LastCorrections().size(), 1u);
  const FieldChange& c = m.LastCorrections()[0];
  EXPECT_STREQ(ModelFields()[c.field].name, "AveragingInterval");
  EXPECT_TRUE(SameFieldValue(c.before, std::int64_t{700}));
  EXPECT_TRUE(SameFieldValue(c.after, std::int64_t{600}));
  EXPECT_EQ(m.LastMessage(), ComposePieces(m.LastMessagePieces()));
  ASSERT_EQ(m.LastMessagePieces().size(), 2u);
  EXPECT_EQ(m.LastMessagePieces()[0].id, 2111);
}

// The message belongs to the model that was checked: another model's check
// leaves it, and a copy carries it.
TEST(ModelFields, EachModelKeepsItsOwnMessage) {
  test::TestContext context(test::OleDateAt(2026, 3, 10, 8));
  DeploymentModel warned(context.context);
  warned.ApplyFamilyDefaults(3, 2, 2000000.0);
  warned.SettingsImported = 1;
  warned.CellCount = 30;
  ASSERT_EQ(warned.Update(), 1);
  // Held as a separate string, so the later comparison is not made against the model's own
  // storage.
  const std::string message = warned.LastMessage();
  ASSERT_FALSE(message.empty());

  // Built on the same context as the first model, so a message kept in the context would be wiped
  // by this model's clean update.
  DeploymentModel other(context.context);
  other.ApplyFamilyDefaults(3, 2, 2000000.0);
  EXPECT_EQ(other.Update(), 0);
  EXPECT_EQ(other.LastMessage(), "");
  EXPECT_EQ(warned.LastMessage(), message);

  const DeploymentModel copy = warned;
  EXPECT_EQ(copy.LastMessage(), message);
  // The pieces must travel with the text, because the message is expected to equal what its pieces
  // compose.
  EXPECT_EQ(copy.LastMessagePieces().size(), warned.LastMessagePieces().size());
}

}  // namespace
}  // namespace velmora
