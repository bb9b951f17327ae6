// The figures of the readable model report: the precision of their field
// in the shortest form, and the values these settings leave undefined.
#include "model/model_report.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace velmora {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::string Undefined(const std::string& raw) {
  return "not defined by these settings (" + raw + ")";
}

TEST(ModelReport, FiguresWithThePrecisionOfTheirField) {
  enum Kind { kComputed, kRounded, kCount };
  const struct {
    Kind kind;
    double value;
    int decimals;
    const char* unit;
    std::string text;
  } cases[] = {
      // Rounded fields carry the last bit of their step's product.
      {kRounded, 0.30000000000000004, 1, "MiB", "0.3 MiB"},
      {kRounded, 2.3000000000000003, 1, "MiB", "2.3 MiB"},
      {kRounded, 843.8000000000001, 1, "cm/s", "843.8 cm/s"},
      {kRounded, 0.9400000000000001, 2, "m/s", "0.94 m/s"},
      {kRounded, 2.0, 1, "MiB", "2 MiB"},
      {kRounded, -0.0, 1, "", "0"},
      {kRounded, -1.5, 1, "", "-1.5"},
      {kRounded, 214748364.6, 1, "", "214748364.6"},  // the largest but one
      // The rounding's 32-bit fallback: NaN and -inf wrap to the top, a
      // large or infinite value moves the bottom up.
      {kRounded, 214748364.70000002, 1, "cm/s", Undefined("214748364.70000002")},
      {kRounded, -214748364.70000002, 1, "MiB", Undefined("-214748364.70000002")},
      {kRounded, -21474836.47, 2, "m/s", Undefined("-21474836.47")},
      {kRounded, 21474836.47, 2, "m/s", Undefined("21474836.47")},
      {kRounded, kNan, 1, "MiB", Undefined("nan")},
      {kRounded, -kInf, 2, "m/s", Undefined("-inf")},
      // Computed figures: whole units with halves away from zero, or every digit.
      {kComputed, 11.3584, 0, "Wh", "11 Wh"},
      {kComputed, 2.5, 0, "Wh", "3 Wh"},
      {kComputed, -2.5, 0, "Wh", "-3 Wh"},
      {kComputed, 0.4, 0, "Wh", "0 Wh"},
      {kComputed, 4.6000000000000005, 2, "m", "4.6 m"},
      {kComputed, 3.4985, 4, "m", "3.4985 m"},
      {kComputed, 0.02828912046385416, -1, "W", "0.02828912046385416 W"},
      {kComputed, 2.1342568727272728e301, 0, "Wh", "2.1342568727272728e+301 Wh"},
      {kComputed, 3e9, 0, "Wh", "3000000000 Wh"},  // no fallback: never a 32-bit value
      {kComputed, kNan, 0, "Wh", Undefined("nan")},
      {kComputed, kInf, -1, "h", Undefined("inf")},
      // Counts converted through 32 bits.
      {kCount, 22.0, 0, "", "22"},
      {kCount, 2147483647.0, 0, "bytes/s", "2147483647 bytes/s"},
      {kCount, -2147483648.0, 0, "", Undefined("-2147483648")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.kind << " " << FormatDouble(c.value) << " to " << c.decimals);
    const std::string text = c.kind == kComputed  ? FigureText(c.value, c.decimals, c.unit)
                             : c.kind == kRounded ? RoundedFigureText(c.value, c.decimals, c.unit)
                                                  : CountFigureText(c.value, c.unit);
    EXPECT_EQ(text, c.text);
  }
}

}  // namespace
}  // namespace velmora
