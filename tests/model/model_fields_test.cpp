// The one list of the model's fields: every field once, in declared order.
#include "model/model_fields.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "model/model_test_context.h"

namespace velmora {
namespace {

struct Place {
  std::uintptr_t at;
  std::size_t size;
  std::size_t alignment;
};

Place PlaceOf(const DeploymentModel& m, const ModelField& field) {
  return std::visit(
      [&](auto member) {
        const auto& value = m.*member;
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
  const Place* previous = nullptr;
  Place last{};
  for (const ModelField& field : ModelFields()) {
    SCOPED_TRACE(field.name);
    EXPECT_TRUE(names.insert(field.name).second) << "listed twice";
    const Place here = PlaceOf(m, field);
    if (previous != nullptr) {
      ASSERT_GE(here.at, previous->at + previous->size) << "out of declared order";
      EXPECT_LT(here.at - (previous->at + previous->size), here.alignment)
          << "a field left out before";
    }
    last = here;
    previous = &last;
  }
  ASSERT_NE(FindModelField("VerticalRanges"), nullptr);
  EXPECT_STREQ(FindModelField("VerticalRanges")->name, "VerticalRanges");
  EXPECT_EQ(FindModelField("verticalranges"), nullptr);
  for (const char* date : {"ScheduleStartDate", "ScheduleEndDate", "DefaultsTime"}) {
    ASSERT_NE(FindModelField(date), nullptr);
    EXPECT_TRUE(FindModelField(date)->date) << date;
  }
  EXPECT_FALSE(FindModelField("DeploymentDays")->date);
}

}  // namespace
}  // namespace velmora
