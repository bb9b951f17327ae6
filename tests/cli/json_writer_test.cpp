#include "cli/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>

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

}  // namespace
}  // namespace velmora::cli
