#include "model/message_catalogue.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

// The conversions of a text's format specifiers, in order ("%%" skipped).
std::string Conversions(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    std::size_t j = i + 1;
    if (j < text.size() && text[j] == '%') {
      i = j;
      continue;
    }
    while (j < text.size() &&
           std::string_view("-+ #0123456789.").find(text[j]) != std::string_view::npos) {
      ++j;
    }
    if (j < text.size()) out += text[j];
    i = j;
  }
  return out;
}

TEST(MessageCatalogue, EveryIdOfBothRangesHasATextAndNoOtherIdHasOne) {
  for (std::int32_t id = 2104; id <= 2131; ++id) {
    EXPECT_FALSE(MessageText(id).empty()) << id;
  }
  for (std::int32_t id = 2308; id <= 2335; ++id) {
    EXPECT_FALSE(MessageText(id).empty()) << id;
  }
  for (std::int32_t id : {0, -1, 101, 2103, 2132, 2307, 2336}) {
    EXPECT_TRUE(MessageText(id).empty()) << id;
  }
}

// A specifier of the wrong type prints garbage; a missing one drops a bound.
TEST(MessageCatalogue, SpecifiersTakeTheArgumentsTheChecksPass) {
  const struct {
    std::int32_t id;
    const char* conversions;  // g: a double, d: a 32-bit integer
  } cases[] = {
      {2109, "g"},  {2111, "g"},  {2112, "gg"},  {2113, "gg"}, {2114, "g"},
      {2116, "gg"}, {2117, "gg"}, {2128, "ddd"}, {2130, "g"},  {2309, "g"},
      {2311, "dd"}, {2315, "gg"}, {2316, "gg"},  {2317, "gg"}, {2318, "d"},
      {2319, "d"},  {2320, "d"},  {2321, "g"},   {2335, "dd"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Conversions(MessageText(c.id)), c.conversions) << c.id;
  }
  // Texts used without arguments must not expect any.
  for (std::int32_t id : {2104, 2105, 2106, 2107, 2108, 2110, 2115, 2120, 2121, 2122, 2123,
                          2126, 2127, 2308, 2314, 2322, 2327, 2118, 2131, 2310, 2334}) {
    EXPECT_EQ(Conversions(MessageText(id)), "") << id;
  }
}

TEST(MessageCatalogue, HeadsEndTheirLineSoThatTheNextPieceStartsANewOne) {
  for (std::int32_t id : {2104, 2109, 2111, 2114, 2122, 2130, 2309, 2322}) {
    const std::string_view text = MessageText(id);
    ASSERT_FALSE(text.empty()) << id;
    EXPECT_EQ(text.back(), '\r') << id;
  }
}

TEST(ComposeMessage, AppendsEachIdsTextThenItsTextArgumentSkippingIdZero) {
  const std::string heading(MessageText(2104));
  const std::string tail(MessageText(2110));
  EXPECT_EQ(ComposeMessage(2104), heading);
  EXPECT_EQ(ComposeMessage(0, "a", 2104, "b", 0, std::nullopt, 2110, "c"),
            "a" + heading + "b" + tail + "c");
  // An id without a text contributes nothing, its text argument still counts.
  EXPECT_EQ(ComposeMessage(2103, "x", 9999, std::nullopt, 2110), "x" + tail);
  EXPECT_EQ(ComposeMessage(0), "");
  // An empty text argument is present but adds nothing.
  EXPECT_EQ(ComposeMessage(0, "", 2104), heading);
}

TEST(FormatMessage, FormatsTheTextOfTheIdWithTypedArguments) {
  EXPECT_EQ(FormatMessage(2112, {0.35, 5.0}),
            "The blanking distance is outside its allowed range of 0.35 m to 5 m.");
  EXPECT_EQ(FormatMessage(2335, {std::int32_t{2}, std::int32_t{120}}),
            "The secondary burst is longer than its own interval of 2 minutes (120 seconds).");
  EXPECT_EQ(FormatMessage(2132, {1.0}), "");
}

}  // namespace
}  // namespace velmora
