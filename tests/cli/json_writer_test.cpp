#include "cli/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>

#include "test_support.h"

namespace velmora::cli {
namespace {

TEST(JsonWriter, NestsAndEscapes) {
  std::ostringstream out;
  JsonWriter json(out);
  json.BeginObject().Key("a").BeginArray().Int(-1).UInt(65535).Bool(true).EndArray();
  json.Key("s").String("line\rnext \"q\" \\ \x01").Key("o").BeginObject().EndObject().EndObject();
  json.Finish();
  EXPECT_EQ(out.str(),
            "{\"a\":[-1,65535,true],\"s\":\"line\\rnext \\\"q\\\" \\\\ \\u0001\",\"o\":{}}\n");
}

TEST(JsonWriter, DoublesReadBackToTheSameBits) {
  const double values[] = {0.1,  5.5200000000000005, 843.8000000000001,       1e300,
                           -0.0, 2.3000000000000003, 4.9406564584124654e-324, 123456789.0};
  for (const double v : values) {
    std::ostringstream out;
    JsonWriter(out).Double(v);
    EXPECT_SAME_DOUBLE(std::strtod(out.str().c_str(), nullptr), v) << out.str();
  }
  std::ostringstream out;
  JsonWriter json(out);
  json.BeginArray()
      .Double(std::numeric_limits<double>::infinity())
      .Double(-std::numeric_limits<double>::infinity())
      .Double(std::nan(""))
      .EndArray();
  EXPECT_EQ(out.str(), "[\"inf\",\"-inf\",\"nan\"]");
}

// U+FFFD, the replacement character, in UTF-8.
#define R "\xEF\xBF\xBD"

struct Utf8Case {
  std::string_view bytes;
  std::string_view json;  // between the quotes
};

// Hex escapes are cut with "" "" where a hex digit follows them.
constexpr Utf8Case kUtf8Cases[] = {
    // Well-formed: unchanged, at the ends of each range.
    {"", ""},
    {"plain ASCII \x7F", "plain ASCII \x7F"},
    {"\xC2\x80", "\xC2\x80"},                  // U+0080
    {"\xDF\xBF", "\xDF\xBF"},                  // U+07FF
    {"\xE0\xA0\x80", "\xE0\xA0\x80"},          // U+0800
    {"\xE1\x80\x80", "\xE1\x80\x80"},          // U+1000
    {"\xED\x9F\xBF", "\xED\x9F\xBF"},          // U+D7FF, the last before the surrogates
    {"\xEE\x80\x80", "\xEE\x80\x80"},          // U+E000, the first after them
    {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},          // U+FFFD itself
    {"\xEF\xBF\xBF", "\xEF\xBF\xBF"},          // U+FFFF
    {"\xF0\x90\x80\x80", "\xF0\x90\x80\x80"},  // U+10000
    {"\xF3\xBF\xBF\xBF", "\xF3\xBF\xBF\xBF"},  // U+FFFFF
    {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},  // U+10FFFF, the last code point
    {"Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x8C\x8A",
     "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x8C\x8A"},
    // Bytes that never start a sequence: one U+FFFD each.
    {"\x80", R},
    {"\xBF", R},
    {"\x80\x80\x80", R R R},
    {"\xC0", R},
    {"\xC1", R},
    {"\xF5", R},
    {"\xFE", R},
    {"\xFF", R},
    // Overlong forms: the lead byte alone is the maximal subpart.
    {"\xC0\x80", R R},
    {"\xC1\xBF", R R},
    {"\xE0\x80\x80", R R R},
    {"\xE0\x9F\xBF", R R R},
    {"\xF0\x80\x80\x80", R R R R},
    {"\xF0\x8F\xBF\xBF", R R R R},
    // Surrogates D800 to DFFF.
    {"\xED\xA0\x80", R R R},
    {"\xED\xBF\xBF", R R R},
    {"\xED\xA0\x80\xED\xB0\x80", R R R R R R},  // a surrogate pair in CESU-8
    // Beyond 10FFFF.
    {"\xF4\x90\x80\x80", R R R R},
    {"\xF5\x80\x80\x80", R R R R},
    {"\xF7\xBF\xBF\xBF", R R R R},
    {"\xF8\x88\x80\x80\x80", R R R R R},
    {"\xFC\x84\x80\x80\x80\x80", R R R R R R},
    // Truncated: the well-formed beginning is one maximal subpart.
    {"\xC2", R},
    {"\xE0\xA0", R},
    {"\xE1\x80", R},
    {"\xED\x9F", R},
    {"\xF0\x90", R},
    {"\xF0\x90\x80", R},
    {"\xF1\x80\x80", R},
    {"\xF4\x8F\xBF", R},
    {"\xC2"
     "a",
     R "a"},
    {"\xE1\x80"
     "a",
     R "a"},
    {"\xF1\x80\x80"
     "a",
     R "a"},
    {"\xE1\x80\xE1\x80\x80", R "\xE1\x80\x80"},
    {"\xF0\x90\x80\xF0\x90\x80\x80", R "\xF0\x90\x80\x80"},
    {"\xE1\x80\xC2\x80", R "\xC2\x80"},
    // The example of the Unicode Standard, chapter 3.9, table 3-8.
    {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", "a" R R R "b" R "c" R R "d"},
    // Together with the escapes.
    {"\xFF\"\x01\xC2", R "\\\"\\u0001" R},
    {"\xE1\x80\n\xE1\x80\\", R "\\n" R "\\\\"},
    {"\xC2\r", R "\\r"},
    {std::string_view("\xF0\x90\0\x80", 4), R "\\u0000" R},
    {"bad\xff\xfe.hbx", "bad" R R ".hbx"},
};

TEST(JsonWriter, StringsAreAlwaysValidUtf8) {
  for (const Utf8Case& c : kUtf8Cases) {
    std::ostringstream out;
    JsonWriter(out).String(c.bytes);
    EXPECT_EQ(out.str(), "\"" + std::string(c.json) + "\"")
        << "bytes " << ::testing::PrintToString(std::string(c.bytes));
  }
}

TEST(JsonWriter, KeysAreValidUtf8AsWell) {
  std::ostringstream out;
  JsonWriter json(out);
  json.BeginObject().Key("k\xC0").String("v\xED\xA0\x80").EndObject();
  EXPECT_EQ(out.str(), "{\"k" R "\":\"v" R R R "\"}");
}

#undef R

}  // namespace
}  // namespace velmora::cli
